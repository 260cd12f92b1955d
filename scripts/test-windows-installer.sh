#!/usr/bin/env bash
# The setup file's round trip under wine, for all users and for the current user:
# vindora-setup.exe /S installs vindora.exe with what its window needs (the list of the build's
# installer/files.nsh), its README, an uninstaller and a Start-menu entry, and writes to the
# registry only its own uninstall entry; the installed program answers --version, runs --export
# once and shows its window once; the uninstaller takes everything away again.
# Run by scripts/test-windows.sh inside its fresh wine prefix (WINEPREFIX, ODBC and LANG set).
set -euo pipefail
cd "$(dirname "$0")/.."
me=test-windows-installer
. scripts/wine-env.sh
setup=$build/vindora-setup.exe
files_nsh=$build/installer/files.nsh
work=$build/wine-run/installer
prefix=$WINEPREFIX

need -e "$setup" "$casedb" "$files_nsh"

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
# Windows builds "DATA" + "\data.mdb", which the host's SQLite ODBC driver takes as one file name.
ln -s tavrex/data.mdb "$work/tavrex\\data.mdb"
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v DATA /d "$work/tavrex" /f >/dev/null
"$wine" reg add 'HKCU\SOFTWARE\Tavrex98' /v CisloExekutora /d 092 /f >/dev/null
user_folder=$("$wine" cmd /c 'echo %USERPROFILE%' | tr -d '\r' | sed 's/^C:\\//; s/\\/\//g')

# round_trip MODE: MODE is AllUsers or CurrentUser.
round_trip() {
    local mode=$1 folder_rel start_menu_rel hive
    if [ "$mode" = AllUsers ]; then
        folder_rel="Program Files/Vindora"
        start_menu_rel="ProgramData/Microsoft/Windows/Start Menu/Programs"
        hive=HKEY_LOCAL_MACHINE
    else
        folder_rel="$user_folder/AppData/Local/Programs/Vindora"
        start_menu_rel="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
        hive=HKEY_CURRENT_USER
    fi
    local folder="$prefix/drive_c/$folder_rel"
    local win_folder="C:\\${folder_rel//\//\\}"
    local uninstall_key="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vindora"
    echo "-- $mode: $win_folder"
    rm -rf "$prefix/drive_c/ceedata" "$work/run" "$work/tavrex/data.mdb"
    mkdir -p "$work/run"
    "$casedb" demo "$work/tavrex/data.mdb" >/dev/null

    # Both ends of the round trip follow a restart, which changes wine's own keys.
    timeout 120 "$wine" wineboot -r >/dev/null 2>&1 || true
    snapshot before
    save_registry before

    timeout 120 "$wine" "$setup" /S "/$mode" || fail "$mode: vindora-setup.exe /S /$mode failed"
    snapshot installed
    save_registry installed
    diff "$work/before.files" "$work/installed.files" | grep '^[<>]' >"$work/installed.diff" || true
    {
        for f in README.txt uninstall.exe vindora.exe; do printf '> ./%s/%s\n' "$folder_rel" "$f"; done
        sed -n 's|^ *File "'"$build"'/bin/\(.*\)"$|\1|p' "$files_nsh" |
            while read -r f; do printf '> ./%s/%s\n' "$folder_rel" "$f"; done
        printf '> ./%s/Vindora.lnk\n' "$start_menu_rel"
    } | sort >"$work/installed.want"
    sort "$work/installed.diff" -o "$work/installed.diff"
    cmp -s "$work/installed.diff" "$work/installed.want" ||
        fail "$mode: the installed files differ from the build's list: $(diff "$work/installed.want" "$work/installed.diff")"
    cmp -s "$folder/vindora.exe" "$build/bin/vindora.exe" || fail "$mode: the installed vindora.exe is not the one built"
    cmp -s "$folder/vindora_window.dll" "$build/bin/vindora_window.dll" || fail "$mode: the installed vindora_window.dll is not the one built"
    registry_changes before installed >"$work/installed.registry"
    # The entry, and for the current user the key of all entries when it is the first.
    if grep -v -F -e "[$uninstall_key]" -e "+ [${uninstall_key%\\Vindora}] " "$work/installed.registry" | grep -q .; then
        fail "$mode: the installer wrote more than its uninstall entry: $(grep -v -F "[$uninstall_key]" "$work/installed.registry")"
    fi
    grep -q '"UninstallString"=' "$work/installed.registry" || fail "$mode: no uninstall entry under $hive"

    local version rc
    version=$(cd "$work/run" && timeout 60 "$wine" "$win_folder\\vindora.exe" --version) ||
        fail "$mode: the installed vindora.exe --version failed"
    [ "$version" = "Vindora $(sed -n 's/^project(Vindora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
        fail "$mode: the installed vindora.exe --version says: $version"
    rc=0
    (cd "$work/run" && timeout 300 "$wine" "$win_folder\\vindora.exe" --export >stdout 2>stderr) || rc=$?
    [ "$rc" = 0 ] || fail "$mode: the installed vindora.exe --export ended with $rc: $(cat "$work/run/stderr")"
    grep -q '<cause>' "$prefix/drive_c/ceedata/out/Export.xml" 2>/dev/null || fail "$mode: the installed vindora.exe wrote no export"
    [ -s "$work/run/Vindora.log" ] || fail "$mode: the installed vindora.exe wrote no Vindora.log"

    # The window once, as the Start-menu entry starts it, and closed as a user closes it.
    rm -f "$work/run/Vindora.log"
    (cd "$work/run" && exec "$wine" "$win_folder\\vindora.exe" >window.out 2>window.err) &
    local pid=$! wid='' i
    for i in $(seq 300); do
        wid=$(xdotool search --onlyvisible --name '^Vindora 6\.7$' 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
        sleep 0.1
    done
    if [ -n "$wid" ]; then
        sleep 1
        import -window root "$work/window-$mode.png"
        xdotool windowactivate --sync "$wid" 2>/dev/null || true
        xdotool key alt+F4
        for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && { fail "$mode: the installed window did not close"; kill "$pid"; }
        grep -q 'CEE' "$work/run/Vindora.log" 2>/dev/null || fail "$mode: closing the installed window wrote no Vindora.log"
    else
        fail "$mode: the installed vindora.exe showed no window: $(cat "$work/run/window.err")"
        kill "$pid" 2>/dev/null
    fi
    "$wineserver" -w

    timeout 120 "$wine" "$win_folder\\uninstall.exe" /S || fail "$mode: uninstall.exe /S failed"
    # The uninstaller runs from a copy of itself in the user's temporary folder, which Windows
    # deletes at the next restart: so does wine's.
    "$wineserver" -w
    timeout 120 "$wine" wineboot -r >/dev/null 2>&1 || true
    snapshot after
    save_registry after
    diff "$work/before.files" "$work/after.files" >"$work/after.diff" || fail "$mode: files left behind: $(grep '^>' "$work/after.diff")"
    [ ! -e "$folder" ] || fail "$mode: the program's folder is left behind"
    # Only the uninstaller's empty ~nsu*.tmp in the temporary folder may stay: wine's restart
    # deletes the copy inside but not that folder.
    if diff "$work/before.folders" "$work/after.folders" | grep '^>' | grep -v -E '^> \./users/[^/]+/Temp/~nsu[^/]*\.tmp$' | grep -q .; then
        fail "$mode: folders left behind: $(diff "$work/before.folders" "$work/after.folders" | grep '^>')"
    fi
    registry_changes before after >"$work/after.registry"
    [ ! -s "$work/after.registry" ] || fail "$mode: the registry keeps what the round trip added: $(cat "$work/after.registry")"
    [ "$("$wine" reg query 'HKCU\SOFTWARE\Tavrex98' /v DATA 2>/dev/null | grep -c "$work/tavrex")" = 1 ] ||
        fail "$mode: the office's key SOFTWARE\\Tavrex98 lost its DATA value"
}

round_trip AllUsers
round_trip CurrentUser

[ "$failed" = 0 ] && echo "test-windows-installer: installed, ran and uninstalled without a trace, for all users and for the current user"
exit "$failed"
