#!/usr/bin/env bash
# The installer's round trip under wine: vindora-setup.exe /S installs vindora.exe, its README and
# an uninstaller, and writes to the registry only its own uninstall entry; the installed program
# answers --version and runs --export once; the uninstaller takes everything away again.
# Run by scripts/test-windows.sh inside its fresh wine prefix (WINEPREFIX, ODBC and LANG set).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VINDORA_WIN_BUILD:-$root/build-win}
wine=${VINDORA_WINE:-/usr/lib/wine/wine64}
wineserver=${wine%/*}/wineserver
setup=$build/bin/vindora-setup.exe
casedb=$root/build/bin/vindora-casedb
work=$build/wine-run/installer
prefix=$WINEPREFIX
folder="$prefix/drive_c/Program Files/Vindora"
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vindora'

for f in "$setup" "$casedb"; do
    [ -e "$f" ] || { echo "test-windows-installer: $f is missing" >&2; exit 1; }
done
failed=0
fail() {
    echo "test-windows-installer: $*" >&2
    failed=1
}

# What the prefix holds: its files (without c:\ceedata, which the export makes) and its registry.
# Wine keeps the registry in text files, written when the last process of the prefix ends.
snapshot() {
    "$wineserver" -w
    (cd "$prefix/drive_c" && find . -path ./ceedata -prune -o -type f -print | sort) >"$work/$1.files"
    (cd "$prefix/drive_c" && find . -path ./ceedata -prune -o -type d -print | sort) >"$work/$1.folders"
}
# Keys and values added between two snapshots' registries, without what wine rewrites at its
# starts: its record of the (virtual) hardware and the display driver's date. Removals are not
# listed (wine drops some of those keys itself); the office's own key is checked on its own.
registry_changes() {
    python3 - "$work/$1" "$work/$2" <<'PY'
import re, sys
WINE_OWN = ('HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class',
            'HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum',
            'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards',
            'HKEY_LOCAL_MACHINE\\Hardware')
def entries(folder):
    out = set()
    for hive, root in (('system.reg', 'HKEY_LOCAL_MACHINE'), ('user.reg', 'HKEY_CURRENT_USER')):
        key = None
        for line in open(f'{folder}.{hive}', encoding='utf-8', errors='replace'):
            line = line.rstrip('\n')
            m = re.match(r'^\[(.*)\](?: \d+)?$', line)
            if m:
                key = root + '\\' + m.group(1).replace('\\\\', '\\')
                # Wine leaves out a key without values that has subkeys: the key exists.
                parts = key.split('\\')
                for n in range(2, len(parts) + 1):
                    out.add(('\\'.join(parts[:n]), ''))
            elif key and line and not line.startswith('#') and not line.startswith('"DriverDateData"'):
                out.add((key, line))
    return out
a, b = entries(sys.argv[1]), entries(sys.argv[2])
for key, value in sorted(b - a):
    if not key.lower().startswith(tuple(p.lower() for p in WINE_OWN)):
        print(f'+ [{key}] {value}')
PY
}
save_registry() {
    cp "$prefix/system.reg" "$work/$1.system.reg"
    cp "$prefix/user.reg" "$work/$1.user.reg"
}

rm -rf "$work"
mkdir -p "$work/tavrex" "$work/run"
"$casedb" demo "$work/tavrex/data.mdb" >/dev/null
# Windows builds "DATA" + "\data.mdb", which the host's SQLite ODBC driver takes as one file name.
ln -s tavrex/data.mdb "$work/tavrex\\data.mdb"
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v DATA /d "$work/tavrex" /f >/dev/null
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v CisloExekutora /d 092 /f >/dev/null
rm -rf "$prefix/drive_c/ceedata"

# Both ends of the round trip follow a restart, which changes wine's own keys.
timeout 120 "$wine" wineboot -r >/dev/null 2>&1 || true
snapshot before
save_registry before

timeout 120 "$wine" "$setup" /S || fail "vindora-setup.exe /S failed"
snapshot installed
save_registry installed
diff "$work/before.files" "$work/installed.files" | grep '^[<>]' >"$work/installed.diff" || true
printf '> ./Program Files/Vindora/%s\n' README.txt uninstall.exe vindora.exe >"$work/installed.want"
cmp -s "$work/installed.diff" "$work/installed.want" ||
    fail "the installer's files differ from vindora.exe, README.txt and uninstall.exe: $(cat "$work/installed.diff")"
cmp -s "$folder/vindora.exe" "$build/bin/vindora.exe" || fail "the installed vindora.exe is not the one built"
registry_changes before installed >"$work/installed.registry"
if grep -v -F "[$uninstall_key]" "$work/installed.registry" | grep -q .; then
    fail "the installer wrote more than its uninstall entry: $(grep -v -F "[$uninstall_key]" "$work/installed.registry")"
fi
grep -q '"UninstallString"=' "$work/installed.registry" || fail "no uninstall entry in the registry"

version=$(cd "$work/run" && timeout 60 "$wine" 'C:\Program Files\Vindora\vindora.exe' --version) ||
    fail "the installed vindora.exe --version failed"
[ "$version" = "Vindora $(sed -n 's/^project(Vindora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
    fail "the installed vindora.exe --version says: $version"
rc=0
(cd "$work/run" && timeout 300 "$wine" 'C:\Program Files\Vindora\vindora.exe' --export >stdout 2>stderr) || rc=$?
[ "$rc" = 0 ] || fail "the installed vindora.exe --export ended with $rc: $(cat "$work/run/stderr")"
grep -q '<cause>' "$prefix/drive_c/ceedata/out/Export.xml" 2>/dev/null || fail "the installed vindora.exe wrote no export"
[ -s "$work/run/Vindora.log" ] || fail "the installed vindora.exe wrote no Vindora.log"

timeout 120 "$wine" 'C:\Program Files\Vindora\uninstall.exe' /S || fail "uninstall.exe /S failed"
# The uninstaller runs from a copy of itself in the user's temporary folder, which Windows
# deletes at the next restart: so does wine's.
"$wineserver" -w
timeout 120 "$wine" wineboot -r >/dev/null 2>&1 || true
snapshot after
save_registry after
diff "$work/before.files" "$work/after.files" >"$work/after.diff" || fail "files left behind: $(grep '^>' "$work/after.diff")"
[ ! -e "$folder" ] || fail "the program's folder is left behind"
# Only the uninstaller's empty ~nsu*.tmp in the temporary folder may stay: wine's restart deletes
# the copy inside but not that folder.
if diff "$work/before.folders" "$work/after.folders" | grep '^>' | grep -v -E '^> \./users/[^/]+/Temp/~nsu[^/]*\.tmp$' | grep -q .; then
    fail "folders left behind: $(diff "$work/before.folders" "$work/after.folders" | grep '^>')"
fi
registry_changes before after >"$work/after.registry"
[ ! -s "$work/after.registry" ] || fail "the registry keeps what the round trip added: $(cat "$work/after.registry")"
[ "$("$wine" reg query 'HKCU\SOFTWARE\Tavrex98' /v DATA 2>/dev/null | grep -c "$work/tavrex")" = 1 ] ||
    fail "the office's key SOFTWARE\\Tavrex98 lost its DATA value"

[ "$failed" = 0 ] && echo "test-windows-installer: installed, ran and uninstalled without a trace"
exit "$failed"
