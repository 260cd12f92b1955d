#!/usr/bin/env bash
# Fails when a quoted include names a project header without its folder. A header beside the
# including file may be named bare; every other one is written from the project root
# ("data/Dataset.h"), so a reader sees each layer crossing in the include lines. Fails too when
# an include runs against the layers, whose arrows point one way: app -> reports -> export ->
# courts -> data (a file of a layer includes headers of its own layer and the ones below it).
# Within data the caches stand below the row sources and the catalog that holds them: a file of
# data/cache includes none of the headers that read rows for a dataset, so that what a filter
# means never reaches a cache, nor the catalog's (a cache knows a table by data/TableInfo.h).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
layer() {
    case $1 in
    data) echo 0 ;;
    courts) echo 1 ;;
    export) echo 2 ;;
    reports) echo 3 ;;
    app) echo 4 ;;
    *) echo "" ;;
    esac
}
row_sources=" data/RowSource.h data/PlainRows.h data/CachedRows.h data/Dataset.h data/Database.h data/Catalog.h "
status=0
while IFS= read -r -d '' file; do
    dir=$(dirname "$file")
    own=$(layer "${file%%/*}")
    while IFS= read -r name; do
        if [ -n "$own" ] && [[ "$name" == */* ]]; then
            other=$(layer "${name%%/*}")
            if [ -n "$other" ] && [ "$other" -gt "$own" ]; then
                echo "$file: include against the layers (${name%%/*} stands above ${file%%/*}): \"$name\"" >&2
                status=1
            fi
        fi
        if [[ "$file" == data/cache/* ]] && [[ "$row_sources" == *" $name "* ]]; then
            echo "$file: include against the layers (the row sources and the catalog stand above data/cache): \"$name\"" >&2
            status=1
        fi
        [[ "$name" == */* ]] && continue
        [ -e "$dir/$name" ] && continue
        if git ls-files | grep -q "/$name\$\|^$name\$"; then
            echo "$file: bare include of a header from another folder: \"$name\"" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
exit $status
