#!/usr/bin/env bash
# vindora --report on the demo case database, with no display: every report kind and format,
# Vindora.log written, and a target that cannot be written refused with exit status 1.
set -euo pipefail
vindora=$1
casedb=$2
python=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vindora-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tavrex" "$work/registry" "$work/drives" "$work/run"
"$casedb" demo "$work/tavrex/data.mdb"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"DATA"="%s"\r\n' \
    "$work/tavrex" > "$work/registry/HKEY_CURRENT_USER.reg"
cd "$work/run"
report() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VINDORA_REGISTRY="$work/registry" \
        VINDORA_DRIVES="$work/drives" LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 "$vindora" --report "$@"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

for kind in detailed short finished suspicious; do
    rm -f Vindora.log
    report "$kind" --pdf "$work/$kind.pdf" > /dev/null || fail "$kind exited $?"
    [ -s Vindora.log ] || fail "$kind wrote no Vindora.log"
    pdftotext "$work/$kind.pdf" "$work/$kind.txt"
done
grep -q "Export údajov do centrálnej evidencie" "$work/detailed.txt" || fail "detailed title"
grep -q "Jistina: " "$work/detailed.txt" || fail "detailed principal"
grep -q "Prehľad spisov k exportu" "$work/short.txt" || fail "short title"
grep -q "Prehľad spisov, kde je podozrenie" "$work/suspicious.txt" || fail "suspicious title"
pdffonts "$work/detailed.pdf" > "$work/fonts.txt"
grep -q Tahoma "$work/fonts.txt" || fail "detailed report without Tahoma"

report short --sort-by-clerk --xlsx "$work/short.xlsx" > /dev/null || fail "xlsx exited $?"
# Through files: grep -q would close the pipe early and pipefail count the reader's SIGPIPE.
"$python" "$here/xlsx_dump.py" "$work/short.xlsx" > "$work/xlsx.txt" || fail "xlsx unreadable"
grep -q "Prehľad spisov k exportu" "$work/xlsx.txt" || fail "xlsx texts"
report detailed --rtf "$work/detailed.rtf" > /dev/null || fail "rtf exited $?"
"$python" "$here/rtf_check.py" "$work/detailed.rtf" > "$work/rtf.txt" || fail "rtf refused"
grep -q "Ex číslo:" "$work/rtf.txt" || fail "rtf texts"

set +e
report short --pdf "$work/missing/folder/out.pdf" > /dev/null 2> "$work/err.txt"
status=$?
set -e
[ "$status" -eq 1 ] || fail "unwritable target gave exit status $status"
grep -q "out.pdf" "$work/err.txt" || fail "the error does not name the file: $(cat "$work/err.txt")"
[ ! -e "$work/missing/folder/out.pdf" ] || fail "a file was left under the target name"
echo "ok"
