# GoogleTest for a cross-compiled target, built from Debian's `googletest` sources, so that
# the tests' find_package(GTest) finds these targets instead of the build machine's library.
set(VORN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the target")
if(NOT EXISTS ${VORN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${VORN_GTEST_SOURCE_DIR} "
                        "(Debian: apt-get install googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VORN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: its warnings are not ours to fix.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

# A package configuration that says "found"; the targets GTest::gtest and
# GTest::gtest_main exist already.
set(vorn_gtest_config_dir ${CMAKE_BINARY_DIR}/gtest-config)
file(WRITE ${vorn_gtest_config_dir}/GTestConfig.cmake
     "# GoogleTest built in this tree from ${VORN_GTEST_SOURCE_DIR}\n")
set(GTest_DIR ${vorn_gtest_config_dir} CACHE PATH "" FORCE)
