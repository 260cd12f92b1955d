# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
#   VINDORA_MINGW_LIBS: a prefix of libraries built for mingw (scripts/build-mingw-libs.sh).
# The build without Qt links every program statically, so that it runs under wine without any
# DLL of the toolchain. The build with Qt (scripts/build-windows.sh, through Qt's own toolchain
# file, which loads this one) links the toolchain's runtime as DLLs, as the Qt DLLs do: one
# runtime in the process. Only vindora.exe stays static there (app/window.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VINDORA_MINGW_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
if(NOT DEFINED QT_CHAINLOAD_TOOLCHAIN_FILE)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
