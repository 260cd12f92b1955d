#!/usr/bin/env bash
# README command 1: install what is missing, build, create the demo case database and run
# Vindora's main job (the export) on it. Everything lands under build/demo.
# With --window it opens the window on a fresh demo database instead, its cases still due.
set -euo pipefail
cd "$(dirname "$0")/.."
window=false
case "${1-}" in
"") ;;
--window) window=true ;;
*)
    echo "usage: bash scripts/run-demo.sh [--window]" >&2
    exit 2
    ;;
esac
if $window && [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ] && [ -z "${QT_QPA_PLATFORM-}" ]; then
    echo "run-demo.sh --window: no display (DISPLAY is not set)" >&2
    exit 1
fi
bash scripts/install-deps.sh
bash scripts/build.sh

demo=$PWD/build/demo
rm -rf "$demo"
mkdir -p "$demo/tavrex" "$demo/registry" "$demo/drives"
build/bin/vindora-casedb demo "$demo/tavrex/data.mdb"
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n'
    printf '"DATA"="%s"\r\n' "$demo/tavrex"
    printf '"CisloExekutora"="%s"\r\n' "092"
} > "$demo/registry/HKEY_CURRENT_USER.reg"

cd "$demo"
export VINDORA_REGISTRY="$demo/registry" VINDORA_DRIVES="$demo/drives"
export LANG=${VINDORA_DEMO_LANG:-cs_CZ.UTF-8} LC_ALL=${VINDORA_DEMO_LANG:-cs_CZ.UTF-8}
if $window; then
    echo "case database: $demo/tavrex/data.mdb (VINDORA_REGISTRY=$demo/registry)"
    exec "$OLDPWD/build/bin/vindora"
fi
"$OLDPWD/build/bin/vindora" --export
echo
echo "export file: $demo/drives/c/ceedata/out/Export.xml"
echo "log file:    $demo/Vindora.log"
