# The window tests: Qt Test on the offscreen platform over fixture case databases.
add_library(vindora_windowtest STATIC
    ${CMAKE_CURRENT_LIST_DIR}/WindowFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowFixture.h
    ${CMAKE_CURRENT_SOURCE_DIR}/../support/qt/RecordingDialogs.h
)
target_include_directories(vindora_windowtest PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vindora_windowtest PUBLIC vindora_app vindora_testsupport Qt6::Test)
if(TARGET SQLite::SQLite3)
    target_link_libraries(vindora_windowtest PUBLIC SQLite::SQLite3)
    # Tests that lock the database from another connection (no SQLite library on Windows).
    target_compile_definitions(vindora_windowtest PUBLIC VINDORA_TEST_SQLITE=1)
endif()

foreach(name test_window test_courttool)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE vindora_windowtest)
    if(TARGET vindora_reports)
        target_compile_definitions(${name} PRIVATE VINDORA_HAVE_REPORTS=1)
    endif()
    # An export of another process beside the window's: the program without a window.
    if(TARGET vindora_headless_probe AND NOT WIN32)
        target_compile_definitions(${name} PRIVATE
            VINDORA_EXPORT_PROGRAM="$<TARGET_FILE:vindora_headless_probe>")
        add_dependencies(${name} vindora_headless_probe)
    endif()
    add_test(NAME window.${name} COMMAND ${name})
    set_tests_properties(window.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()
# Screens too small for the window: the offscreen screen (800 x 600) at 150 % is too short,
# at 250 % also too narrow.
foreach(scale 1.5 2.5)
    add_test(NAME window.test_window.scaled-${scale} COMMAND test_window fitsTheScreen)
    set_tests_properties(window.test_window.scaled-${scale} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}")
endforeach()
