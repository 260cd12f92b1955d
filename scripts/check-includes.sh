#!/usr/bin/env bash
# Fails when a quoted include names a project header without its folder. A header beside the
# including file may be named bare; every other one is written from the project root
# ("data/Dataset.h"), so a reader sees each layer crossing in the include lines.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
while IFS= read -r -d '' file; do
    dir=$(dirname "$file")
    while IFS= read -r name; do
        [[ "$name" == */* ]] && continue
        [ -e "$dir/$name" ] && continue
        if git ls-files | grep -q "/$name\$\|^$name\$"; then
            echo "$file: bare include of a header from another folder: \"$name\"" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
exit $status
