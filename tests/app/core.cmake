# Tests of start-up, the registry, the paths, the log file and the run without a window.
include(GoogleTest)
add_executable(test_appcore_registry
    ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TempDir.cpp
)
target_link_libraries(test_appcore_registry PRIVATE vindora_appcore GTest::gtest_main)
gtest_discover_tests(test_appcore_registry DISCOVERY_MODE PRE_TEST)
