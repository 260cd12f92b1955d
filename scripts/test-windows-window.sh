#!/usr/bin/env bash
# The window of vindora.exe end to end, as a clerk uses it: under wine in a virtual display
# (Xvfb 1024x768, openbox), driven by real clicks and keys (xdotool), on a copy of the demo
# database. The export button's file must be the Linux build's bytes; a report preview is opened,
# paged and written to PDF, whose text must be the Linux build's report; a court name is
# rewritten in the court tool. Screenshots of the window and the preview are left in
# build-win/wine-run/window/*.png, with the Linux window's beside them (the same display, xcb).
# Run by scripts/test-windows.sh inside its fresh wine prefix and display (WINEPREFIX, DISPLAY,
# ODBC and LANG set).
set -euo pipefail
cd "$(dirname "$0")/.."
me=test-windows-window
. scripts/wine-env.sh
out=$build/wine-run/window

need -x "$exe" "$linux" "$casedb"
log() { echo "[window $(date +%H:%M:%S)] $*"; }

[ -n "${DISPLAY:-}" ] || { echo "test-windows-window: no X display (scripts/test-windows.sh starts one)" >&2; exit 1; }
app_pid=''
stop() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    "${wine%/*}/wineserver" -k 2>/dev/null || true
    return 0
}
trap stop EXIT

rm -rf "$out"
mkdir -p "$out/win/tavrex" "$out/win/work" "$out/lin/tavrex" "$out/lin/work" "$out/lin/reg" \
    "$out/lin/drives/c"

# The regional settings of cs_CZ.UTF-8 (as scripts/test-windows-export.sh sets them).
intl='HKCU\Control Panel\International'
"$wine" reg add "$intl" /v sShortDate /d d.M.yyyy /f >/dev/null
"$wine" reg add "$intl" /v sTimeFormat /d HH:mm:ss /f >/dev/null
"$wine" reg add "$intl" /v sDecimal /d , /f >/dev/null
"$wine" reg add "$intl" /v sThousand /d $'\u202f' /f >/dev/null

"$casedb" demo "$out/demo.mdb" >/dev/null
cp "$out/demo.mdb" "$out/win/tavrex/data.mdb"
cp "$out/demo.mdb" "$out/lin/tavrex/data.mdb"
# Windows builds "DATA" + "\data.mdb", which the host's SQLite ODBC driver takes as one name.
ln -s tavrex/data.mdb "$out/win/tavrex\\data.mdb"
"$wine" reg delete 'HKCU\SOFTWARE\Tavrex98' /f >/dev/null 2>&1 || true
"$wine" reg delete 'HKLM\SOFTWARE\Tavrex98' /f >/dev/null 2>&1 || true
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v DATA /d "$out/win/tavrex" /f >/dev/null
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v CisloExekutora /d 092 /f >/dev/null
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\n"DATA"="%s"\n"CisloExekutora"="092"\n' \
    "$out/lin/tavrex" >"$out/lin/reg/HKEY_CURRENT_USER.reg"
rm -rf "$drive_c/ceedata"

# The Linux build on its copy: the export and the report the preview writes.
linux_run() {
    (cd "$out/lin/work" && env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=cs_CZ.UTF-8 \
        VINDORA_REGISTRY="$out/lin/reg" VINDORA_DRIVES="$out/lin/drives" \
        timeout 300 "$linux" "$@" >>stdout 2>>stderr)
}

shot() {
    import -window root "$out/$1"
    log "screenshot $out/$1"
}
# click WINDOW X Y: a real click at the point X,Y of a window's client area (its widgets' own
# coordinates: the main window's layout is fixed).
click() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.2
    xdotool click 1
}
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
    local t=$(( $1 * 10 ))
    shift
    for _ in $(seq "$t"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# find NAME: the first window whose title matches NAME, in $found.
find() {
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ]
}

log "vindora.exe on $DISPLAY"
(cd "$out/win/work" && exec "$wine" "$exe" >stdout 2>stderr) &
app_pid=$!
found=''
wait_for 60 find '^Vindora 6\.7$' || true
wid=$found
if [ -z "$wid" ]; then
    shot start-failed.png
    fail "the window did not appear: $(cat "$out/win/work/stderr")"
    exit 1
fi
sleep 1
shot window-start.png

# A report preview: "Podrobný report" (cxButton3 at 338,102 in GroupBox2 at 0,155), the sort
# question answered Yes (its default button) by Return; paged with ">" and written with "PDF".
log "report preview"
click "$wid" $((338 + 48)) $((155 + 102 + 12))
wait_for 30 find '^Confirm$' || fail "no sort question after \"Podrobný report\""
sleep 0.5
xdotool key Return
preview=''
wait_for 60 find '^Náhľad$' && preview=$found
if [ -z "$preview" ]; then
    shot preview-failed.png
    fail "no preview after \"Podrobný report\": $(tail -n 3 "$out/win/work/stderr")"
else
    sleep 3
    shot preview.png
    # The preview's toolbar, measured on this platform's fonts: ">", "PDF" and "Zavrieť" in its
    # first row.
    click "$preview" 634 11
    sleep 1
    shot preview-page2.png
    pdf_win=$(winepath -w "$out/preview.pdf" 2>/dev/null || echo "Z:${out//\//\\}\\preview.pdf")
    click "$preview" 198 11
    dialog=''
    wait_for 30 find '^(Uložiť|Save|Export)' && dialog=$found
    sleep 1
    shot preview-save.png
    # The chooser suggests a name of its own: typed over, whole.
    xdotool key End shift+Home
    xdotool type --delay 20 "$pdf_win"
    xdotool key Return
    wait_for 60 test -s "$out/preview.pdf" || fail "the preview wrote no PDF"
    sleep 1
    click "$preview" 703 11
    wait_for 30 bash -c '! xdotool search --name "^Náhľad$" >/dev/null 2>&1' || fail "the preview did not close"
    linux_run --report detailed --sort-by-clerk --pdf "$out/linux.pdf" || fail "the Linux report failed"
    # The same lines on the same pages. The order pdftotext reads lines of one height in may
    # differ: the bold Tahoma here is the system's, on Linux a face of other heights.
    page_lines() {
        local pages
        pages=$(pdfinfo "$1" | awk '/^Pages:/{print $2}')
        echo "pages $pages"
        for p in $(seq "$pages"); do
            echo "== page $p"
            pdftotext -enc UTF-8 -f "$p" -l "$p" "$1" - | LC_ALL=C sort
        done
    }
    if [ -s "$out/preview.pdf" ] && ! diff <(page_lines "$out/preview.pdf") \
        <(page_lines "$out/linux.pdf") >"$out/pdf.diff"; then
        fail "the preview's PDF reads otherwise than the Linux build's report ($out/pdf.diff)"
    fi
fi

# The report keeps its sort for the cases (as the window does on Linux): the export is tried
# after a new start, as the Linux build's --export is.
log "closing and starting again"
find '^Vindora 6\.7$' && wid=$found
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key alt+F4
wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "alt+F4 did not close the window"
[ -s "$out/win/work/Vindora.log" ] || fail "closing the window wrote no Vindora.log"
(cd "$out/win/work" && exec "$wine" "$exe" >>stdout 2>>stderr) &
app_pid=$!
found=''
wait_for 60 find '^Vindora 6\.7$' || fail "the window did not appear again"
wid=$found
sleep 1

# The export: "Spusti export údajov" (cxButton1 at 306,480 127x25).
log "export"
click "$wid" $((306 + 63)) $((480 + 12))
export_file=$drive_c/ceedata/out/Export.xml
wait_for 60 test -s "$export_file" || fail "the click on \"Spusti export údajov\" wrote no Export.xml"
sleep 1
shot window-exported.png
linux_run --export || true
if ! cmp -s "$export_file" "$out/lin/drives/c/ceedata/out/Export.xml"; then
    fail "the window's Export.xml differs from the Linux build's"
fi

# The court tool: a court text of the cases (the grid, GroupBox4 at 0,73) rewritten to a court of
# the list by "< Aktualizuj <".
log "court tool"
courts() { sqlite3 "$out/win/tavrex/data.mdb" "SELECT count(*) FROM \"Register\" WHERE \"Poverenie vydal\" = '$1'"; }
before_old=$(courts 'Krajský soud v Brně')
before_new=$(courts 'Okresní soud Beroun')
# The grid shows two rows above its sideways scroll bar: the second ("Krajský soud Ostrava
# pobočka ...") clicked, then Down to the third, "Krajský soud v Brně".
click "$wid" 80 121
sleep 0.5
xdotool key Down
sleep 0.5
click "$wid" 318 117
sleep 0.5
shot courts-chosen.png
click "$wid" $((176 + 42)) $((73 + 29 + 12))
wait_for 30 test "$(courts 'Krajský soud v Brně')" = 0 ||
    fail "the court tool did not rewrite \"Krajský soud v Brně\" (still $(courts 'Krajský soud v Brně') cases)"
[ "$(courts 'Okresní soud Beroun')" = $((before_old + before_new)) ] ||
    fail "the court tool: $(courts 'Okresní soud Beroun') cases of Okresní soud Beroun, not $((before_old + before_new))"
sleep 1
shot window-end.png

# The Linux window beside them, on the same display, at the start on the same database.
log "the Linux window"
xdotool key alt+F4
wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "alt+F4 did not close the window"
app_pid=''
"${wine%/*}/wineserver" -k 2>/dev/null || true
cp "$out/demo.mdb" "$out/lin/tavrex/data.mdb"
(cd "$out/lin/work" && exec env QT_QPA_PLATFORM=xcb LC_ALL=cs_CZ.UTF-8 \
    VINDORA_REGISTRY="$out/lin/reg" VINDORA_DRIVES="$out/lin/drives" "$linux" >/dev/null 2>&1) &
app_pid=$!
if wait_for 30 find '^Vindora 6\.7$'; then
    sleep 1
    shot linux-window.png
    xdotool key alt+F4
    wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || true
else
    fail "the Linux window did not appear"
fi

[ "$failed" = 0 ] && echo "test-windows-window: the window, the preview and the court tool work under wine"
exit "$failed"
