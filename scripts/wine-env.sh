# What the scripts/test-windows-*.sh scripts share; sourced from the project's root after the
# script has set `me` to its name. Run inside scripts/test-windows.sh's fresh wine prefix
# (WINEPREFIX set).
root=$PWD
build=${VINDORA_WIN_BUILD:-$root/build-win}
wine=${VINDORA_WINE:-/usr/lib/wine/wine64}
wineserver=${wine%/*}/wineserver
exe=$build/bin/vindora.exe
linux=$root/build/bin/vindora
casedb=$root/build/bin/vindora-casedb
drive_c=$WINEPREFIX/drive_c

# need TEST FILE...: stops the script when a file fails `[ TEST FILE ]` (-x, -e).
need() {
    local test=$1 f
    shift
    for f; do
        [ "$test" "$f" ] || { echo "$me: $f is missing (scripts/build.sh builds the Linux ones)" >&2; exit 1; }
    done
}

failed=0
fail() {
    echo "$me: $*" >&2
    failed=1
}
