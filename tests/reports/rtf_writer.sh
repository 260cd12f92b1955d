#!/usr/bin/env bash
# The demo's reports as RTF opened by LibreOffice Writer: as many pages as the program's own PDF
# and every page with its own texts (tests/reports/rtf_pages.py). One soffice run converts all.
set -euo pipefail
vindora=$1
casedb=$2
python=$3
soffice=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vindora-rtf-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tavrex" "$work/registry" "$work/drives" "$work/run" "$work/writer"
"$casedb" demo "$work/tavrex/data.mdb"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"DATA"="%s"\r\n' \
    "$work/tavrex" > "$work/registry/HKEY_CURRENT_USER.reg"
cd "$work/run"
report() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VINDORA_REGISTRY="$work/registry" \
        VINDORA_DRIVES="$work/drives" LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 "$vindora" --report "$@" \
        > /dev/null
}
kinds="detailed short finished suspicious"
for kind in $kinds; do
    report "$kind" --pdf "$work/$kind.pdf"
    report "$kind" --rtf "$work/$kind.rtf"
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
