"""Prints how an .xlsx prints, one line per fact: the document's title, then per sheet its
orientation, paper, print area, print scale, fit to page, its row breaks and its columns'
widths (sheet<TAB>key<TAB>value)."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
print("workbook\ttitle\t%s" % (wb.properties.title or ""))
for ws in wb.worksheets:
    ps = ws.page_setup
    print("%s\torientation\t%s" % (ws.title, ps.orientation))
    print("%s\tpaper\t%s" % (ws.title, ps.paperSize))
    area = ws.print_area
    if isinstance(area, (list, tuple)):
        area = ",".join(area)
    print("%s\tprint area\t%s" % (ws.title, area))
    print("%s\tscale\t%s" % (ws.title, ps.scale))
    print("%s\tfit\t%s" % (ws.title, ws.sheet_properties.pageSetUpPr.fitToPage
                            if ws.sheet_properties.pageSetUpPr else None))
    print("%s\tbreaks\t%s" % (ws.title, ",".join(str(b.id) for b in ws.row_breaks.brk)))
    widths = []
    for i in range(1, ws.max_column + 1):
        letter = openpyxl.utils.get_column_letter(i)
        widths.append("%.2f" % ws.column_dimensions[letter].width)
    print("%s\twidths\t%s" % (ws.title, ",".join(widths)))
