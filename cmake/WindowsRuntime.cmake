# The Windows build with Qt: what vindora_window.dll and the Qt Tests need beside them in bin/,
# as the setup installs it: the Qt DLLs, the platform and style plugins, and the toolchain's
# runtime DLLs (stripped: libstdc++-6.dll ships with 20 MB of debugging data).
# The global property VINDORA_SETUP_RUNTIME lists, relative to bin/, what the setup installs besides vindora.exe.
set(runtime_dlls)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "the toolchain has no ${dll}")
    endif()
    list(APPEND runtime_dlls ${path})
endforeach()

set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(copies)
set(VINDORA_SETUP_RUNTIME vindora_window.dll)
# Qt's target|the folder in bin/; "test": for the tests alone, not in the setup. The minimal
# platform draws --report without a window (app/HeadlessReport.cpp).
foreach(entry
        Qt6::Core|. Qt6::Gui|. Qt6::Widgets|. Qt6::PrintSupport|. Qt6::Test|test
        Qt6::QWindowsIntegrationPlugin|platforms Qt6::QMinimalIntegrationPlugin|platforms
        Qt6::QWindowsVistaStylePlugin|styles)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 where)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "the Qt for Windows has no ${target}")
    endif()
    get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
    if(NOT location)
        get_target_property(location ${target} IMPORTED_LOCATION)
    endif()
    get_filename_component(name ${location} NAME)
    set(folder ${where})
    if(folder STREQUAL "test")
        set(folder .)
    endif()
    set(out ${bin}/${folder}/${name})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${location} ${out}
        DEPENDS ${location} VERBATIM)
    list(APPEND copies ${out})
    if(NOT where STREQUAL "test")
        if(folder STREQUAL ".")
            list(APPEND VINDORA_SETUP_RUNTIME ${name})
        else()
            list(APPEND VINDORA_SETUP_RUNTIME ${folder}/${name})
        endif()
    endif()
endforeach()
# Qt's own dialogs in the offices' languages: the translations of Debian's Qt, which are the
# same files on every platform.
foreach(language cs sk)
    set(qm /usr/share/qt6/translations/qtbase_${language}.qm)
    if(NOT EXISTS ${qm})
        message(FATAL_ERROR "${qm} is missing (qt6-translations-l10n)")
    endif()
    add_custom_command(OUTPUT ${bin}/translations/qtbase_${language}.qm
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/translations
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qm} ${bin}/translations/qtbase_${language}.qm
        DEPENDS ${qm} VERBATIM)
    list(APPEND copies ${bin}/translations/qtbase_${language}.qm)
    list(APPEND VINDORA_SETUP_RUNTIME translations/qtbase_${language}.qm)
endforeach()
foreach(path ${runtime_dlls})
    get_filename_component(name ${path} NAME)
    add_custom_command(OUTPUT ${bin}/${name}
        COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${bin}/${name} ${path}
        DEPENDS ${path} VERBATIM)
    list(APPEND copies ${bin}/${name})
    list(APPEND VINDORA_SETUP_RUNTIME ${name})
endforeach()
add_custom_target(vindora_windows_runtime ALL DEPENDS ${copies})
add_dependencies(vindora_window vindora_windows_runtime)
set_property(GLOBAL PROPERTY VINDORA_SETUP_RUNTIME ${VINDORA_SETUP_RUNTIME})
