#!/usr/bin/env bash
# The Windows build: cross-compiles the Qt-free libraries (data with the ODBC engine only,
# courts, export, the registry and path layers of app), their tests, the program without Qt
# (vindora.exe) and its installer (vindora-setup.exe, makensis) with mingw-w64, and runs the
# tests under wine in a fresh prefix. The ODBC tests reach the host's SQLite ODBC driver
# through wine's odbc32 and unixODBC. Then vindora.exe runs
# the export end to end against the Linux build (scripts/test-windows-export.sh; it needs the
# Linux build of scripts/build.sh), and the installer is installed, run and uninstalled
# (scripts/test-windows-installer.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VINDORA_WIN_BUILD:-$root/build-win}
wine=${VINDORA_WINE:-/usr/lib/wine/wine64}

tests=(vindora_odbc_tests vindora_data_tests test_appcore_registry vindora_windows_tests test_export
    test_export_db)

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DVINDORA_WITH_QT=OFF -DVINDORA_WITH_SQLITE=OFF -DVINDORA_BENCH=OFF >/dev/null
cmake --build "$build" --target "${tests[@]}" vindora_crash_probe vindora vindora_setup -j"${VINDORA_JOBS:-6}"

driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so 2>/dev/null | head -n1 || true)
if [ -z "$driver" ]; then
    echo "test-windows: the SQLite ODBC driver (libsqliteodbc) is missing" >&2
    exit 1
fi
run=$build/wine-run
rm -rf "$run"
mkdir -p "$run/odbc" "$run/tmp"
printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nThreading=2\n' "$driver" >"$run/odbc/odbcinst.ini"
: >"$run/odbc/odbc.ini"

export WINEPREFIX=$run/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export LANG=cs_CZ.UTF-8
export ODBCSYSINI=$run/odbc ODBCINI=$run/odbc/odbc.ini
# The SQLite ODBC driver is the host's: fixture databases live under a host path, which the
# Windows side reaches on drive Z:.
export VINDORA_TEST_TMP=$run/tmp
unset DISPLAY VINDORA_REGISTRY VINDORA_DRIVES VINDORA_TEST_ENGINE
stop_wine() { "${wine%/*}/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

timeout 300 "$wine" wineboot -i >/dev/null 2>&1

failed=0
for t in "${tests[@]}"; do
    args=()
    # The POSIX locales of that test do not exist on Windows; WindowsLocale checks the user's.
    [ "$t" = vindora_data_tests ] && args=(--gtest_filter=-RegionalSettings.FromTheProcessLocale)
    echo "== $t (wine)"
    if ! (cd "$run/tmp" && timeout 900 "$wine" "$build/bin/$t.exe" "${args[@]}"); then
        echo "test-windows: $t FAILED" >&2
        failed=1
    fi
done

# A crash must fail the run, not pass it.
if (cd "$run/tmp" && timeout 120 "$wine" "$build/bin/vindora_crash_probe.exe" >/dev/null 2>&1); then
    echo "test-windows: a crashing test program ended with status 0" >&2
    failed=1
fi

echo "== vindora.exe end to end (wine)"
bash "$root/scripts/test-windows-export.sh" || failed=1
echo "== vindora-setup.exe: install, run, uninstall (wine)"
bash "$root/scripts/test-windows-installer.sh" || failed=1

if [ -n "$(ls -A "$run/tmp")" ]; then
    echo "test-windows: the tests left files behind in $run/tmp" >&2
    ls -A "$run/tmp" >&2
fi
[ "$failed" = 0 ] && echo "test-windows: all passed"
exit "$failed"
