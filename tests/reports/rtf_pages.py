"""Compares, page by page, a report's RTF as a word processor laid it out (its PDF) with the
RTF's own text and with the program's PDF of the same report: as many pages, every text of the
RTF's page N on the word processor's page N (the text layer holds also what a frame clips), and
every word the program's page N shows among them.
Usage: rtf_pages.py RTF WRITERS_PDF PROGRAMS_PDF; exits 1 with the first difference."""
import collections
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))


def words(text):
    return collections.Counter(text.replace("\u00a0", " ").replace("\u202f", " ").split())


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    n = int(next(l for l in info.splitlines() if l.startswith("Pages:")).split()[1])
    return [words(subprocess.run(["pdftotext", "-f", str(i), "-l", str(i), pdf, "-"],
                                 capture_output=True, text=True, check=True).stdout)
            for i in range(1, n + 1)]


def rtf_pages(rtf):
    text = subprocess.run([sys.executable, os.path.join(here, "rtf_check.py"), rtf],
                          capture_output=True, text=True, check=True).stdout
    return [words(page) for page in text.split("\f")]


rtf, writers, programs = rtf_pages(sys.argv[1]), pdf_pages(sys.argv[2]), pdf_pages(sys.argv[3])
if not len(rtf) == len(writers) == len(programs):
    sys.exit("pages: RTF %d, word processor %d, program %d" % (len(rtf), len(writers), len(programs)))
for n, (r, w, p) in enumerate(zip(rtf, writers, programs), 1):
    if r != w:
        sys.exit("page %d: only in the RTF %s, only in the word processor's %s"
                 % (n, sorted((r - w).elements())[:12], sorted((w - r).elements())[:12]))
    if p - r:
        sys.exit("page %d: the program shows %s, which the RTF's page lacks"
                 % (n, sorted((p - r).elements())[:12]))
