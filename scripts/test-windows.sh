#!/usr/bin/env bash
# The Windows build under wine: scripts/build-windows.sh cross-builds the whole program, its tests
# and its setup file with mingw-w64 (Qt and libxlsxwriter from their caches, built the first
# time); the tests run under wine in a fresh prefix with a virtual display (Xvfb, openbox): the
# data layer, the export and the registry tests, the window and report tests (Qt Test and
# GoogleTest on Qt's minimal platform with the system's fonts: Qt's offscreen platform has none
# of the system's on Windows), then vindora.exe end to end against the Linux build
# (scripts/test-windows-export.sh), the window driven by clicks (scripts/test-windows-window.sh)
# and the setup file installed, run and uninstalled (scripts/test-windows-installer.sh). The ODBC
# tests reach the host's SQLite ODBC driver through wine's odbc32 and unixODBC. It needs the
# Linux build of scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VINDORA_WIN_BUILD:-$root/build-win}
wine=${VINDORA_WINE:-/usr/lib/wine/wine64}
start=$(date +%s)

VINDORA_WIN_BUILD=$build bash scripts/build-windows.sh
echo "test-windows: built in $(( $(date +%s) - start )) s"

tests=(vindora_odbc_tests vindora_data_tests test_appcore_registry vindora_windows_tests test_export
    test_export_db)
qt_tests=(test_window test_courttool vindora_reports_tests)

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
# Without winemenubuilder: it would copy the Start-menu entry into the host's menus.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
export LANG=cs_CZ.UTF-8
export ODBCSYSINI=$run/odbc ODBCINI=$run/odbc/odbc.ini
# The SQLite ODBC driver is the host's: fixture databases live under a host path, which the
# Windows side reaches on drive Z:.
export VINDORA_TEST_TMP=$run/tmp
unset DISPLAY VINDORA_REGISTRY VINDORA_DRIVES VINDORA_TEST_ENGINE

# A display of its own for wine's windows: the first free of VINDORA_DISPLAYS.
xvfb_pid='' openbox_pid=''
stop() {
    "${wine%/*}/wineserver" -k 2>/dev/null || true
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    return 0
}
trap stop EXIT
for n in ${VINDORA_DISPLAYS:-75 76 77 78 79}; do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$n"
        break
    fi
    xvfb_pid=''
done
[ -n "${DISPLAY:-}" ] || { echo "test-windows: no free X display" >&2; exit 1; }
openbox >"$run/openbox.log" 2>&1 &
openbox_pid=$!

timeout 300 "$wine" wineboot -i >/dev/null 2>&1
# Windows 10 for Qt 6; the faces of fonts-wine in the prefix (wine leaves its Fonts folder empty,
# and Qt would fall back to a serif face), and DejaVu Sans and Liberation Sans, which the program
# takes where Verdana and Arial are missing, as on Linux.
"$wine" winecfg /v win10 >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf \
    /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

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

# The window and report tests. Wine keeps the host's QT_* variables from Windows programs: the
# platform goes through the user's environment in the registry.
env_key='HKCU\Environment'
"$wine" reg add "$env_key" /v QT_QPA_PLATFORM /d minimal:enable_fonts /f >/dev/null
"$wine" reg add "$env_key" /v QT_FORCE_STDERR_LOGGING /d 1 /f >/dev/null
for t in "${qt_tests[@]}"; do
    args=()
    # These read the files they write with host programs (pdftotext, pdffonts, python3), which
    # cannot open the Windows paths, or check the Linux font mapping (DejaVu Sans Condensed Bold
    # for Tahoma's bold: fonts-wine's Tahoma Bold has regular outlines). The preview's PDF is
    # read on the host by scripts/test-windows-window.sh.
    if [ "$t" = vindora_reports_tests ]; then
        host_tools=(Launch.WriteReportSelectsBuildsAndWritesEachFormat
            ReportPreview.PrintsEveryPageOrTheChosenRange
            OutputFiles.PdfHoldsTheTextsInTheMappedFontsEmbedded
            OutputFiles.BoldTextIsDrawnWithVisiblyWiderStrokes
            OutputFiles.PdfDrawsEveryBoxWhereTheScreenDrawsIt
            OutputFiles.PdfDrawsAFaceWithoutTrueTypeOutlinesAsShapes
            OutputFiles.PdfSetsTheGlyphsOfARunOnEachOfTheirBaselines
            OutputFiles.AWorkbookOfPagesInThePageFileHoldsTheSameCells
            OutputFiles.RtfIsStrictlyWellFormedAndHoldsTheTexts
            OutputFiles.WorkbookHoldsAmountsAndDatesAsNumbersAndNumberLikeTextsAsText
            OutputFiles.WorkbookHoldsTheTextsInColumnsAsOnThePage
            OutputFiles.WorkbookColumnsFitTheirTextsAndPrintAsTheReport
            ReportPreview.KeysPageZoomSearchAndLeaveFullScreenBeforeClosing)
        args=("--gtest_filter=-$(IFS=:; echo "${host_tools[*]}")")
    fi
    echo "== $t (wine, minimal platform)"
    if ! (cd "$run/tmp" && timeout 900 "$wine" "$build/bin/$t.exe" "${args[@]}"); then
        echo "test-windows: $t FAILED" >&2
        failed=1
    fi
done
"$wine" reg delete "$env_key" /v QT_QPA_PLATFORM /f >/dev/null
"$wine" reg delete "$env_key" /v QT_FORCE_STDERR_LOGGING /f >/dev/null

# A crash must fail the run, not pass it.
if (cd "$run/tmp" && timeout 120 "$wine" "$build/bin/vindora_crash_probe.exe" >/dev/null 2>&1); then
    echo "test-windows: a crashing test program ended with status 0" >&2
    failed=1
fi

echo "== vindora.exe end to end (wine)"
bash "$root/scripts/test-windows-export.sh" || failed=1
echo "== the window end to end (wine, Xvfb $DISPLAY)"
bash "$root/scripts/test-windows-window.sh" || failed=1
echo "== vindora-setup.exe: install, run, uninstall (wine)"
bash "$root/scripts/test-windows-installer.sh" || failed=1

if [ -n "$(ls -A "$run/tmp")" ]; then
    echo "test-windows: the tests left files behind in $run/tmp" >&2
    ls -A "$run/tmp" >&2
fi
echo "test-windows: $(( $(date +%s) - start )) s in all"
[ "$failed" = 0 ] && echo "test-windows: all passed"
exit "$failed"
