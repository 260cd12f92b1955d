#!/usr/bin/env bash
# README command 1: install what is missing, build, create the demo case database and run
# Vindora's main job (the export) on it. Everything lands under build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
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
LANG=${VINDORA_DEMO_LANG:-cs_CZ.UTF-8} LC_ALL=${VINDORA_DEMO_LANG:-cs_CZ.UTF-8} "$OLDPWD/build/bin/vindora" --export
echo
echo "export file: $demo/drives/c/ceedata/out/Export.xml"
echo "log file:    $demo/Vindora.log"
