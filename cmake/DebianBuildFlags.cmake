# The compiler and linker flags that Debian builds its packages with, for a build outside
# the package build that should get the programs the package ships (the "release" preset
# turns this on). The package build itself needs none of it: debhelper hands the same
# flags to CMake in CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS (debian/rules).
#
# dpkg-buildflags is the one source of them, asked here with every hardening feature on, as
# debian/rules asks it with DEB_BUILD_MAINT_OPTIONS=hardening=+all: the stack protector,
# -D_FORTIFY_SOURCE with the format-string checks, read-only relocations bound at start-up
# (relro, bindnow) and position-independent executables (which Debian's GCC makes by
# default, so that dpkg-buildflags has no flag to add for them). Asking dpkg-buildflags
# rather than writing the flags down keeps this build from drifting away from the
# package's, and a newer dpkg brings its newer flags without an edit here.
#
# The optimisation level is Debian's too (-O2, or -O0 with DEB_BUILD_OPTIONS=noopt): the
# build type's own -O is taken out of its flags and the rest, such as Release's -DNDEBUG,
# is kept. GCC 12 at -O3 with _FORTIFY_SOURCE warns (-Wrestrict) inside std::string
# where nothing overlaps. CPPFLAGS go with the compiler flags, as debhelper's CMake build
# passes them.

option(VORN_DEBIAN_BUILDFLAGS
    "Compile and link with the hardening flags of dpkg-buildflags (for the Debian package)" OFF)
if(NOT VORN_DEBIAN_BUILDFLAGS)
    return()
endif()

find_program(VORN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VORN_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "VORN_DEBIAN_BUILDFLAGS needs dpkg-buildflags (scripts/deps.sh dpkg-dev)")
endif()

function(vorn_dpkg_buildflags flag out)
    # From the source folder, so that -ffile-prefix-map maps its paths to "." as in a
    # package build.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${VORN_DPKG_BUILDFLAGS} --get ${flag}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

vorn_dpkg_buildflags(CPPFLAGS vorn_cppflags)
vorn_dpkg_buildflags(CXXFLAGS vorn_cxxflags)
vorn_dpkg_buildflags(LDFLAGS vorn_ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${vorn_cxxflags} ${vorn_cppflags}")
get_property(vorn_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(C IN_LIST vorn_languages)
    vorn_dpkg_buildflags(CFLAGS vorn_cflags)
    string(APPEND CMAKE_C_FLAGS " ${vorn_cflags} ${vorn_cppflags}")
endif()
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    foreach(language CXX C)
        string(REGEX REPLACE "(^| )-O[0-9a-z]*" ""
            CMAKE_${language}_FLAGS_${config} "${CMAKE_${language}_FLAGS_${config}}")
    endforeach()
endforeach()
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${vorn_ldflags}")
endforeach()
message(STATUS "Debian build flags: ${vorn_cxxflags} ${vorn_cppflags} | ${vorn_ldflags}")
