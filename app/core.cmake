# Start-up, registry, paths and the log file (no Qt: the Windows build has none), and the run
# without a window.
add_library(vindora_appcore STATIC
    ${CMAKE_CURRENT_LIST_DIR}/LogFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryFileStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplaceFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp
)
if(WIN32)
    target_sources(vindora_appcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RegistryWin32.cpp)
    target_link_libraries(vindora_appcore PRIVATE advapi32)
endif()
target_include_directories(vindora_appcore PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(vindora_appcore PUBLIC cxx_std_20)
target_link_libraries(vindora_appcore PUBLIC vindora_data vindora_export)

# The run without a window: --export, --help and --version need no Qt (the build with Qt adds
# --report through app/HeadlessReport).
add_library(vindora_headless STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ConsoleHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Headless.cpp
)
target_link_libraries(vindora_headless PUBLIC vindora_appcore)
target_compile_definitions(vindora_headless PRIVATE VINDORA_VERSION_TEXT="${PROJECT_VERSION}")

# The build without Qt (the Windows build) is this program alone.
if(NOT VINDORA_WITH_QT)
    add_executable(vindora ${CMAKE_CURRENT_LIST_DIR}/ConsoleMain.cpp)
    target_link_libraries(vindora PRIVATE vindora_headless)
endif()
