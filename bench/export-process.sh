#!/usr/bin/env bash
# `vindora --export` as a user runs it (one process: start-up, the run, the log), side by side
# with one sqlite3 join that reads the same rows (each debtor with its first address row) on
# the database with its indexes. Prints per size and per database (with and without indexes)
# the median time of the runs (wall clock, and user + system CPU time, which a busy machine
# distorts less; -f: the fastest run instead), the ratios to the join, the peak RSS and the cost
# per case.
#
#   bench/export-process.sh [-b BUILD] [-B BASELINE] [-d DATA] [-r RUNS] [-c] [-s] [-p] [-f]
#                           [-D DATABASE] [SIZE...]
#
# -D runs on one given case database (an office's, or a fixture unpacked) instead of the bulk
# ones, the join on it too; its number of cases is counted in it.
#
# BUILD is the build folder (default build); BASELINE another build folder whose export takes
# its turn in the same rounds, for its time, ratio to the join and peak RSS beside; DATA the folder where the bulk case databases are
# made once and kept (default /tmp/vindora-bench-data; bench-N.mdb and bench-N-noidx.mdb),
# -c also runs --export --continuous, -s uses databases whose order numbers run apart from the
# order the cases were entered in (bench-N-shuffled.mdb, bench-N-shuffled-noidx.mdb), so that
# the walk visits the case table at random, as in an office that renumbered its cases; -p also
# runs the export once on the plain row source (VINDORA_ROWS=plain), for its time, its ratio to
# the program's and its peak RSS beside (once, not in every round: it reads each detail table
# whole for every case, hours at 100,000 cases). SIZE defaults to 1000 10000 100000.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
baseline=""
data=/tmp/vindora-bench-data
runs=3
continuous=0
shape=""
plain=0
fastest=0
given=""
while getopts "b:B:d:r:cspfD:" opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    B) baseline=$(cd "$OPTARG" && pwd) ;;
    d) data=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) continuous=1 ;;
    s) shape="-shuffled" ;;
    p) plain=1 ;;
    f) fastest=1 ;;
    D) given=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
mkdir -p "$data"
work=$(mktemp -d /tmp/vindora-bench-process.XXXXXX)
trap 'rm -rf "$work"' EXIT

query=$work/join.sql
cat >"$query" <<'EOF'
SELECT r."Číslo", r."Poverenie vydal", r."Er", r."Poverenie zo dňa", r."Predmet konania",
       r."Evidencia a štatistika", r."Dátum ukončenia", p."Názov subjektu", a."Rodné číslo",
       a."IČO", a."Ulica", a."PSČ", a."Mesto", n."Popis"
FROM "Register" r
JOIN "Povinní" p ON p."Ex číslo" = r."Číslo" AND p."HlavaII"
LEFT JOIN (SELECT "Názov subjektu" AS name, min(rowid) AS first FROM "Adresy"
           GROUP BY "Názov subjektu") f ON f.name = p."Názov subjektu"
LEFT JOIN "Adresy" a ON a.rowid = f.first
LEFT JOIN "Nepeňažné plnenie" n ON n."Ex" = r."Číslo"
WHERE (r.CEENAR = 0 AND r."Archivované" = 0 AND r.PravMocUsneseni IS NOT NULL)
   OR (r.CEENAR <> 0 AND r."Dátum ukončenia" IS NOT NULL AND r.CEEUK = 0)
ORDER BY r."Poradie", p."Poradie";
EOF

mkdir -p "$work/tavrex" "$work/registry" "$work/drives"
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n'
    printf '"DATA"="%s"\r\n' "$work/tavrex"
    printf '"CisloExekutora"="%s"\r\n' "092"
} >"$work/registry/HKEY_CURRENT_USER.reg"
export VINDORA_REGISTRY=$work/registry VINDORA_DRIVES=$work/drives LANG=C.UTF-8 LC_ALL=C.UTF-8

# The median of the runs (the lower middle one of an even number), or the fastest with -f.
best() {
    if [ $fastest = 1 ]; then
        sort -g | head -n1
    else
        sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
    fi
}

# One run of a command: "seconds peak-KiB cpu-seconds" (wall clock, maximum resident set, user
# and system time).
timed() {
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        echo "failed: $*" >&2
        exit 1
    }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

# Runs the export of a build on a fresh copy of the database; prints "seconds peak-KiB
# cpu-seconds".
export_with() {
    local program=$1 db=$2
    shift 2
    cp "$db" "$work/tavrex/data.mdb"
    rm -rf "$work/drives" "$work/Vindora.log"
    (cd "$work" && timed "$program/bin/vindora" --export "$@")
}
export_once() { export_with "$build" "$@"; }

printf '| cases | database | program | join | ratio | CPU | join CPU | CPU ratio | peak RSS | µs per case |'
[ $continuous = 1 ] && printf ' continuous | ratio |'
[ -z "$baseline" ] || printf ' baseline | its ratio | its peak RSS | program / baseline |'
[ $plain = 0 ] || printf ' plain rows | plain / program | its peak RSS |'
printf '\n|---|---|---|---|---|---|---|---|---|---|'
[ $continuous = 1 ] && printf -- '---|---|'
[ -z "$baseline" ] || printf -- '---|---|---|---|'
[ $plain = 0 ] || printf -- '---|---|---|'
printf '\n'
kinds=(indexed unindexed)
if [ -n "$given" ]; then
    [ -f "$given" ] || { echo "no such database: $given" >&2; exit 2; }
    sizes=("$(sqlite3 "$given" 'SELECT count(*) FROM "Register"')")
    kinds=("$(basename "$given")")
fi
for n in "${sizes[@]}"; do
    for kind in "${kinds[@]}"; do
        if [ -n "$given" ]; then
            db=$given
            indexed_db=$given
        else
            suffix=""
            flag=""
            if [ $kind = unindexed ]; then
                suffix="-noidx"
                flag="--no-indexes"
            fi
            order=""
            [ -z "$shape" ] || order="--shuffled-order"
            db=$data/bench-$n$shape$suffix.mdb
            [ -f "$db" ] || "$build/bin/vindora-casedb" bench "$db" "$n" $flag $order
            indexed_db=$data/bench-$n$shape.mdb
            [ -f "$indexed_db" ] || "$build/bin/vindora-casedb" bench "$indexed_db" "$n" $order
        fi
        # The join, the export and the continuous export take turns, so that a machine that
        # grows busier or quieter meanwhile weighs on each of them alike.
        : >"$work/jruns"
        : >"$work/runs"
        : >"$work/cruns"
        : >"$work/bruns"
        for _ in $(seq "$runs"); do
            timed sh -c "sqlite3 '$indexed_db' < '$query'" >>"$work/jruns"
            export_once "$db" >>"$work/runs"
            [ $continuous = 0 ] || export_once "$db" --continuous >>"$work/cruns"
            [ -z "$baseline" ] || export_with "$baseline" "$db" >>"$work/bruns"
        done
        join=$(cut -d' ' -f1 "$work/jruns" | best)
        jcpu=$(cut -d' ' -f3 "$work/jruns" | best)
        secs=$(cut -d' ' -f1 "$work/runs" | best)
        peak=$(cut -d' ' -f2 "$work/runs" | sort -g | tail -n1)
        cpu=$(cut -d' ' -f3 "$work/runs" | best)
        row=$(awk -v n="$n" -v k="$kind${shape:+, shuffled order}" -v s="$secs" -v j="$join" -v p="$peak" -v c="$cpu" \
            -v jc="$jcpu" 'BEGIN {
            printf "| %d | %s | %.3f s | %.3f s | %.2f | %.2f s | %.2f s | %.2f | %d MiB | %.1f |",
                   n, k, s, j, (j > 0 ? s / j : 0), c, jc, (jc > 0 ? c / jc : 0), p / 1024,
                   s * 1e6 / n }')
        if [ $continuous = 1 ]; then
            csecs=$(cut -d' ' -f1 "$work/cruns" | best)
            row+=$(awk -v s="$secs" -v c="$csecs" 'BEGIN { printf " %.3f s | %.2f |", c, c / s }')
        fi
        if [ -n "$baseline" ]; then
            bsecs=$(cut -d' ' -f1 "$work/bruns" | best)
            bpeak=$(cut -d' ' -f2 "$work/bruns" | sort -g | tail -n1)
            row+=$(awk -v s="$secs" -v b="$bsecs" -v j="$join" -v p="$bpeak" 'BEGIN {
                printf " %.3f s | %.2f | %d MiB | %.2f |", b, (j > 0 ? b / j : 0), p / 1024,
                       (b > 0 ? s / b : 0) }')
        fi
        if [ $plain = 1 ]; then
            read -r psecs ppeak _ < <(VINDORA_ROWS=plain export_once "$db")
            row+=$(awk -v s="$secs" -v p="$psecs" -v m="$ppeak" 'BEGIN {
                printf " %.3f s | %.1f | %d MiB |", p, (s > 0 ? p / s : 0), m / 1024 }')
        fi
        echo "$row"
    done
done
