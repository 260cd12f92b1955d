#!/usr/bin/env bash
# Configures and builds Vindora into build/ (the program is build/bin/vindora).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
