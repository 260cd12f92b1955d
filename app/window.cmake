# The main window (TForm1), its look and fonts, the error boundary, and the program.
add_library(vindora_app STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Application.h
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.h
    ${CMAKE_CURRENT_LIST_DIR}/HeadlessReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeadlessReport.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageBox.h
    ${CMAKE_CURRENT_LIST_DIR}/Office2003Style.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Office2003Style.h
    ${CMAKE_CURRENT_LIST_DIR}/Program.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Program.h
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.h
)
set_target_properties(vindora_app PROPERTIES AUTOMOC ON)
target_include_directories(vindora_app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vindora_app PUBLIC Qt6::Widgets vindora_reports vindora_appcore
    vindora_headless vindora_export vindora_courts vindora_data)

add_executable(vindora ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vindora PRIVATE vindora_app vindora_headless vindora_appcore)
