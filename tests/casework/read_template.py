# Reads the debtor import template back with openpyxl and prints what a
# spreadsheet program would show of it, as JSON.
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
d = wb["Débiteurs"]
m = wb["Mode d'emploi"]
a1 = d["A1"]
print(json.dumps({
    "sheets": wb.sheetnames,
    "active": wb.active.title,
    "titles": [c.value for c in d[1]],
    "row2": [c.value for c in d[2]],
    "types2": sorted({c.data_type for c in d[2] if c.value is not None} | {c.data_type for c in d[3] if c.value is not None}),
    "bold": a1.font.b, "color": a1.font.color.rgb, "fill": a1.fill.fgColor.rgb,
    "widthA": d.column_dimensions["A"].width, "widthE": d.column_dimensions["E"].width,
    "guide1": [c.value for c in m[1]], "guide42": [c.value for c in m[42]], "guideBold": m["A1"].font.b,
    "note": m["A44"].value, "widthD": m.column_dimensions["D"].width,
}, ensure_ascii=False))
