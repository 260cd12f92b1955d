#!/usr/bin/env bash
# Qt 6 for Windows x64 (Core, Gui, Widgets, PrintSupport, Test), cross-built from Debian's own
# qt6-base source package (Debian's patches applied) with Debian's mingw-w64 (posix threads).
# Debian's installed Qt of the same version is the host Qt (moc, rcc, uic).
#
# The result is a cache outside the work tree, named by the hash of this script and its options:
#   ${VINDORA_CACHE:-~/.cache/vindora}/qt6-mingw-<version>-<hash>
# It is reused when complete and built when missing; a build that stops half way is built again
# (the prefix is complete when its mark .complete is there). The last line of standard output is
# the prefix.
#
# Shared Qt DLLs, not a static Qt: the program without a window (--export) is one static exe that
# loads vindora_window.dll, and with it the Qt DLLs, only for the window and --report; the Qt
# Tests link the same DLLs rather than a 20 MB copy of Qt each; and an office can replace the Qt
# DLLs (the LGPL's terms) without our objects.
#
# Environment: VINDORA_QT_JOBS (default: the number of processors), VINDORA_CACHE.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${VINDORA_QT_JOBS:-$(nproc)}
cache=${VINDORA_CACHE:-$HOME/.cache/vindora}

# Debian's host Qt and the source must be the same version.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || true)
[ -n "$version" ] || { echo "build-qt-mingw: qt6-base-dev-tools is not installed" >&2; exit 1; }
upstream=${version%%+*}
upstream=${upstream#*:}

# The configure options; a change of them (or of this script) is another cache.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_testlib=ON
    # Without OpenGL. FEATURE_opengl=OFF alone leaves dynamic OpenGL on for Windows, and the
    # platform plugin then fails to compile.
    -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_printpreviewwidget=OFF -DFEATURE_printpreviewdialog=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    # Debian's source has no wintab (its licence), which tablet support of the platform plugin needs.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_freetype=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    # Direct2D stays on: without it 6.4.2's qwindows.dll does not link.
)
hash=$( (cat "$0"; printf '%s\n' "$version" "${options[@]}") | sha256sum | cut -c1-12)
prefix=$cache/qt6-mingw-$upstream-$hash
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/qt6-mingw-work-$hash
log() { echo "[build-qt-mingw $(date +%H:%M:%S)] $*" >&2; }
mkdir -p "$work"
start=$(date +%s)

# 1. Debian's source package, Debian's patches applied.
bash "$here/debian-source.sh" qt6-base "$version" "$work"

# 2. A toolchain of its own: Qt's DLLs link the mingw runtime as DLLs (libstdc++-6.dll ...).
cat >"$work/toolchain.cmake" <<'X'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP x86_64-w64-mingw32-strip CACHE FILEPATH "")
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
X

rm -rf "$prefix" "$work/build"
log "configuring"
nice -n 19 cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 30 "$work/configure.log" >&2; exit 1; }
log "building at $jobs jobs"
if ! nice -n 19 cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1; then
    grep -E -m 20 '^FAILED|error:' "$work/build.log" >&2 || true
    log "the build failed: $work/build.log"
    exit 1
fi
nice -n 19 cmake --install "$work/build" --strip >"$work/install.log" 2>&1
# Qt's installed toolchain file names the one above; the project passes its own
# (QT_CHAINLOAD_TOOLCHAIN_FILE).
rm -rf "$work/build" "$work/src" "$work/download"
touch "$prefix/.complete"
log "Qt installed in $prefix in $(( $(date +%s) - start )) s ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
