"""Prints every non-empty cell of an .xlsx as
sheet<TAB>row<TAB>column<TAB>type<TAB>value<TAB>number format, where type is openpyxl's data
type ("s" text, "n" number, "d" date) and a date's value is its ISO form."""
import datetime
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None or str(c.value) == "":
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                v = v.isoformat()
            elif isinstance(v, float):
                v = repr(v)
            v = str(v).replace("\n", "\\n")
            print("%s\t%d\t%d\t%s\t%s\t%s" % (ws.title, c.row, c.column, c.data_type, v,
                                              c.number_format))
