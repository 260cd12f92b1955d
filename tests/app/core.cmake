# Tests of start-up, the registry, the paths, the log file and the run without a window.
include(GoogleTest)

add_library(vindora_appcoretest INTERFACE)
target_link_libraries(vindora_appcoretest INTERFACE vindora_testfiles vindora_appcore GTest::gtest)

add_executable(test_appcore_registry
    ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp
)
target_link_libraries(test_appcore_registry PRIVATE vindora_appcoretest GTest::gtest_main)
gtest_discover_tests(test_appcore_registry DISCOVERY_MODE PRE_TEST)

if(TARGET vindora_testsupport AND TARGET SQLite::SQLite3)
    add_library(vindora_startuptest STATIC ${CMAKE_CURRENT_LIST_DIR}/StartupFixture.cpp)
    target_link_libraries(vindora_startuptest PUBLIC vindora_appcoretest vindora_testsupport
        SQLite::SQLite3)

    add_executable(test_appcore_startup
        ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_logfile.cpp
    )
    target_link_libraries(test_appcore_startup PRIVATE vindora_startuptest GTest::gtest_main)
    gtest_discover_tests(test_appcore_startup DISCOVERY_MODE PRE_TEST)

    if(TARGET vindora_headless)
        add_executable(vindora_headless_probe ${CMAKE_CURRENT_LIST_DIR}/headless_probe.cpp)
        target_link_libraries(vindora_headless_probe PRIVATE vindora_headless)

        add_executable(test_appcore_headless ${CMAKE_CURRENT_LIST_DIR}/test_headless.cpp)
        target_link_libraries(test_appcore_headless PRIVATE vindora_startuptest
            GTest::gtest_main)
        target_compile_definitions(test_appcore_headless PRIVATE
            VINDORA_HEADLESS_PROBE="$<TARGET_FILE:vindora_headless_probe>")
        if(TARGET vindora-casedb)
            target_compile_definitions(test_appcore_headless PRIVATE
                VINDORA_CASEDB_TOOL="$<TARGET_FILE:vindora-casedb>")
            add_dependencies(test_appcore_headless vindora-casedb)
        endif()
        # --report is the program's with Qt; the probe is the build without Qt.
        if(TARGET vindora_reports AND TARGET vindora)
            target_compile_definitions(test_appcore_headless PRIVATE VINDORA_HAVE_REPORTS=1
                VINDORA_PROGRAM="$<TARGET_FILE:vindora>")
            add_dependencies(test_appcore_headless vindora)
        endif()
        add_dependencies(test_appcore_headless vindora_headless_probe)
        gtest_discover_tests(test_appcore_headless DISCOVERY_MODE PRE_TEST)
        # The program on the offices' databases of tests/fixtures, each unpacked anew.
        if(TARGET vindora)
            add_test(NAME app.FixtureExports
                COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/fixture_exports.py
                    $<TARGET_FILE:vindora> ${PROJECT_SOURCE_DIR}/tests/fixtures)
            set_tests_properties(app.FixtureExports PROPERTIES TIMEOUT 600)
        endif()
        if(TARGET vindora_window)
            add_test(NAME app.WindowModuleLoadedOnlyForTheWindowAndReports
                COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_module.sh $<TARGET_FILE:vindora>)
        endif()
    endif()
endif()
