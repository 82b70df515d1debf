# The Debian package: `cpack -G DEB` in a build directory configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/check-deb.sh builds and checks it).

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorn developers")
set(CPACK_PACKAGE_CONTACT "The Vorn developers <vorn@mirtland.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://mirtland.org/vorn/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "broadcast settings files for every IP Messenger edition")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorn keeps the list of broadcast addresses of an office's IP Messenger
network in one place and writes, on one command, the settings file that each
edition of the messenger reads: REGEDIT4 and REGEDIT registry files for the
Win32 and Win16 clients, a binary list for the Mac client and a comma list for
the Java and X clients. The desktop program has a Japanese user interface;
vorngen writes the same files from scripts and cron jobs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Stripped as dh_strip strips programs: CMake's strip keeps the .comment section with the
# compiler's version (and a plain .note), which a Debian package leaves out.
include(GNUInstallDirs)
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program vorn vorngen)
            set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
            if(EXISTS \"\${file}\")
                execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                    --remove-section=.note \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endforeach()
    endif()")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps (Qt 6, the C and C++ run-time); the fonts are
# what renders the Japanese texts of the windows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# What makes the program at home on a desktop without being needed to run it:
#   qt6-wayland            Qt's Wayland platform plugins (platforms/libqwayland-*.so), so
#                          that a Wayland session gets native windows rather than XWayland.
#   qt6-translations-l10n  Qt's own translations (/usr/share/qt6/translations, qtbase_ja.qm
#                          among them), which the program loads at start-up so that Qt's
#                          file dialog and context menus follow the desktop's language.
# (qt6-qpa-plugins holds only the VNC platform and the TUIO input plugins: no help here.)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")

include(CPack)
