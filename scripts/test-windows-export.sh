#!/usr/bin/env bash
# The export end to end: vindora.exe under wine and the Linux build, each on its own copy of the
# same case database, under the same regional settings; everything they leave must be the same.
# Run by scripts/test-windows.sh inside its fresh wine prefix (WINEPREFIX, ODBC and LANG set).
set -euo pipefail
cd "$(dirname "$0")/.."
me=test-windows-export
. scripts/wine-env.sh
e2e=$build/wine-run/e2e

need -x "$exe" "$linux" "$casedb"
command -v sqlite3 >/dev/null || { echo "test-windows-export: sqlite3 is missing" >&2; exit 1; }

# A folder that refuses new files, also to root (who ignores permissions): chattr +i there.
locked=()
lock_folder() {
    if [ "$(id -u)" -ne 0 ]; then
        chmod a-w "$1"
    elif chattr +i "$1" 2>/dev/null; then
        locked+=("$1")
    else
        return 1
    fi
}
unlock_all() {
    for d in "${locked[@]}"; do chattr -i "$d" 2>/dev/null || true; done
    locked=()
}
trap unlock_all EXIT

# The user's regional settings as cs_CZ.UTF-8 gives them on Linux: d.M.yyyy, HH:mm:ss, ",", and
# U+202F between thousands. Wine's own Czech defaults differ ("d. M. yyyy"): the program must
# read the user's overrides.
intl='HKCU\Control Panel\International'
"$wine" reg add "$intl" /v sShortDate /d d.M.yyyy /f >/dev/null
"$wine" reg add "$intl" /v sTimeFormat /d HH:mm:ss /f >/dev/null
"$wine" reg add "$intl" /v sDecimal /d , /f >/dev/null
"$wine" reg add "$intl" /v sThousand /d $'\u202f' /f >/dev/null

# Export.xml holds the day of its run: the two sides of a comparison must not straddle midnight.
to_midnight=$(( $(date -d 'tomorrow 00:00' +%s) - $(date +%s) ))
if [ "$to_midnight" -lt 180 ]; then
    echo "test-windows-export: waiting $to_midnight s for the day to change"
    sleep $((to_midnight + 2))
fi

rm -rf "$e2e"
mkdir -p "$e2e/db"
# The fixture case databases of the export tests, and the demo office.
"$casedb" demo "$e2e/db/demo.mdb" >/dev/null
for f in run_cases cause_cases; do
    "$casedb" create "$e2e/db/$f.mdb" >/dev/null
    sqlite3 -bail "$e2e/db/$f.mdb" <"tests/export/$f.sql"
done
# A trigger that refuses the completion mark of "nc" (new and completed at once): the cause writer
# fails after it set CEEUK, so that case must keep no mark.
cp "$e2e/db/run_cases.mdb" "$e2e/db/refused.mdb"
sqlite3 -bail "$e2e/db/refused.mdb" <<'SQL'
CREATE TRIGGER "refuse CEEUK" BEFORE UPDATE OF "CEEUK" ON "Register"
WHEN NEW."Číslo" = 'nc' AND NEW."CEEUK" <> 0
BEGIN SELECT RAISE(ABORT, 'the register refuses this completion'); END;
SQL
# Characters that Windows-1250 cannot hold, in the BMP and beyond it: a character reference each,
# on Windows too, where the ODBC layer speaks UTF-16. (Not plane 16, U+100000 to U+10FFFF: the
# host's SQLite ODBC driver turns those into other characters on their way to UTF-16, before
# the program sees them; the writer's own handling of U+10FFFF is checked by test_export.)
cp "$e2e/db/run_cases.mdb" "$e2e/db/astral.mdb"
sqlite3 -bail "$e2e/db/astral.mdb" <<'SQL'
UPDATE "Adresy" SET "Ulica" = "Ulica" || ' ' || char(20013, 32, 128512, 32, 65536, 32, 1048573);
SQL

# The time stamp line of the log holds the moment of each run.
# (The patterns take UTF-8 and Windows-1250 alike.)
mask_time() { LC_ALL=C sed 's/^\(d[^ ]*tum a [^ ]*as exportu:\).*$/\1<time>/'; }
# The save failure's reason is the system's message, naming the native path.
mask_save_error() { LC_ALL=C sed 's/^\(Exportn[^ ]* s[^ ]*bor sa nepodarilo ulo[^ ]*: \).*\(\. [^ ]*iadny spis\)/\1<reason>\2/'; }

# Checks that Vindora.log is the standard output's lines in Windows-1250 ("?" for what it cannot
# hold), CR LF after every line.
log_matches_stdout() {
    python3 - "$1" "$2" <<'PY'
import sys
out = open(sys.argv[1], 'rb').read().decode('utf-8')
log = open(sys.argv[2], 'rb').read()
want = ''.join(l + '\r\n' for l in out.split('\n')[:-1]).encode('cp1250', errors='replace')
sys.exit(0 if log == want else 1)
PY
}

hive=HKCU
# run_both NAME DATABASE PREPARE ARGS...: the same run on both sides. PREPARE is a function given
# the folder of drive c before the run ("" for none); DATABASE "" leaves data.mdb missing.
run_both() {
    local name=$1 db=$2 prepare=$3
    shift 3
    local dir=$e2e/$name
    mkdir -p "$dir/win/tavrex" "$dir/win/work" "$dir/lin/tavrex" "$dir/lin/work" "$dir/lin/reg" \
        "$dir/lin/drives/c"
    if [ -n "$db" ]; then
        cp "$e2e/db/$db.mdb" "$dir/win/tavrex/data.mdb"
        cp "$e2e/db/$db.mdb" "$dir/lin/tavrex/data.mdb"
    fi
    # Windows builds "DATA" + "\data.mdb"; wine hands that name unchanged to the host's SQLite ODBC
    # driver, for which it is one file name beside the folder: a link there leads it to the file.
    ln -s tavrex/data.mdb "$dir/win/tavrex\\data.mdb"
    # The office's key under the current user, or with hive=HKLM under the local machine alone.
    local long=HKEY_CURRENT_USER
    [ "$hive" = HKLM ] && long=HKEY_LOCAL_MACHINE
    "$wine" reg delete 'HKCU\SOFTWARE\Tavrex98' /f >/dev/null 2>&1 || true
    "$wine" reg delete 'HKLM\SOFTWARE\Tavrex98' /f >/dev/null 2>&1 || true
    "$wine" reg add "$hive\\SOFTWARE\\Tavrex98" /v DATA /d "$dir/win/tavrex" /f >/dev/null
    "$wine" reg add "$hive\\SOFTWARE\\Tavrex98" /v CisloExekutora /d 092 /f >/dev/null
    printf 'Windows Registry Editor Version 5.00\n\n[%s\\SOFTWARE\\Tavrex98]\n"DATA"="%s"\n"CisloExekutora"="092"\n' \
        "$long" "$dir/lin/tavrex" >"$dir/lin/reg/$long.reg"
    unlock_all
    rm -rf "$drive_c/ceedata"
    if [ -n "$prepare" ]; then
        "$prepare" "$drive_c" || return 1
        "$prepare" "$dir/lin/drives/c" || return 1
    fi

    local rc
    rc=0
    (cd "$dir/win/work" && timeout 300 "$wine" "$exe" "$@" >stdout 2>stderr) || rc=$?
    echo "$rc" >"$dir/win/status"
    rc=0
    (cd "$dir/lin/work" && env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=cs_CZ.UTF-8 \
        VINDORA_REGISTRY="$dir/lin/reg" VINDORA_DRIVES="$dir/lin/drives" \
        timeout 300 "$linux" "$@" >stdout 2>stderr) || rc=$?
    echo "$rc" >"$dir/lin/status"
    unlock_all
    cp -a "$drive_c/ceedata" "$dir/win/ceedata" 2>/dev/null || true
    cp -a "$dir/lin/drives/c/ceedata" "$dir/lin/ceedata" 2>/dev/null || true
}

# compare NAME [MASK]: what the two runs of NAME left must be the same, byte for byte.
compare() {
    local name=$1 mask=${2:-cat} dir=$e2e/$1
    local w=$dir/win l=$dir/lin
    cmp -s "$w/status" "$l/status" || fail "$name: exit status $(cat "$w/status") on Windows, $(cat "$l/status") on Linux"
    if ! diff -u <(mask_time <"$w/work/stdout" | "$mask") <(mask_time <"$l/work/stdout" | "$mask") >"$dir/stdout.diff"; then
        fail "$name: the logs on standard output differ ($dir/stdout.diff)"
    fi
    if ! diff -r "$w/ceedata" "$l/ceedata" >"$dir/ceedata.diff" 2>&1; then
        fail "$name: c:\\ceedata differs ($dir/ceedata.diff)"
    fi
    if [ -e "$w/tavrex/data.mdb" ] &&
        ! diff <(sqlite3 "$w/tavrex/data.mdb" .dump) <(sqlite3 "$l/tavrex/data.mdb" .dump) >"$dir/database.diff"; then
        fail "$name: the case databases differ afterwards ($dir/database.diff)"
    fi
    if [ -e "$l/work/Vindora.log" ]; then
        [ -e "$w/work/Vindora.log" ] || fail "$name: no Vindora.log on Windows"
        if ! diff <(mask_time <"$w/work/Vindora.log" | "$mask") <(mask_time <"$l/work/Vindora.log" | "$mask") >/dev/null; then
            fail "$name: Vindora.log differs"
        fi
        log_matches_stdout "$w/work/stdout" "$w/work/Vindora.log" ||
            fail "$name: Vindora.log on Windows is not the log in Windows-1250 with CR LF"
    elif [ -e "$w/work/Vindora.log" ]; then
        fail "$name: Vindora.log only on Windows"
    fi
}

marks() { sqlite3 "$1" "SELECT group_concat(\"Číslo\" || ':' || CEENAR || CEEUK, ' ') FROM \"Register\""; }

echo "== --help, --version, unknown arguments; --export needs no DLL of its own"
mkdir -p "$e2e/args"
for args in --help --version --bogus "--export --pdf x.pdf"; do
    # shellcheck disable=SC2086
    w=$(cd "$e2e/args" && "$wine" "$exe" $args 2>&1; echo "status $?")
    # shellcheck disable=SC2086
    l=$(cd "$e2e/args" && "$linux" $args 2>&1; echo "status $?")
    [ "$w" = "$l" ] || fail "vindora $args: Windows and Linux differ: $w // $l"
done
[ -z "$(ls -A "$e2e/args")" ] || fail "the runs without work left files: $(ls -A "$e2e/args")"
# vindora.exe imports only the system's DLLs: Qt and the toolchain's runtime come with
# vindora_window.dll, for the window and --report alone.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/{print tolower($3)}' | sort | tr '\n' ' ')
[ "$imports" = "advapi32.dll kernel32.dll msvcrt.dll odbc32.dll " ] || fail "vindora.exe imports $imports"
mkdir -p "$e2e/alone"
cp "$exe" "$e2e/alone/"
[ "$("$wine" "$e2e/alone/vindora.exe" --version)" = "$("$linux" --version)" ] ||
    fail "vindora.exe alone in a folder does not start"

for db in demo run_cases cause_cases astral; do
    echo "== $db: --export, --export --continuous (wine against Linux)"
    run_both "$db" "$db" "" --export
    compare "$db"
    run_both "$db-continuous" "$db" "" --export --continuous
    compare "$db-continuous"
    [ -s "$e2e/$db/win/ceedata/out/Export.xml" ] || fail "$db: no Export.xml"
    [ -s "$e2e/$db-continuous/win/ceedata/ExportNE.xml" ] || fail "$db: no ExportNE.xml with --continuous"
done
grep -q '&#20013; &#128512; &#65536; &#1048573;' "$e2e/astral/win/ceedata/out/Export.xml" ||
    fail "astral: the characters beyond Windows-1250 are not character references"

echo "== a case whose completion mark is refused"
run_both refused refused "" --export
compare refused
[ "$(marks "$e2e/refused/win/tavrex/data.mdb")" = "n1:10 nc:00 c1:11 c0:10 n2:10 xa:00 xp:00 xd:11" ] ||
    fail "refused: marks $(marks "$e2e/refused/win/tavrex/data.mdb")"
grep -qx 'Údaje pre spis nc nemohli byť vyexportované' "$e2e/refused/win/work/stdout" ||
    fail "refused: no failure line for nc"

echo "== c:\ceedata\out read-only"
read_only_out() {
    mkdir -p "$1/ceedata/out" "$1/ceedata/in"
    lock_folder "$1/ceedata/out"
}
if run_both read-only run_cases read_only_out --export; then
    compare read-only mask_save_error
    [ "$(cat "$e2e/read-only/win/status")" = 1 ] || fail "read-only: exit status $(cat "$e2e/read-only/win/status"), not 1"
    [ "$(marks "$e2e/read-only/win/tavrex/data.mdb")" = "$(marks "$e2e/db/run_cases.mdb")" ] ||
        fail "read-only: marks were set"
    grep -q '^Exportný súbor sa nepodarilo uložiť: .*\. Žiadny spis nebol označený ako odoslaný\.$' \
        "$e2e/read-only/win/work/stdout" || fail "read-only: no save failure in the log"
else
    echo "test-windows-export: SKIPPED the read-only folder: running as root where chattr +i is refused" >&2
fi

echo "== an earlier Export.xml is archived"
earlier_export() {
    mkdir -p "$1/ceedata/out" "$1/ceedata/in"
    printf 'an earlier export\r\n' >"$1/ceedata/out/Export.xml"
    touch -d '2024-05-06 07:08:09' "$1/ceedata/out/Export.xml"
}
run_both archive run_cases earlier_export --export
compare archive
[ "$(cat "$e2e/archive/win/ceedata/out/archiv/Export-20240506-070809.xml" 2>/dev/null)" = $'an earlier export\r' ] ||
    fail "archive: the earlier Export.xml is not in archiv\\Export-20240506-070809.xml"

echo "== the office's key only under the local machine"
hive=HKLM
run_both local-machine run_cases "" --export
compare local-machine
hive=HKCU
# nothing is created under the current user
if "$wine" reg query 'HKCU\SOFTWARE\Tavrex98' >/dev/null 2>&1; then
    fail "local-machine: start-up created HKCU\\SOFTWARE\\Tavrex98"
fi
grep -q '^<code>092</code>' "$e2e/local-machine/win/ceedata/out/Export.xml" ||
    fail "local-machine: the bailiff's number of HKLM is not in the export"

echo "== a missing case database"
run_both missing "" "" --export
for side in win lin; do
    d=$e2e/missing/$side
    [ "$(cat "$d/status")" = 1 ] || fail "missing ($side): exit status $(cat "$d/status"), not 1"
    [ "$(head -n1 "$d/work/stderr")" = 'Nemôžem otvoriť databázu!!! Buď DAO nie je nainštalované alebo je databázový súbor poškodený!!!' ] ||
        fail "missing ($side): standard error is $(head -n1 "$d/work/stderr")"
    grep -q 'data.mdb' "$d/work/stderr" || fail "missing ($side): the reason does not name data.mdb"
    [ ! -e "$d/work/Vindora.log" ] || fail "missing ($side): Vindora.log was written"
    [ ! -s "$d/work/stdout" ] || [ "$(cat "$d/work/stdout")" = 'Výstupný protokol exportu údajov do CEE' ] ||
        fail "missing ($side): standard output $(cat "$d/work/stdout")"
done

[ "$failed" = 0 ] && echo "test-windows-export: vindora.exe and the Linux build agree"
exit "$failed"
