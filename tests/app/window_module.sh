#!/usr/bin/env bash
# The program maps no Qt for --export, --help and --version: the window and the reports are a
# module beside it, loaded only for them. A program without its module still runs --version, and
# --report says that the module cannot be loaded, with exit status 1.
set -euo pipefail
vindora=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vindora-module-XXXXXX")
trap 'rm -rf "$work"' EXIT

! readelf -d "$vindora" | grep NEEDED | grep -qi qt || fail "the program itself needs Qt"
[ -f "$(dirname "$vindora")/vindora_window.so" ] || fail "no module beside the program"

cp "$vindora" "$work/vindora"
"$work/vindora" --version | grep -q "^Vindora " || fail "--version without the module"
set +e
"$work/vindora" --report short --pdf "$work/out.pdf" > /dev/null 2> "$work/err.txt"
status=$?
set -e
[ "$status" -eq 1 ] || fail "--report without the module gave exit status $status"
grep -q "okno a reporty sa nedajú načítať" "$work/err.txt" || fail "no reason: $(cat "$work/err.txt")"
echo ok
