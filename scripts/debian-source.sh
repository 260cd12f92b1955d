#!/usr/bin/env bash
# Fetches a Debian source package and unpacks it with Debian's patches applied:
#   bash scripts/debian-source.sh PACKAGE VERSION FOLDER
# The package comes from the archives this machine's own apt sources name, through a deb-src list
# of its own in FOLDER/apt (nothing system-wide changes); apt checks every file against the
# archive's signed index. The unpacked source is FOLDER/src (left as it is when complete).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: debian-source.sh PACKAGE VERSION FOLDER" >&2; exit 2; }
package=$1 version=$2 folder=$3
[ -f "$folder/src/.unpacked" ] && exit 0

apt_dir=$folder/apt
rm -rf "$apt_dir" "$folder/src" "$folder/download"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache" "$folder/download"
if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/*.sources >"$apt_dir/sources/deb-src.sources"
fi
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$list"
done >"$apt_dir/sources/deb-src.list"
apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
echo "[debian-source] $package $version" >&2
apt-get "${apt[@]}" update -qq >&2
(cd "$folder/download" && apt-get "${apt[@]}" source --download-only "$package=$version" >&2)
(cd "$folder/download" && dpkg-source -x ./*.dsc "$folder/src" >&2)
touch "$folder/src/.unpacked"
