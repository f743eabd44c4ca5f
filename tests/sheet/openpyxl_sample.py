# Makes the sample workbook of tst_xlsx with openpyxl, then gives it what
# openpyxl does not write: cached formula results, a shared string in rich
# text with a phonetic guide, a cell without a reference.
import io, re, sys, zipfile, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
path, epoch = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
if epoch == "1904":
    wb.epoch = CALENDAR_MAC_1904
notes = wb.active
notes.title = "Notes"
notes["A1"] = "x"
ws = wb.create_sheet("Résumé")
ws.append(["Nom", "Montant", "Formule", "Date", "Heure", "Actif", "Partagé"])
ws.append(["Société Générale", 1234.5, "=1+2", datetime.date(2024, 2, 29), datetime.time(8, 30), True, "PARTAGE"])
ws["D2"].number_format = "d mmmm yyyy"
ws.append(['="a"&"b"', "=1/0", "=1>2", datetime.datetime(2024, 3, 9, 14, 5, 30), 0.5, 1.5])
ws["E3"].number_format = "0%"
ws["F3"].number_format = "[h]:mm:ss"
ws["A5"] = "fin"
wb.active = 1
buf = io.BytesIO()
wb.save(buf)
src = zipfile.ZipFile(buf)

def replace(text, old, new):
    assert text.count(old) == 1, old
    return text.replace(old, new)

def cache(xml, ref, t, v):
    new, n = re.subn(r'<c r="%s"><f>(.*?)</f><v></v></c>' % ref,
                     lambda m: '<c r="%s"%s><f>%s</f><v>%s</v></c>' % (ref, ' t="%s"' % t if t else "", m.group(1), v), xml)
    assert n == 1, ref
    return new

with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
    for name in src.namelist():
        data = src.read(name).decode("utf-8")
        if name == "xl/worksheets/sheet2.xml":
            data = cache(data, "C2", "", "3")
            data = cache(data, "A3", "str", "ab")
            data = cache(data, "B3", "e", "#DIV/0!")
            data = cache(data, "C3", "b", "0")
            data = replace(data, '<c r="G2" t="inlineStr"><is><t>PARTAGE</t></is></c>', '<c r="G2" t="s"><v>0</v></c>')
            data = replace(data, '<c r="A5" t="inlineStr"><is><t>fin</t></is></c>',
                           '<c r="A5" t="inlineStr"><is><t>fin</t></is></c><c><v>7</v></c>')
        elif name == "xl/_rels/workbook.xml.rels":
            data = replace(data, "</Relationships>", '<Relationship Id="rIdSst" Target="sharedStrings.xml" '
                           'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/></Relationships>')
        elif name == "[Content_Types].xml":
            data = replace(data, "</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType='
                           '"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        out.writestr(name, data)
    out.writestr("xl/sharedStrings.xml",
                 '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">'
                 '<si><r><t xml:space="preserve">شركة </t></r><r><rPr><b/></rPr><t>الجزائر</t></r>'
                 '<rPh sb="0" eb="1"><t>ふりがな</t></rPh></si></sst>')
