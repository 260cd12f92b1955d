#!/usr/bin/env bash
# vindora --report on the demo case database, with no display: every report kind and format,
# Vindora.log written, and a target that cannot be written refused with exit status 1.
set -euo pipefail
vindora=$1
casedb=$2
python=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo_run.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

for kind in detailed short finished suspicious; do
    rm -f Vindora.log
    report "$kind" --pdf "$work/$kind.pdf" > /dev/null || fail "$kind exited $?"
    [ -s Vindora.log ] || fail "$kind wrote no Vindora.log"
    # Thousands separators (no-break spaces) read as plain blanks.
    pdftotext "$work/$kind.pdf" - | sed 's/\xc2\xa0/ /g; s/\xe2\x80\xaf/ /g' > "$work/$kind.txt"
done
grep -q "Export údajov do centrálnej evidencie" "$work/detailed.txt" || fail "detailed title"
grep -q "Jistina: " "$work/detailed.txt" || fail "detailed principal"
grep -q "Prehľad spisov k exportu" "$work/short.txt" || fail "short title"
grep -q "Prehľad spisov, kde je podozrenie" "$work/suspicious.txt" || fail "suspicious title"
# The demo's edge cases, read back from the PDF: per mille and per cent, the zero end date, both
# address rows of 111/09's first debtor, 110/09 (no detail rows) only in the overview list, and
# the finished cases due without 087/08 (completion announced) or 090/08 (no debtor, no costs).
grep -qx "2,5 ‰ poplatek z prodlení z 15 230,50 Kč od 1.11.2008 do 31.1.2009" \
    "$work/detailed.txt" || fail "per-mille cost line"
grep -qx "8,5 % úrok z prodlení z 15 230,50 Kč od 1.11.2008 do zaplacení" "$work/detailed.txt" ||
    fail "per-cent cost line to the zero date"
grep -q "^Hájek Karel r.č.: 811010/5564 IČO:" "$work/detailed.txt" || fail "first address row"
grep -q "^hájek karel r.č.: 811010/5564 IČO:" "$work/detailed.txt" || fail "second address row"
! grep -q "^110/09$" "$work/detailed.txt" || fail "110/09 has no detail rows but is printed"
grep -q "^110/09$" "$work/short.txt" || fail "110/09 missing from the overview list"
cases() { pdftotext -layout "$1" - | grep -oE "^ *[0-9O'][0-9']*/0[89]" | tr -d ' ' | tr '\n' ' '; }
[ "$(cases "$work/short.pdf")" = "101/09 102/09 103/09 104/09 107/09 108/09 109/09 110/09 111/09 \
112/09 114/09 115/09 116/09 117/09 118/09 119/09 120/09 O'1/09 121/09 122/09 123/09 124/09 125/09 " ] ||
    fail "overview order: $(cases "$work/short.pdf")"
finished=$(pdftotext -layout "$work/finished.pdf" - | grep -oE "Ex číslo: +[^ ]+" | awk '{print $3}' |
    tr '\n' ' ')
[ "$finished" = "081/08 082/08 083/08 084/08 085/08 086/08 089/08 " ] ||
    fail "finished cases: $finished"
report short --sort-by-clerk --pdf "$work/by-clerk.pdf" > /dev/null || fail "by clerk exited $?"
[ "$(cases "$work/by-clerk.pdf")" = "102/09 104/09 109/09 112/09 115/09 118/09 O'1/09 122/09 125/09 \
101/09 103/09 108/09 111/09 114/09 117/09 120/09 121/09 124/09 107/09 110/09 116/09 119/09 123/09 " ] ||
    fail "order by clerk: $(cases "$work/by-clerk.pdf")"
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
