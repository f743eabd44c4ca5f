# Writes the workbooks of tst_sheet_rows: an .xlsx made by openpyxl (its
# second sheet active, a formula given its cached result as Excel would), an
# .xls made by xlwt, and the same .xls marked as protected by a password.
import datetime, io, re, struct, sys, zipfile
import openpyxl, xlwt
from xlwt import CompoundDoc

folder = sys.argv[1]

wb = openpyxl.Workbook()
notes = wb.active
notes.title = "Notes"
notes["A1"] = "pas cette feuille"
ws = wb.create_sheet("Débiteurs")
ws.append(["Nom ", "Téléphone", "Montant", "Date", "Calcul"])
ws.append(["  Béjaïa\u00a0", "0551234567", 1234.5, datetime.date(2024, 2, 29), "=2*3"])
ws["D2"].number_format = "dd/mm/yyyy"
ws["A4"] = "Oran"
ws["C4"] = 7
wb.active = 1
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)
with zipfile.ZipFile(folder + "/classeur.xlsx", "w", zipfile.ZIP_DEFLATED) as out:
    for name in src.namelist():
        data = src.read(name).decode("utf-8")
        if name == "xl/worksheets/sheet2.xml":
            data, n = re.subn(r'<c r="E2"><f>2\*3</f><v></v></c>', '<c r="E2"><f>2*3</f><v>6</v></c>', data)
            assert n == 1
        out.writestr(name, data)

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Débiteurs")
for c, title in enumerate(["Nom", "Téléphone", "Montant", "Date", "Entier"]):
    sheet.write(0, c, title)
sheet.write(1, 0, "Société Générale à Béjaïa")
sheet.write(1, 1, "0551234567")
sheet.write(1, 2, 1234.5)
sheet.write(1, 3, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
sheet.write(1, 4, 42)
sheet.write(3, 1, "Oran")
book.add_sheet("Autre").write(0, 0, "pas cette feuille")
book.save(folder + "/classeur.xls")

# FILEPASS (XOR obfuscation) right after the workbook's first BOF record:
# what Excel writes for a workbook saved with a password to open it.
data = book.get_biff_data()
bof_size = struct.unpack("<H", data[2:4])[0]
at = 4 + bof_size
filepass = struct.pack("<HHHHH", 0x002F, 6, 0, 0x1234, 0x5678)
with open(folder + "/protege.xls", "wb") as f:
    CompoundDoc.XlsDoc().save(f, data[:at] + filepass + data[at:])

# Two cells, A1 and XFD1048576: a sheet that declares its whole extent.
wb = openpyxl.Workbook()
wb.active["A1"] = "HADDAD"
wb.active["XFD1048576"] = "ALI"
wb.save(folder + "/etendue.xlsx")
