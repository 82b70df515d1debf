# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# Tests run under Wine through the wrapper named below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Wine as scripts/wine.sh finds it for every script that runs it; without it no test runs.
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh
                RESULT_VARIABLE vorn_wine_status OUTPUT_QUIET ERROR_QUIET)
if(vorn_wine_status EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
