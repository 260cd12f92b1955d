# The Windows build has no GoogleTest package: it builds the sources of Debian's googletest
# package, and its gtest_main is a main that turns a crash into a failing exit status.
set(VINDORA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${VINDORA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)

# googletest names its own GTest::gtest_main: that target gets the crash-filtering main instead.
set_property(TARGET gtest_main PROPERTY SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
endif()
if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
endif()
include(GoogleTest)
# Tests are listed when ctest runs, under wine, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
