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

# The window and the reports are a module beside the program, loaded only for them:
# `vindora --export` maps no Qt (app/WindowModule.h). On Windows the module is vindora_window.dll
# with the Qt DLLs beside it, and vindora.exe links the toolchain's runtime statically, so that it
# starts without any DLL of its own.
if(UNIX OR MINGW)
    add_library(vindora_window MODULE ${CMAKE_CURRENT_LIST_DIR}/WindowModule.cpp)
    target_link_libraries(vindora_window PRIVATE vindora_app vindora_headless vindora_appcore)
    set_target_properties(vindora_window PROPERTIES PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    add_executable(vindora ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
    target_compile_definitions(vindora PRIVATE VINDORA_WINDOW_MODULE)
    target_link_libraries(vindora PRIVATE vindora_headless vindora_appcore ${CMAKE_DL_LIBS})
    add_dependencies(vindora vindora_window)
    if(UNIX)
        # The module's own copies of the libraries answer its calls, not the program's.
        target_link_options(vindora_window PRIVATE -Wl,-Bsymbolic)
    else()
        target_link_options(vindora PRIVATE -static)
        # The Qt DLLs, their plugins and the toolchain's runtime DLLs beside the program.
        include(${PROJECT_SOURCE_DIR}/cmake/WindowsRuntime.cmake)
    endif()
else()
    add_executable(vindora ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowModule.cpp)
    target_link_libraries(vindora PRIVATE vindora_app vindora_headless vindora_appcore)
endif()
