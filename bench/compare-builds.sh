#!/usr/bin/env bash
# Runs `vindora --export` of two builds on the same case databases and compares what each
# leaves behind: the export file, the log and the standard output (the run's date and time aside), the
# standard output and the marks in the database, after a first run and after a second one on
# the database the first run left.
#
#   bench/compare-builds.sh OLD_BUILD NEW_BUILD [DATABASE...]
#
# Without databases it compares on the demo database and on bulk databases of 1,000 and
# 10,000 cases with and without indexes (made with OLD_BUILD's vindora-casedb).
set -euo pipefail
[ $# -ge 2 ] || {
    echo "usage: $0 OLD_BUILD NEW_BUILD [DATABASE...]" >&2
    exit 2
}
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d /tmp/vindora-compare.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
dbs=("$@")
if [ ${#dbs[@]} -eq 0 ]; then
    "$old/bin/vindora-casedb" demo "$work/demo.mdb"
    dbs=("$work/demo.mdb")
    for n in 1000 10000; do
        "$old/bin/vindora-casedb" bench "$work/bench-$n.mdb" "$n"
        "$old/bin/vindora-casedb" bench "$work/bench-$n-noidx.mdb" "$n" --no-indexes
        dbs+=("$work/bench-$n.mdb" "$work/bench-$n-noidx.mdb")
    done
fi

# Runs one build's export twice on a copy of a database; leaves its files under $work/$2.
run_build() {
    local build=$1 out=$work/$2 db=$3
    rm -rf "$out"
    mkdir -p "$out/tavrex" "$out/registry"
    cp "$db" "$out/tavrex/data.mdb"
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n'
        printf '"DATA"="%s"\r\n' "$out/tavrex"
        printf '"CisloExekutora"="%s"\r\n' "092"
    } >"$out/registry/HKEY_CURRENT_USER.reg"
    for pass in 1 2; do
        (cd "$out" && VINDORA_REGISTRY=$out/registry VINDORA_DRIVES=$out/drives \
            LANG=C.UTF-8 LC_ALL=C.UTF-8 "$build/bin/vindora" --export >"$out/stdout.$pass" \
            2>"$out/stderr.$pass") || echo "exit $?" >>"$out/stderr.$pass"
        cp "$out/drives/c/ceedata/out/Export.xml" "$out/Export.$pass.xml" 2>/dev/null || true
        LC_ALL=C sed 's/^\(d.\{1,2\}tum a .\{1,2\}as exportu:\).*/\1/' "$out/Vindora.log" >"$out/log.$pass" 2>/dev/null ||
            true
        LC_ALL=C sed 's/^\(d.\{1,2\}tum a .\{1,2\}as exportu:\).*/\1/' "$out/stdout.$pass" >"$out/out.$pass"
        sqlite3 "$out/tavrex/data.mdb" \
            'SELECT rowid, "Číslo", CEENAR, CEEUK FROM "Register" ORDER BY rowid' >"$out/marks.$pass"
    done
}

status=0
for db in "${dbs[@]}"; do
    run_build "$old" old "$db"
    run_build "$new" new "$db"
    differs=""
    for f in Export.1.xml Export.2.xml log.1 log.2 out.1 out.2 stderr.1 stderr.2 marks.1 marks.2; do
        if ! cmp -s "$work/old/$f" "$work/new/$f"; then
            differs+=" $f"
        fi
    done
    if [ -n "$differs" ]; then
        echo "DIFFERENT on $(basename "$db"):$differs"
        status=1
    else
        echo "same on $(basename "$db") ($(stat -c %s "$work/new/Export.1.xml") bytes exported)"
    fi
done
exit $status
