#!/usr/bin/env python3
"""vindora --export on each fixture of tests/fixtures, unpacked into a temporary folder, as a
user runs it (registry files, drives, cs_CZ.UTF-8): the exit status 0, no case that failed, and
the marks read back after the run agree with Export.xml case by case. A fixture small enough for
the plain row source (which reads the detail tables anew for every case) is exported on it too,
and its file, log and marks must be the cached run's.

    fixture_exports.py VINDORA FIXTURES_FOLDER
"""
import lzma
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

MARKS = 'SELECT "Číslo", "CEENAR", "CEEUK" FROM "Register"'


PLAIN_UP_TO = 10000  # cases; the plain source takes hours at 100,000


def run(program, packed, work, *options):
    os.makedirs(os.path.join(work, "tavrex"))
    os.makedirs(os.path.join(work, "registry"))
    db = os.path.join(work, "tavrex", "data.mdb")
    with lzma.open(packed) as src, open(db, "wb") as dst:
        shutil.copyfileobj(src, dst)
    with open(os.path.join(work, "registry", "HKEY_CURRENT_USER.reg"), "w", newline="") as reg:
        reg.write("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrex98]\r\n"
                  f'"DATA"="{os.path.dirname(db)}"\r\n"CisloExekutora"="092"\r\n')
    with sqlite3.connect(db) as c:
        before = {r[0]: r[1:] for r in c.execute(MARKS)}
    env = dict(os.environ, VINDORA_REGISTRY=os.path.join(work, "registry"),
               VINDORA_DRIVES=os.path.join(work, "drives"), LANG="cs_CZ.UTF-8",
               LC_ALL="cs_CZ.UTF-8")
    env.pop("VINDORA_ROWS", None)
    done = subprocess.run([program, "--export", *options], cwd=work, env=env, capture_output=True,
                          timeout=600)
    log = done.stdout.decode("utf-8", "replace")
    with sqlite3.connect(db) as c:
        after = {r[0]: r[1:] for r in c.execute(MARKS)}
    xml = open(os.path.join(work, "drives", "c", "ceedata", "out", "Export.xml"),
               "rb").read().decode("cp1250")
    return done.returncode, log, xml, before, after


def check(name, status, log, xml, before, after):
    faults = []
    if status != 0:
        faults.append(f"exit status {status}")
    failed = [l for l in log.splitlines() if "nemohli byť vyexportované" in l]
    if failed:
        faults.append(f"{len(failed)} cases failed, first: {failed[0]}")
    causes = {}
    for m in re.finditer(r"<cause>\s*<code>EX (.*?)</code>(.*?)</cause>", xml, re.S):
        causes[m.group(1)] = "<completions>" in m.group(2)
    named = set(re.findall(r"Nemozem exportovat, .*? Ex:(\S+)", log))
    for number, (nar, uk) in after.items():
        was_nar, was_uk = before[number]
        if number in causes:
            if nar != 1:
                faults.append(f"{number} is in the file but not marked ({was_nar} -> {nar})")
            if causes[number] and uk != 1:
                faults.append(f"{number}: its completion is in the file, CEEUK {was_uk} -> {uk}")
            if not causes[number] and uk != was_uk:
                faults.append(f"{number}: no completion in the file, CEEUK {was_uk} -> {uk}")
        else:
            if uk != was_uk:
                faults.append(f"{number} is not in the file, CEEUK {was_uk} -> {uk}")
            if nar != was_nar and number not in named:
                faults.append(f"{number} is not in the file nor named by the log, "
                              f"CEENAR {was_nar} -> {nar}")
    if not causes:
        faults.append("no cause in the file")
    print(f"{name}: exit {status}, {len(causes)} causes, {len(faults)} faults")
    for f in faults[:20]:
        print("  " + f)
    return not faults


def without_time(log):
    return [l for l in log.splitlines() if not l.startswith("dátum a čas exportu:")]


def same_as_plain(name, program, packed, cached):
    with tempfile.TemporaryDirectory(prefix="vindora-fixture-plain-") as work:
        status, log, xml, _, after = run(program, packed, work, "--rows=plain")
    faults = []
    if status != cached[0]:
        faults.append(f"exit status {status}, cached {cached[0]}")
    if without_time(log) != without_time(cached[1]):
        faults.append("the log differs")
    if xml != cached[2]:
        faults.append("Export.xml differs")
    differ = [n for n in after if after[n] != cached[4].get(n)]
    if differ:
        faults.append(f"{len(differ)} cases' marks differ, first {differ[0]}")
    print(f"{name} on the plain row source: {len(faults)} differences")
    for f in faults:
        print("  " + f)
    return not faults


def main():
    program, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    ok = True
    for packed in sorted(f for f in os.listdir(folder) if f.endswith(".db.xz")):
        path = os.path.join(folder, packed)
        with tempfile.TemporaryDirectory(prefix="vindora-fixture-") as work:
            cached = run(program, path, work)
        ok = check(packed, *cached) and ok
        if len(cached[3]) <= PLAIN_UP_TO:
            ok = same_as_plain(packed, program, path, cached) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
