# The Windows build against Qt's DLLs.
#
# Qt's DLLs are linked against the shared MinGW runtime (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1). A program that uses them links that runtime too, rather than the static
# copy the toolchain file gives every other .exe: one C++ runtime per process, so that
# memory, exceptions and threads cross between Qt and the program safely. The runtime DLLs
# are shipped beside the program. Call in the folder whose executables use Qt.
macro(vorn_use_shared_runtime)
    separate_arguments(_vorn_exe_flags NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
    list(REMOVE_ITEM _vorn_exe_flags -static -static-libgcc -static-libstdc++)
    list(JOIN _vorn_exe_flags " " CMAKE_EXE_LINKER_FLAGS)
endmacro()

# The folder of Qt's DLLs as the programs see it under Wine (on the drive of the host's root).
function(vorn_qt_windows_bin_dir out)
    get_target_property(_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
    if(NOT _core_dll)
        get_target_property(_core_dll Qt6::Core IMPORTED_LOCATION)
    endif()
    get_filename_component(_bin "${_core_dll}" DIRECTORY)
    set(${out} "Z:${_bin}" PARENT_SCOPE)
endfunction()

# Qt's translations of its own texts (qtbase_<language>.qm), which the Windows program loads
# from a folder "translations" beside itself: the files of Debian's qt6-translations-l10n,
# the same for every platform.
set(VORN_QT_TRANSLATIONS_DIR /usr/share/qt6/translations
    CACHE PATH "Folder of Qt's qtbase_*.qm translations for the Windows build")
