"""Prints every non-empty cell of an .xlsx as sheet<TAB>row<TAB>column<TAB>text."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None and str(c.value) != "":
                v = str(c.value).replace("\n", "\\n")
                print("%s\t%d\t%d\t%s" % (ws.title, c.row, c.column, v))
