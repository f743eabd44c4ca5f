# Writes the workbooks of tst_importer_excel_debiteur: a debtor list made by
# openpyxl (titles in any order, an unknown column, a blank row, number,
# date and text cells), a shorter one, an empty one, and an .xls made by xlwt.
import datetime, sys, openpyxl, xlwt

folder = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Débiteurs"
ws.append(["Société", "NOM", "Montant", "Mobile", "Clé CCP", "Couleur", "Date du contrat", "Frais", "Prénom"])
ws.append(["SARL ATLAS", None, 150000, 551234567, "123", "bleu", datetime.date(2024, 3, 9), 0, None])
ws.append([])
ws.append([None, None, 100, None, None, None, None, None, "Karim"])
ws.append([None, "BENALI", "1 234,50 DA", "0661234567", None, None, "2024-02-01T00:00:00", None, None])
ws.append([None, "HADDAD", "cent", None, None, None, None, None, None])
ws.append([None, "ECHEC", 500, None, None, None, None, None, None])
wb.save(folder + "/debiteurs.xlsx")

wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Nom", "Montant"])
ws.append(["SEUL", 10])
wb.save(folder + "/court.xlsx")

openpyxl.Workbook().save(folder + "/vide.xlsx")

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Feuil1")
for c, t in enumerate(["Nom", "Montant", "Téléphone", "Date de naissance"]):
    sheet.write(0, c, t)
sheet.write(1, 0, "DJAMEL")
sheet.write(1, 1, 2500)
sheet.write(1, 2, 551234567)
sheet.write(1, 3, datetime.date(1980, 3, 5), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
book.save(folder + "/debiteurs.xls")
