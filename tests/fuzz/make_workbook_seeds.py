#!/usr/bin/env python3
"""Writes the seeds of workbook_fuzz into tests/fuzz/workbook/.

Each seed is one byte that says how the rest is read (see workbook_fuzz.cpp),
then: the .xls fixture the workbook tests use (made by
tests/fixtures/filetools/make_workbook_xls.py), a small .xlsx stored and one
deflated (made here with zipfile), and the xlsx parts joined by NUL bytes.
Run it again to remake the seeds.
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "workbook")
XLS = os.path.join(HERE, "..", "fixtures", "filetools", "sheets.xls")

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
WORKBOOK = f"""<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="{MAIN}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>
<sheet name="Итоги" sheetId="1" r:id="rId2"/><sheet name="Лист1" sheetId="2" r:id="rId1"/></sheets></workbook>"""
RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="worksheet" Target="/xl/worksheets/sheet1.xml"/></Relationships>"""
SHEET = f"""<?xml version="1.0"?><worksheet xmlns="{MAIN}"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Дата</t></is></c></row>
<row r="2"><c r="A2"><v>12.6</v></c><c r="B2" t="str"><f>1&amp;2</f><v>12</v></c><c r="C2" s="1"><v>45292</v></c></row>
<row r="4"><c r="A4" s="3"><v>-1234.5</v></c><c t="b"><v>1</v></c><c r="C4" s="2"><v>45292.75</v></c>
<c r="D4" t="d"><v>2024-01-02T10:00:00</v></c><c r="E4" t="e"><v>#DIV/0!</v></c></row>
</sheetData></worksheet>"""
STRINGS = f"""<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">
<si><t>Сумма</t></si><si><r><t>Наиме</t></r><r><rPr><b/></rPr><t>нование</t></r><rPh><t>x</t></rPh></si></sst>"""
STYLES = f"""<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN}">
<numFmts count="1"><numFmt numFmtId="164" formatCode="[Red]dd/mm/yyyy\\ hh:mm;&quot;д&quot;"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="4"/></cellXfs></styleSheet>"""
PARTS = [
    ("xl/workbook.xml", WORKBOOK),
    ("xl/_rels/workbook.xml.rels", RELS),
    ("xl/worksheets/sheet1.xml", SHEET),
    ("xl/sharedStrings.xml", STRINGS),
    ("xl/styles.xml", STYLES),
]


def xlsx(compression):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types/>')
        for name, text in PARTS:
            z.writestr(name, text.encode("utf-8"))
    return out.getvalue()


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


os.makedirs(OUT, exist_ok=True)
with open(XLS, "rb") as f:
    write("xls_sheets", b"\0" + f.read())
write("xlsx_stored", b"\0" + xlsx(zipfile.ZIP_STORED))
write("xlsx_deflated", b"\0" + xlsx(zipfile.ZIP_DEFLATED))
write("parts", b"\1" + b"\0".join(text.encode("utf-8") for _, text in PARTS))
write("parts_no_styles", b"\1" + b"\0".join(text.encode("utf-8") for _, text in PARTS[:3]))
