#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, and the locales the
# tests run under. Runs as root, or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -E '\S' | tr -d ' ')
missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run under cs_CZ.UTF-8, sk_SK.UTF-8 and C.
need_gen=0
for loc in cs_CZ sk_SK; do
    if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
        as_root sed -i "s/^# *\(${loc}.UTF-8 UTF-8\)/\1/" /etc/locale.gen
        grep -q "^${loc}.UTF-8 UTF-8" /etc/locale.gen || echo "${loc}.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
        need_gen=1
    fi
done
if [ $need_gen -eq 1 ]; then
    as_root locale-gen >/dev/null
fi
