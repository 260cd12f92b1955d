#!/usr/bin/env bash
# zlib and libxlsxwriter for Windows x64 (static libraries), cross-built with Debian's mingw-w64
# from Debian's own source packages of the versions installed here: the reports' Excel export
# needs them and Debian has no mingw package of either.
#
# The result is a cache outside the work tree, named by the hash of this script and the versions:
#   ${VINDORA_CACHE:-~/.cache/vindora}/mingw-libs-<hash>   (include/, lib/)
# reused when complete (its mark .complete), built when missing. The last line of standard output
# is the prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${VINDORA_CACHE:-$HOME/.cache/vindora}
jobs=${VINDORA_JOBS:-4}
triple=x86_64-w64-mingw32

source_version() {
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null ||
        { echo "build-mingw-libs: $1 is not installed" >&2; exit 1; }
}
zlib_version=$(source_version zlib1g-dev)
xlsx_version=$(source_version libxlsxwriter-dev)
hash=$( (cat "$0"; echo "$zlib_version $xlsx_version") | sha256sum | cut -c1-12)
prefix=$cache/mingw-libs-$hash
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
work=$cache/mingw-libs-work-$hash
log() { echo "[build-mingw-libs $(date +%H:%M:%S)] $*" >&2; }
rm -rf "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib"
start=$(date +%s)

# zlib: the library's sources into libz.a (Debian's source has no makefile for mingw).
bash "$here/debian-source.sh" zlib "$zlib_version" "$work/zlib"
log "zlib $zlib_version"
(
    cd "$work/zlib/src"
    rm -f ./*.o libz.a
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do
        $triple-gcc-posix -O2 -c "$c.c" -o "$c.o"
    done
    $triple-ar rcs libz.a ./*.o
)
cp "$work/zlib/src/libz.a" "$prefix/lib/"
cp "$work/zlib/src/zlib.h" "$work/zlib/src/zconf.h" "$prefix/include/"

# libxlsxwriter with the minizip of its own source (Debian's build takes the system's, which has
# no mingw package).
bash "$here/debian-source.sh" libxlsxwriter "$xlsx_version" "$work/xlsx"
log "libxlsxwriter $xlsx_version"
cat >"$work/toolchain.cmake" <<X
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
X
rm -rf "$work/xlsx-build"
cmake -S "$work/xlsx/src" -B "$work/xlsx-build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    >"$work/xlsx-configure.log" 2>&1 || { tail -n 30 "$work/xlsx-configure.log" >&2; exit 1; }
cmake --build "$work/xlsx-build" -j"$jobs" >"$work/xlsx-build.log" 2>&1 ||
    { grep -m 20 -E 'error|Error' "$work/xlsx-build.log" >&2; exit 1; }
cmake --install "$work/xlsx-build" >"$work/xlsx-install.log" 2>&1
touch "$prefix/.complete"
rm -rf "$work"
log "installed in $prefix in $(( $(date +%s) - start )) s"
echo "$prefix"
