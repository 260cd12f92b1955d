#!/usr/bin/env bash
# The demo's reports as RTF opened by LibreOffice Writer: as many pages as the program's own PDF
# and every page with its own texts (tests/reports/rtf_pages.py). One soffice run converts all.
set -euo pipefail
vindora=$1
casedb=$2
python=$3
soffice=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo_run.sh"
mkdir -p "$work/writer"
kinds="detailed short finished suspicious"
for kind in $kinds; do
    report "$kind" --pdf "$work/$kind.pdf" > /dev/null
    report "$kind" --rtf "$work/$kind.rtf" > /dev/null
done
# A profile of its own, so that no user's LibreOffice settings or running instance take part.
(cd "$work" && HOME="$work" "$soffice" -env:UserInstallation="file://$work/profile" --headless \
    --convert-to pdf --outdir "$work/writer" $(for k in $kinds; do echo "$k.rtf"; done) \
    > "$work/soffice.txt" 2>&1) || { cat "$work/soffice.txt" >&2; exit 1; }
for kind in $kinds; do
    "$python" "$here/rtf_pages.py" "$work/$kind.rtf" "$work/writer/$kind.pdf" "$work/$kind.pdf" ||
        { echo "FAIL: $kind" >&2; exit 1; }
done
[ "$(pdfinfo "$work/writer/detailed.pdf" | awk '/^Pages:/ {print $2}')" -eq 3 ] ||
    { echo "FAIL: the demo's detailed report is not 3 pages in Writer" >&2; exit 1; }
echo "ok"
