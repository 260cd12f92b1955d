# Sourced by the report scripts: a fresh demo case database in $work (made here and removed on
# exit), the registry file that points at it, the current folder $work/run, and report() for
# `vindora --report ...` there with no display under cs_CZ.UTF-8. Needs $vindora and $casedb.
work=$(mktemp -d "${TMPDIR:-/tmp}/vindora-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tavrex" "$work/registry" "$work/drives" "$work/run"
"$casedb" demo "$work/tavrex/data.mdb"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"DATA"="%s"\r\n' \
    "$work/tavrex" > "$work/registry/HKEY_CURRENT_USER.reg"
cd "$work/run"
report() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VINDORA_REGISTRY="$work/registry" \
        VINDORA_DRIVES="$work/drives" LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 "$vindora" --report "$@"
}
