# Prints what openpyxl reads in the typed workbook written by XlsxWriter (tst_xlsx).
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
out = {"sheet": ws.title, "freeze": ws.freeze_panes, "bold": [ws.cell(1, c).font.b for c in (1, 2)],
       "width": ws.column_dimensions["B"].width, "cells": {}}
for row in ws.iter_rows(min_row=2):
    v = row[1].value
    out["cells"][row[0].value] = [type(v).__name__, str(v), row[1].number_format]
print(json.dumps(out))
