#!/usr/bin/env bash
# The whole program for Windows x64: build-win/bin/vindora.exe (the window, the reports, the court
# tool, --export and --report) with its DLLs and plugins beside it, the tests, and the setup file
# build-win/vindora-setup.exe. Installs what is missing, takes Qt and the Excel library from their
# caches (building them the first time: scripts/build-qt-mingw.sh, scripts/build-mingw-libs.sh)
# and cross-builds with Debian's mingw-w64.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VINDORA_WIN_BUILD:-$root/build-win}
bash scripts/install-deps.sh
qt=$(bash scripts/build-qt-mingw.sh | tail -n 1)
libs=$(bash scripts/build-mingw-libs.sh | tail -n 1)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DVINDORA_MINGW_LIBS="$libs" -DVINDORA_WITH_SQLITE=OFF -DVINDORA_BENCH=OFF >/dev/null
cmake --build "$build" -j"${VINDORA_JOBS:-$(nproc)}"
cmake --build "$build" --target vindora_setup
echo "build-windows: $build/bin/vindora.exe, $build/vindora-setup.exe"
