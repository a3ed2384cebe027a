#!/usr/bin/env python3
"""kvsolvarin-preise on workbooks made by programs this project did not write (openpyxl and
LibreOffice, .xlsx and .ods), read back by the same programs (and OpenDocument's content by
Python's own XML parser): every new price and rate as expected, dependent
formulas recalculated by LibreOffice, every unchanged ZIP entry byte for byte as it was, the
workbook's other features still there; Shopware- and WooCommerce-like sheets with net and gross
pairs, several prices and rate names; --pruefen, --fehler and --blatt; formula prices, old,
strict and encrypted workbooks refused or named.  Exits 77 (skipped) where openpyxl or soffice is missing.

    workbooks.py KVSOLVARIN_PREISE [--no-memory-check]
"""
import csv
import datetime
import hashlib
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib
from decimal import Decimal

try:
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.worksheet.datavalidation import DataValidation
except ImportError:
    print("openpyxl fehlt: übersprungen")
    sys.exit(77)
SOFFICE = shutil.which("soffice")
if not SOFFICE:
    print("soffice fehlt: übersprungen")
    sys.exit(77)

binary = sys.argv[1]
# Under the sanitizers the shadow memory makes the resident size meaningless.
check_memory = "--no-memory-check" not in sys.argv
work = tempfile.mkdtemp(prefix="kv-workbooks-")
failures = []
checks = 0


def check(ok, message):
    global checks
    checks += 1
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(*args):
    return subprocess.run([binary, *args], cwd=work, capture_output=True, timeout=120)


def soffice(*args):
    # A fresh profile of its own, so that no setting of this machine's user decides.
    subprocess.run([SOFFICE, f"-env:UserInstallation=file://{work}/profile", "--headless", *args],
                   cwd=work, capture_output=True, timeout=300, check=True)


def libreoffice_sheets(name):
    """Every sheet of a workbook as LibreOffice computes it on opening: {sheet: rows of cells}."""
    out = os.path.join(work, "csv-" + name)
    os.makedirs(out, exist_ok=True)
    # Semicolons, quotes, UTF-8, the stored values rather than the shown ones, every sheet.
    soffice("--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,-1",
            "--outdir", out, name)
    stem = os.path.splitext(name)[0] + "-"
    sheets = {}
    for f in os.listdir(out):
        with open(os.path.join(out, f), encoding="utf-8", newline="") as fh:
            sheets[f[len(stem):-4]] = list(csv.reader(fh, delimiter=";"))
    return sheets


def raw_entries(path):
    """Each ZIP entry's name and its stored (compressed) bytes, in the archive's order."""
    entries = []
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        for info in z.infolist():
            f.seek(info.header_offset)
            header = f.read(30)
            name_length, extra_length = struct.unpack("<HH", header[26:30])
            f.seek(info.header_offset + 30 + name_length + extra_length)
            entries.append((info.filename, info.compress_type, f.read(info.compress_size)))
    return entries


def deflated_fast(path, name, label):
    """The rewritten entry `name` deflated at a fast level: marked so in its flags (bits 1-2 are
    2 for levels 1 and 2), and larger than zlib's best compression of the same bytes."""
    with zipfile.ZipFile(os.path.join(work, path)) as z:
        info = z.getinfo(name)
        best = zlib.compressobj(9, zlib.DEFLATED, -15)
        best_size = len(best.compress(z.read(name)) + best.flush())
    check(info.compress_type == zipfile.ZIP_DEFLATED and (info.flag_bits >> 1) & 3 == 2 and info.compress_size > best_size,
          f"{label}: {name} not deflated fast: method {info.compress_type}, flags {info.flag_bits:#x}, "
          f"{info.compress_size} bytes, at best {best_size}")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def number(text):
    return Decimal(str(text)) if text not in (None, "") else None


# The list as a shop keeps it: numeric prices with a currency format, one price as text, one as a
# formula, one blank, a rate as a fraction with a percent format; formulas on this and another
# sheet that use the prices, and what a workbook carries besides.
def openpyxl_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Preise"
    ws.append(["Nr", "Artikel", "Preis", "MwSt", "Doppelt"])
    ws.append([1, "Kaffee", 9.99, 19, "=C2*2"])
    ws.append([2, "Tee", "4,99 €", 7, None])
    ws.append([3, "Milch", "=1+1", 19, None])
    ws.append([4, "Zucker", None, 19, None])
    ws.append([5, "Salz", 2.38, 0.19, None])
    ws.append([6, "Pfeffer", "EUR 3.57", "19 %", None])
    for row in range(2, 8):
        ws.cell(row, 3).number_format = "#,##0.00 €"
    ws["D6"].number_format = "0%"
    ws.freeze_panes = "A2"
    ws.column_dimensions["C"].width = 18
    ws["B2"].comment = Comment("Bohnen, ganz", "Einkauf")
    validation = DataValidation(type="list", formula1='"19,7,16,5"')
    validation.add("D2:D20")
    ws.add_data_validation(validation)
    totals = wb.create_sheet("Summen")
    totals["A1"] = "Zehn Kaffee"
    totals["B1"] = "=Preise!C2*10"
    totals["A3"] = "Zusammengefasst"
    totals.merge_cells("A3:B3")
    wb.save(path)
    # As Excel saves it: each formula's result cached, no request to recalculate on opening.
    # Rows with the spans Excel writes.
    cached = {"xl/worksheets/sheet1.xml": [(b"<f>C2*2</f><v></v>", b"<f>C2*2</f><v>19.98</v>"),
                                           (b"<f>1+1</f><v></v>", b"<f>1+1</f><v>2</v>"),
                                           (b'<row r="1">', b'<row r="1" spans="1:5">'),
                                           (b'<row r="2">', b'<row r="2" spans="1:5">'),
                                           (b'<row r="4">', b'<row r="4" spans="1:5">')],
              "xl/worksheets/sheet2.xml": [(b"<f>Preise!C2*10</f><v></v>", b"<f>Preise!C2*10</f><v>99.9</v>")],
              "xl/workbook.xml": [(b' fullCalcOnLoad="1"', b"")]}
    with zipfile.ZipFile(path) as z:
        entries = [(info, z.read(info)) for info in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            for old, new in cached.get(info.filename, []):
                assert old in data, (info.filename, old)
                data = data.replace(old, new)
            z.writestr(info, data)


def recalculation_asked(path, label):
    workbook = zipfile.ZipFile(path).read("xl/workbook.xml").decode()
    check('fullCalcOnLoad="1"' in workbook, f"{label}: no recalculation asked for: {workbook}")


def features_kept(path, label):
    wb = openpyxl.load_workbook(path)
    ws = wb["Preise"]
    check(ws.freeze_panes == "A2", f"{label}: frozen panes {ws.freeze_panes}")
    check(ws.column_dimensions["C"].width == 18, f"{label}: column width {ws.column_dimensions['C'].width}")
    check(ws["B2"].comment is not None and ws["B2"].comment.text.startswith("Bohnen, ganz"), f"{label}: comment lost")
    check([str(v.sqref) for v in ws.data_validations.dataValidation] == ["D2:D20"], f"{label}: validation lost")
    check(ws["C2"].number_format == "#,##0.00 €", f"{label}: price format {ws['C2'].number_format}")
    check(ws["E2"].value == "=C2*2" and ws["C4"].value == "=1+1", f"{label}: formulas {ws['E2'].value} {ws['C4'].value}")
    check([str(r) for r in wb["Summen"].merged_cells.ranges] == ["A3:B3"], f"{label}: merged cells lost")
    recalculation_asked(path, label)
    return ws


def untouched_entries_kept(original, converted, changed, label):
    before = raw_entries(os.path.join(work, original))
    after = raw_entries(os.path.join(work, converted))
    check([e[0] for e in before] == [e[0] for e in after], f"{label}: entries or their order changed")
    for (name, kind, data), (_, kind_after, data_after) in zip(before, after):
        if name not in changed:
            check((kind, data) == (kind_after, data_after), f"{label}: {name} changed")


# A workbook of a million rows, written directly: the memory must not grow with the sheet, and a
# signal in the middle leaves no file behind.  First, before LibreOffice's children count too.
def big_workbook(path, rows):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   '<sheet name="Liste" sheetId="1" r:id="rId1"/></sheets><extLst><ext uri="{kv}"/></extLst></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '</Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w") as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                    b'<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Preis</t></is></c></row>')
            block = []
            for n in range(2, rows + 2):
                block.append(b'<row r="%d"><c r="A%d"><v>9.99</v></c></row>' % (n, n))
                if len(block) == 10000:
                    f.write(b"".join(block))
                    block = []
            f.write(b"".join(block) + b"</sheetData></worksheet>")


big_workbook(os.path.join(work, "gross.xlsx"), 1_000_000)
r = run("--spalte", "Preis", "gross.xlsx", "gross-neu.xlsx")
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"peak resident size for a million rows: {peak_mib:.1f} MiB")
check(r.returncode == 0 and b"1000000 Zeilen umgerechnet" in r.stderr, f"a million rows: {r.returncode} {r.stderr[-300:]}")
if check_memory:
    check(peak_mib < 64, f"a million rows took {peak_mib:.1f} MiB")
# No <calcPr> yet: it goes where the schema's order puts it, before <extLst>.
workbook_xml = zipfile.ZipFile(os.path.join(work, "gross-neu.xlsx")).read("xl/workbook.xml").decode()
check('</sheets><calcPr fullCalcOnLoad="1"/><extLst>' in workbook_xml, f"a million rows: workbook {workbook_xml}")
os.remove(os.path.join(work, "gross-neu.xlsx"))


def unnamed_file(pid):
    """Whether process `pid` holds a file without a name in the work folder."""
    fds = f"/proc/{pid}/fd"
    try:
        return any(os.readlink(os.path.join(fds, fd)).startswith(os.path.realpath(work) + "/#") for fd in os.listdir(fds))
    except OSError:
        return False


# The output is written to a file without a name until it is complete: SIGKILL leaves nothing either.
for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
    before = sorted(os.listdir(work))
    p = subprocess.Popen([binary, "--spalte", "Preis", "gross.xlsx", "gross-neu.xlsx"], cwd=work,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The signal once the output is being written: when its file has appeared.
    deadline = time.monotonic() + 60
    while p.poll() is None and time.monotonic() < deadline and not unnamed_file(p.pid):
        time.sleep(0.01)
    p.send_signal(signal_number)
    p.wait(timeout=120)
    check(p.returncode == -signal_number, f"signal {signal_number}: exit {p.returncode} (ended before the signal?)")
    check(sorted(os.listdir(work)) == before, f"signal {signal_number}: left {set(os.listdir(work)) - set(before)}")
os.remove(os.path.join(work, "gross.xlsx"))

# Hand-computed conversions 19 % -> 16 % and 7 % -> 5 %, the net kept:
#   9,99 at 19 %: net 999/1.19 = 839.5 -> 8,39 (839.49...), VAT 16 % 1,34, gross 9,73, -0,26
#   4,99 at 7 %:  net 499/1.07 = 466.36 -> 4,66, VAT 5 % 0,233 -> 0,23, gross 4,89, -0,10
#   2,38 at 19 %: net 238/1.19 = 200 -> 2,00, VAT 0,32, gross 2,32, -0,06
#   3.57 at 19 %: net 357/1.19 = 300 -> 3.00, VAT 0.48, gross 3.48, -0.09
RATES = ["--satzspalte", "MwSt", "--saetze", "19/16;7/5"]
openpyxl_workbook(os.path.join(work, "liste.xlsx"))
original_digest = digest(os.path.join(work, "liste.xlsx"))

# Five columns added after the last used one (E), the price cells left as they were.
r = run("--spalte", "Preis", *RATES, "liste.xlsx", "neu.xlsx")
err = r.stderr.decode()
check(r.returncode == 1, f"added: exit {r.returncode} {err}")
check("Zeile 4: Betrag nicht lesbar (Zelle C4 enthält eine Formel)" in err, f"added: formula price not named: {err}")
check("4 Zeilen umgerechnet, 1 übersprungen (1 Preis leer), 1 fehlerhaft" in err, f"added: summary {err}")
check(digest(os.path.join(work, "liste.xlsx")) == original_digest, "added: the input was changed")
ws = features_kept(os.path.join(work, "neu.xlsx"), "added")
check([ws.cell(1, c).value for c in range(6, 11)] == ["Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"],
      f"added: headings {[ws.cell(1, c).value for c in range(6, 11)]}")
want = {2: ["16", "8.39", "1.34", "9.73", "-0.26"], 3: ["5", "4.66", "0.23", "4.89", "-0.10"],
        6: ["16", "2.00", "0.32", "2.32", "-0.06"], 7: ["16", "3.00", "0.48", "3.48", "-0.09"], 4: [None] * 5,
        5: [None] * 5}
for row, cells in want.items():
    got = [number(ws.cell(row, c).value) for c in range(6, 11)]
    check(got == [number(c) for c in cells], f"added: openpyxl row {row}: {got}")
check(ws["C2"].value == 9.99 and ws["C3"].value == "4,99 €", "added: a price cell changed")
check(ws["G2"].number_format == "#,##0.00 €" and ws["J6"].number_format == "#,##0.00 €",
      f"added: new cells' format {ws['G2'].number_format}")
check(ws.max_column == 10, f"added: dimension {ws.dimensions}")
# The new columns as wide as the price column, so that "9,73 €" shows and not "####".
new_width = ws.column_dimensions["F"]
check((new_width.min, new_width.max, new_width.width) == (6, 10, 18), f"added: new columns' width {new_width.min}-{new_width.max} {new_width.width}")
sheet_xml = zipfile.ZipFile(os.path.join(work, "neu.xlsx")).read("xl/worksheets/sheet1.xml").decode()
# The spans reach the new cells in the rows that got them; the failed row 4 got none.
for row_tag in ('<row r="1" spans="1:10">', '<row r="2" spans="1:10">', '<row r="4" spans="1:5">', '<dimension ref="A1:J7"/>'):
    check(row_tag in sheet_xml, f"added: {row_tag} missing")
untouched_entries_kept("liste.xlsx", "neu.xlsx", {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/workbook.xml"}, "added")
deflated_fast("neu.xlsx", "xl/worksheets/sheet1.xml", "added")
sheets = libreoffice_sheets("neu.xlsx")
check([row[5:10] for row in sheets["Preise"][1:3]] == [["16", "8.39", "1.34", "9.73", "-0.26"], ["5", "4.66", "0.23", "4.89", "-0.1"]],
      f"added: LibreOffice reads {sheets['Preise'][1:3]}")
check(sheets["Summen"][0][1] == "99.9", f"added: Summen!B1 is {sheets['Summen'][0]}")

# The output file as a CSV list's is written.  Refused, leaving every file as it was: a target
# read-only for its owner (which stops root too), the input itself and by a second name, and
# under a file-size limit (ulimit -f) with a German message.
targets = os.path.join(work, "ziele")
os.mkdir(targets)
with open(os.path.join(targets, "nurlesen.xlsx"), "wb") as f:
    f.write(b"alt")
os.chmod(os.path.join(targets, "nurlesen.xlsx"), 0o444)
os.link(os.path.join(work, "liste.xlsx"), os.path.join(targets, "zweitname.xlsx"))
# A large entry the sheet's conversion does not touch: the limit is reached writing the workbook.
with zipfile.ZipFile(os.path.join(work, "liste.xlsx")) as z:
    entries = [(info, z.read(info)) for info in z.infolist()]
with zipfile.ZipFile(os.path.join(targets, "mit-bild.xlsx"), "w") as z:
    for info, data in entries:
        z.writestr(info, data)
    z.writestr("xl/media/bild.bin", os.urandom(300_000))
WRITE_REFUSED = [
    (["ziele/mit-bild.xlsx", "ziele/nurlesen.xlsx"], None, "Die Ausgabedatei „ziele/nurlesen.xlsx“ ist schreibgeschützt"),
    (["liste.xlsx", "liste.xlsx"], None, "ist dieselbe Datei wie die Eingabe"),
    (["liste.xlsx", "ziele/zweitname.xlsx"], None, "ist dieselbe Datei wie die Eingabe"),
    (["ziele/mit-bild.xlsx", "ziele/gross.xlsx"], 65536, "Schreiben in „ziele/gross.xlsx“ nicht möglich: die Datei wird zu groß"),
]
kept = {name: digest(os.path.join(targets, name)) for name in os.listdir(targets)}
before = sorted(os.listdir(targets))
for args, size_limit, message in WRITE_REFUSED:
    limit = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size_limit, size_limit))) if size_limit else None
    r = subprocess.run([binary, "--ersetzen", "--spalte", "Preis", *RATES, *args], cwd=work, capture_output=True,
                       timeout=120, preexec_fn=limit)
    err = r.stderr.decode()
    check(r.returncode == 2 and message in err, f"{args}: exit {r.returncode} {err}")
    check(sorted(os.listdir(targets)) == before, f"{args}: left {set(os.listdir(targets)) - set(before)}")
check({name: digest(os.path.join(targets, name)) for name in os.listdir(targets)} == kept, "a refused target was changed")
check(digest(os.path.join(work, "liste.xlsx")) == original_digest, "a refused target: the input was changed")
# Replaced: a file keeps its permissions, a symbolic link stays and the file it names is replaced.
shutil.copy(os.path.join(work, "liste.xlsx"), os.path.join(targets, "alt.xlsx"))
os.chmod(os.path.join(targets, "alt.xlsx"), 0o640)
shutil.copy(os.path.join(work, "liste.xlsx"), os.path.join(targets, "ziel.xlsx"))
os.symlink("ziel.xlsx", os.path.join(targets, "verweis.xlsx"))
for target, written in (("alt.xlsx", "alt.xlsx"), ("verweis.xlsx", "ziel.xlsx")):
    r = run("--ersetzen", "--spalte", "Preis", *RATES, "liste.xlsx", "ziele/" + target)
    ws = openpyxl.load_workbook(os.path.join(targets, written))["Preise"]
    check(r.returncode == 1 and ws["C2"].value == 9.73, f"into {target}: exit {r.returncode} C2 {ws['C2'].value} {r.stderr.decode()}")
check(os.stat(os.path.join(targets, "alt.xlsx")).st_mode & 0o7777 == 0o640,
      f"permissions not kept: {os.stat(os.path.join(targets, 'alt.xlsx')).st_mode & 0o7777:o}")
check(os.path.islink(os.path.join(targets, "verweis.xlsx")), "the symbolic link was replaced")
shutil.rmtree(targets)

# Without a heading the columns go by number, the rows skipped stay as they are.
r = run("--ohne-kopfzeile", "--kopfzeilen", "1", "--spalte", "3", "--satzspalte", "4", "--saetze", "19/16;7/5",
        "liste.xlsx", "ohne.xlsx")
check(r.returncode == 1, f"no heading: exit {r.returncode} {r.stderr.decode()}")
ws = openpyxl.load_workbook(os.path.join(work, "ohne.xlsx"))["Preise"]
check([ws.cell(1, c).value for c in range(1, 11)] == ["Nr", "Artikel", "Preis", "MwSt", "Doppelt"] + [None] * 5,
      f"no heading: first row {[ws.cell(1, c).value for c in range(1, 11)]}")
check([number(ws.cell(2, c).value) for c in range(6, 11)] == [number(c) for c in want[2]],
      f"no heading: row 2 {[ws.cell(2, c).value for c in range(6, 11)]}")

# The prices and rates replaced where they stand; the formulas on both sheets follow them.
r = run("--ersetzen", "--spalte", "Preis", *RATES, "liste.xlsx", "ersetzt.xlsx")
check(r.returncode == 1, f"replaced: exit {r.returncode} {r.stderr.decode()}")
ws = features_kept(os.path.join(work, "ersetzt.xlsx"), "replaced")
check((ws["C2"].value, ws["D2"].value) == (9.73, 16), f"replaced: row 2 {ws['C2'].value} {ws['D2'].value}")
# A text price stays text in its own form, as a CSV cell does: its decimal comma and its currency.
check((ws["C3"].value, ws["D3"].value) == ("4,89 €", 5), f"replaced: row 3 {ws['C3'].value} {ws['D3'].value}")
check((ws["C6"].value, ws["D6"].value, ws["D6"].number_format) == (2.32, 0.16, "0%"),
      f"replaced: row 6 {ws['C6'].value} {ws['D6'].value} {ws['D6'].number_format}")
# A text price in decimal points keeps them, and a rate as text keeps its form.
check((ws["C7"].value, ws["D7"].value) == ("EUR 3.48", "16 %"), f"replaced: row 7 {ws['C7'].value} {ws['D7'].value}")
check(ws.max_column == 5, f"replaced: dimension {ws.dimensions}")
sheets = libreoffice_sheets("ersetzt.xlsx")
check(sheets["Preise"][1][2:5] == ["9.73", "16", "19.46"], f"replaced: LibreOffice row 2 {sheets['Preise'][1]}")
check(sheets["Summen"][0][1] == "97.3", f"replaced: Summen!B1 is {sheets['Summen'][0]} after recalculation")
untouched_entries_kept("liste.xlsx", "ersetzt.xlsx", {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/workbook.xml"}, "replaced")


def piped(source, rates, written):
    """Standard input and output as pipes give and take them ("-" for both): the same bytes as
    from file to file; a device that cannot seek takes them too."""
    with open(os.path.join(work, source), "rb") as f:
        data = f.read()
    r = subprocess.run([binary, "--ersetzen", "--spalte", "Preis", *rates, "-", "-"], cwd=work, input=data,
                       capture_output=True, timeout=120)
    check(r.returncode == 1 and r.stdout == open(os.path.join(work, written), "rb").read(),
          f"{source} through a pipe: exit {r.returncode}, {len(r.stdout)} bytes, {r.stderr.decode()}")
    r = subprocess.run([binary, "--ersetzen", "--spalte", "Preis", *rates, source, "/dev/null"], cwd=work,
                       capture_output=True, timeout=120)
    check(r.returncode == 1, f"{source} into /dev/null: exit {r.returncode} {r.stderr.decode()}")


piped("liste.xlsx", RATES, "ersetzt.xlsx")

# A macro workbook: the same list with a VBA project, which must come through byte for byte.
VBA = bytes(range(256)) * 64
with zipfile.ZipFile(os.path.join(work, "liste.xlsx")) as z:
    entries = [(info, z.read(info)) for info in z.infolist()]
with zipfile.ZipFile(os.path.join(work, "makro.xlsm"), "w", zipfile.ZIP_DEFLATED) as z:
    for info, data in entries:
        if info.filename == "[Content_Types].xml":
            data = data.replace(b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                                b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
            data = data.replace(b"</Types>", b'<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/></Types>')
        elif info.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>", b'<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/'
                                b'relationships/vbaProject" Target="vbaProject.bin"/></Relationships>')
        z.writestr(info, data)
    z.writestr("xl/vbaProject.bin", VBA)
check(b"macroEnabled.main+xml" in zipfile.ZipFile(os.path.join(work, "makro.xlsm")).read("[Content_Types].xml"),
      "the macro workbook's content type was not made")
r = run("--ersetzen", "--spalte", "Preis", *RATES, "makro.xlsm", "makro-neu.xlsm")
check(r.returncode == 1 and "4 Zeilen umgerechnet" in r.stderr.decode(), f"macros: exit {r.returncode} {r.stderr.decode()}")
untouched_entries_kept("makro.xlsm", "makro-neu.xlsm", {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/workbook.xml"}, "macros")
check(zipfile.ZipFile(os.path.join(work, "makro-neu.xlsm")).read("xl/vbaProject.bin") == VBA, "macros: the VBA project changed")
ws = openpyxl.load_workbook(os.path.join(work, "makro-neu.xlsm"), keep_vba=True)["Preise"]
check((ws["C2"].value, ws["D2"].value) == (9.73, 16), f"macros: row 2 {ws['C2'].value} {ws['D2'].value}")
sheets = libreoffice_sheets("makro-neu.xlsm")
check(sheets["Preise"][1][2:5] == ["9.73", "16", "19.46"], f"macros: LibreOffice row 2 {sheets['Preise'][1]}")

# A workbook LibreOffice itself wrote: shared strings, its own styles, a formula on the prices.
with open(os.path.join(work, "lo.csv"), "w", encoding="utf-8") as f:
    f.write("Artikel;Preis;Zweimal\nKaffee;9,99;=B2*2\nTee;1.234,56;=B3*2\n")
# Semicolons, UTF-8, German numbers (language 1031).
soffice("--infilter=CSV:59,34,76,1,,1031", "--convert-to", "xlsx", "lo.csv")
check("xl/sharedStrings.xml" in zipfile.ZipFile(os.path.join(work, "lo.xlsx")).namelist(), "LibreOffice wrote no shared strings")
r = run("--ersetzen", "--spalte", "Preis", "lo.xlsx", "lo-neu.xlsx")
check(r.returncode == 0, f"LibreOffice's workbook: exit {r.returncode} {r.stderr.decode()}")
# 1.234,56 at 19 %: net 123456/1.19 = 103744.5 -> 1037,45, VAT 165,99, gross 1203,44.
sheets = libreoffice_sheets("lo-neu.xlsx")
rows = next(iter(sheets.values()))
check([row[1:3] for row in rows[1:]] == [["9.73", "19.46"], ["1203.44", "2406.88"]], f"LibreOffice's workbook reads {rows}")

# OpenDocument, as LibreOffice writes it from a workbook: a currency format, a comment, a price
# cell repeated over two equal neighbours (C2 and D2), a percentage rate, a merged cell before
# the price, each row ending in an empty cell repeated to the sheet's last column, a formula on
# this sheet and one on another using the price.
def ods_source_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Preise"
    ws.append(["Nr", "Artikel", "Preis", "Listenpreis", "MwSt", "Doppelt"])
    ws.append([1, "Kaffee", 9.99, 9.99, 19, "=C2*2"])
    ws.append([2, "Tee", "4,99 €", None, 7, None])
    ws.append([3, "Milch", "=1+1", None, 19, None])
    ws.append([4, "Zucker", None, None, 19, None])
    ws.append([5, "Salz", 2.38, None, 0.19, None])
    ws.append([6, "Pfeffer", "EUR 3.57", None, "19 %", None])
    ws.append([None, "Mehl", 2.38, None, 19, None])
    ws.append([None, "Mehl", 2.38, None, 19, None])
    ws.append(["Sonderposten", None, 5.95, None, 19, None])
    ws.merge_cells("A10:B10")
    for row in range(2, 11):
        ws.cell(row, 3).number_format = "#,##0.00 [$€-407]"
    ws["D2"].number_format = "#,##0.00 [$€-407]"
    ws["E6"].number_format = "0%"
    ws["B2"].comment = Comment("Bohnen, ganz", "Einkauf")
    totals = wb.create_sheet("Summen")
    totals["A1"] = "Zehn Kaffee"
    totals["B1"] = "=Preise!C2*10"
    totals["A3"] = "Zusammengefasst"
    totals.merge_cells("A3:B3")
    wb.save(path)


def ods_cells(path):
    """Every sheet of an OpenDocument spreadsheet as Python's XML parser reads content.xml:
    {sheet: {(row, column): (value type, stored value or text)}}, repeats counted, and the widest
    row's columns."""
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
          "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
    t, o = "{%s}" % ns["table"], "{%s}" % ns["office"]
    root = ElementTree.fromstring(zipfile.ZipFile(path).read("content.xml"))
    sheets, widest = {}, 0
    for table in root.iter(t + "table"):
        cells, row_number = {}, 0
        for row in table.iter(t + "table-row"):
            rows = int(row.get(t + "number-rows-repeated", "1"))
            column = 0
            for cell in row:
                if cell.tag not in (t + "table-cell", t + "covered-table-cell"):
                    continue
                columns = int(cell.get(t + "number-columns-repeated", "1"))
                kind = cell.get(o + "value-type")
                text = "\n".join("".join(p.itertext()) for p in cell.findall("text:p", ns))
                value = cell.get(o + "value") if kind in ("float", "currency", "percentage") else text
                if kind or text or cell.get(t + "formula"):
                    for r in range(row_number + 1, row_number + 1 + min(rows, 100)):
                        for c in range(column + 1, column + 1 + columns):
                            cells[(r, c)] = (kind, value, cell.get(t + "formula"))
                column += columns
            widest = max(widest, column)
            row_number += rows
        sheets[table.get(t + "name")] = cells
    return sheets, widest


def mimetype_first_and_stored(path, label):
    with open(os.path.join(work, path), "rb") as f:
        head = f.read(30 + 8 + 46)
    # The signature OpenDocument asks for: "mimetype", uncompressed and without extra field, first.
    name_length, extra_length = struct.unpack("<HH", head[26:30])
    check(head[8:10] == b"\0\0" and (name_length, extra_length) == (8, 0) and head[30:] == b"mimetypeapplication/vnd.oasis.opendocument.spreadsheet",
          f"{label}: mimetype not first and stored: {head!r}")


ods_source_workbook(os.path.join(work, "ods-quelle.xlsx"))
soffice("--convert-to", "ods", "ods-quelle.xlsx")
# Two equal rows LibreOffice wrote apart, made into one repeated row as it writes them where it
# finds them in its own documents.
with zipfile.ZipFile(os.path.join(work, "ods-quelle.ods")) as z:
    entries = [(info, z.read(info)) for info in z.infolist()]
with zipfile.ZipFile(os.path.join(work, "preise.ods"), "w") as z:
    for info, data in entries:
        if info.filename == "content.xml":
            start = data.index(b'<table:table-row table:style-name="ro1"><table:table-cell/><table:table-cell office:value-type="string" calcext:value-type="string"><text:p>Mehl')
            end = data.index(b"</table:table-row>", start) + len(b"</table:table-row>")
            mehl = data[start:end]
            assert data[end:end + len(mehl)] == mehl, "LibreOffice wrote the two rows of Mehl unlike each other"
            data = data[:start] + mehl.replace(b'style-name="ro1"', b'style-name="ro1" table:number-rows-repeated="2"', 1) + data[end + len(mehl):]
        z.writestr(info, data)
content = zipfile.ZipFile(os.path.join(work, "preise.ods")).read("content.xml").decode()
for feature in (r'table:number-columns-repeated="2" table:style-name="ce\d+" office:value-type="currency"', "<table:covered-table-cell/>",
                'table:number-columns-repeated="16378"/>', "<office:annotation", 'office:value-type="percentage"'):
    check(re.search(feature, content), f"LibreOffice's .ods lacks what it is to test: {feature}")
ODS_ORIGINAL = {(r, c): v for (r, c), v in ods_cells(os.path.join(work, "preise.ods"))[0]["Preise"].items()}
ODS_RATES = ["--satzspalte", "MwSt", "--saetze", "19/16,7/5"]

# Five columns added after the last used one (F), in each row where it stood.
r = run("--spalte", "Preis", *ODS_RATES, "preise.ods", "preise-neu.ods")
err = r.stderr.decode()
check(r.returncode == 1, f"ods added: exit {r.returncode} {err}")
check("Zeile 4: Betrag nicht lesbar (Zelle C4 enthält eine Formel)" in err, f"ods added: formula price not named: {err}")
check("7 Zeilen umgerechnet, 1 übersprungen (1 Preis leer), 1 fehlerhaft" in err, f"ods added: summary {err}")
mimetype_first_and_stored("preise-neu.ods", "ods added")
deflated_fast("preise-neu.ods", "content.xml", "ods added")
untouched_entries_kept("preise.ods", "preise-neu.ods", {"content.xml"}, "ods added")
# Hand-computed as above; 5,95 at 19 %: net 500 -> 5,00, VAT 0,80, gross 5,80, -0,15.
ODS_ADDED = {2: ["16", "8.39", "1.34", "9.73", "-0.26"], 3: ["5", "4.66", "0.23", "4.89", "-0.1"],
             6: ["16", "2", "0.32", "2.32", "-0.06"], 7: ["16", "3", "0.48", "3.48", "-0.09"],
             8: ["16", "2", "0.32", "2.32", "-0.06"], 9: ["16", "2", "0.32", "2.32", "-0.06"],
             10: ["16", "5", "0.8", "5.8", "-0.15"], 4: [""] * 5, 5: [""] * 5}
sheets = libreoffice_sheets("preise-neu.ods")
check(sheets["Preise"][0][6:11] == ["Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"], f"ods added: headings {sheets['Preise'][0]}")
for row, cells in ODS_ADDED.items():
    check(sheets["Preise"][row - 1][6:11] == cells, f"ods added: LibreOffice row {row}: {sheets['Preise'][row - 1]}")
check(sheets["Preise"][1][:6] == ["1", "Kaffee", "9.99", "9.99", "19", "19.98"], f"ods added: row 2 {sheets['Preise'][1]}")
check(sheets["Summen"][0][1] == "99.9", f"ods added: Summen!B1 is {sheets['Summen'][0]}")
cells, widest = ods_cells(os.path.join(work, "preise-neu.ods"))
check(widest <= 16384, f"ods added: a row of {widest} columns")
changed = {k: (v, cells["Preise"].get(k)) for k, v in ODS_ORIGINAL.items() if cells["Preise"].get(k) != v and not v[2]}
check(not changed, f"ods added: cells before the new ones changed: {changed}")
for row, values in ODS_ADDED.items():
    got = [cells["Preise"].get((row, c), (None, ""))[1] for c in range(7, 12)]
    check([number(v) for v in got] == [number(v) for v in values], f"ods added: content.xml row {row}: {got}")
check(cells["Preise"][(2, 8)][0] == "currency" and cells["Preise"][(2, 8)][1] == "8.39", f"ods added: G2 {cells['Preise'][(2, 8)]}")
check("8.39 €" in zipfile.ZipFile(os.path.join(work, "preise-neu.ods")).read("content.xml").decode(), "ods added: 8,39 not shown as the price is")

# Replaced where they stand: C2 split from its equal neighbour D2, the formulas follow.
r = run("--ersetzen", "--spalte", "Preis", *ODS_RATES, "preise.ods", "preise-ersetzt.ods")
check(r.returncode == 1, f"ods replaced: exit {r.returncode} {r.stderr.decode()}")
mimetype_first_and_stored("preise-ersetzt.ods", "ods replaced")
untouched_entries_kept("preise.ods", "preise-ersetzt.ods", {"content.xml"}, "ods replaced")
piped("preise.ods", ODS_RATES, "preise-ersetzt.ods")
sheets = libreoffice_sheets("preise-ersetzt.ods")
# LibreOffice shows a percentage with its sign even where it gives stored values.
# A text price keeps its form as in a workbook: "4,99 €" becomes "4,89 €", "EUR 3.57" "EUR 3.48".
want_replaced = {2: ["9.73", "9.99", "16", "19.46"], 3: ["4,89 €", "", "5", ""], 6: ["2.32", "", "16%", ""],
                 7: ["EUR 3.48", "", "16 %", ""], 8: ["2.32", "", "16", ""], 9: ["2.32", "", "16", ""], 10: ["5.8", "", "16", ""],
                 4: ["2", "", "19", ""]}
for row, values in want_replaced.items():
    check(sheets["Preise"][row - 1][2:6] == values, f"ods replaced: LibreOffice row {row}: {sheets['Preise'][row - 1]}")
check(sheets["Summen"][0][1] == "97.3", f"ods replaced: Summen!B1 is {sheets['Summen'][0]} after recalculation")
cells, widest = ods_cells(os.path.join(work, "preise-ersetzt.ods"))
check(cells["Preise"][(2, 3)][:2] == ("currency", "9.73") and cells["Preise"][(2, 4)][:2] == ("currency", "9.99"),
      f"ods replaced: C2 {cells['Preise'][(2, 3)]} D2 {cells['Preise'][(2, 4)]}")
check(cells["Preise"][(6, 5)][:2] == ("percentage", "0.16"), f"ods replaced: E6 {cells['Preise'][(6, 5)]}")
check(cells["Preise"][(3, 3)][:2] == ("string", "4,89 €"), f"ods replaced: C3 {cells['Preise'][(3, 3)]}")
# The formula on the other sheet keeps no stale result for a reader that does not compute.
check(cells["Summen"][(1, 2)][1] in ("", None), f"ods replaced: Summen!B1 cached {cells['Summen'][(1, 2)]}")
check(widest <= 16384, f"ods replaced: a row of {widest} columns")
replaced_xml = zipfile.ZipFile(os.path.join(work, "preise-ersetzt.ods")).read("content.xml").decode()
check("<text:p>9.73 €</text:p>" in replaced_xml and "<text:p>16%</text:p>" in replaced_xml and "Bohnen, ganz" in replaced_xml,
      "ods replaced: 9.73 € or 16% not shown, or the comment lost")

# A spreadsheet LibreOffice wrote from a CSV list, German numbers.
soffice("--infilter=CSV:59,34,76,1,,1031", "--convert-to", "ods", "lo.csv")
r = run("--ersetzen", "--spalte", "Preis", "lo.ods", "lo-neu.ods")
check(r.returncode == 0, f"LibreOffice's .ods: exit {r.returncode} {r.stderr.decode()}")
rows = next(iter(libreoffice_sheets("lo-neu.ods").values()))
check([row[1:3] for row in rows[1:]] == [["9.73", "19.46"], ["1203.44", "2406.88"]], f"LibreOffice's .ods reads {rows}")
# Its columns are defined only as far as they are used: the definitions grow to the new ones.
r = run("--spalte", "Preis", "lo.ods", "lo-dazu.ods")
check(r.returncode == 0, f"LibreOffice's .ods, added: exit {r.returncode} {r.stderr.decode()}")
rows = next(iter(libreoffice_sheets("lo-dazu.ods").values()))
check([row[3:8] for row in rows[1:]] == [["16", "8.39", "1.34", "9.73", "-0.26"], ["16", "1037.45", "165.99", "1203.44", "-31.12"]],
      f"LibreOffice's .ods, added, reads {rows}")
root = ElementTree.fromstring(zipfile.ZipFile(os.path.join(work, "lo-dazu.ods")).read("content.xml"))
T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
defined = sum(int(c.get(T + "number-columns-repeated", "1")) for c in root.iter(T + "table-column"))
check(defined == 8, f"LibreOffice's .ods, added: {defined} columns defined")

# Two equal rows stored as one, of which the first is skipped and the second converted: refused,
# as no single row can be written for both.
with zipfile.ZipFile(os.path.join(work, "wiederholt.ods"), "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml",
               '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
               '<office:body><office:spreadsheet><table:table table:name="Liste"><table:table-row table:number-rows-repeated="2">'
               '<table:table-cell office:value-type="float" office:value="9.99"><text:p>9,99</text:p></table:table-cell>'
               '</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>', zipfile.ZIP_DEFLATED)
before = sorted(os.listdir(work))
r = run("--ohne-kopfzeile", "--kopfzeilen", "1", "--spalte", "1", "wiederholt.ods", "wiederholt-neu.ods")
check(r.returncode == 2 and "Die Zeilen 1 bis 2 des Blatts „Liste“ sind gleich und als eine Zeile gespeichert" in r.stderr.decode(),
      f"repeated row, half skipped: exit {r.returncode} {r.stderr.decode()}")
check(sorted(os.listdir(work)) == before, f"repeated row, half skipped: left {set(os.listdir(work)) - set(before)}")
# Without the row skipped, both are converted alike.
r = run("--ohne-kopfzeile", "--spalte", "1", "wiederholt.ods", "wiederholt-neu.ods")
check(r.returncode == 0 and "2 Zeilen umgerechnet" in r.stderr.decode(), f"repeated row: exit {r.returncode} {r.stderr.decode()}")
check(ods_cells(os.path.join(work, "wiederholt-neu.ods"))[0]["Liste"].get((2, 2)) == ("float", "16", None),
      f"repeated row: {ods_cells(os.path.join(work, 'wiederholt-neu.ods'))[0]}")

# An OpenDocument spreadsheet saved with a password: its manifest names the encrypted entries.
with zipfile.ZipFile(os.path.join(work, "geheim.ods"), "w") as z, zipfile.ZipFile(os.path.join(work, "preise.ods")) as source:
    for info in source.infolist():
        data = source.read(info)
        if info.filename == "META-INF/manifest.xml":
            data = data.replace(b'manifest:full-path="content.xml" manifest:media-type="text/xml"/>',
                                b'manifest:full-path="content.xml" manifest:media-type="text/xml"><manifest:encryption-data '
                                b'manifest:checksum-type="SHA1/1K" manifest:checksum="x"/></manifest:file-entry>')
            assert b"encryption-data" in data, data
        z.writestr(info, data)

# No row with a rate a pair starts from: nothing written.
r = run("--spalte", "Preis", "--satzspalte", "MwSt", "--saetze", "16/19", "liste.xlsx", "nichts.xlsx")
check(r.returncode == 1 and "Nichts umgerechnet, nichts geschrieben" in r.stderr.decode(), f"nothing: {r.returncode} {r.stderr.decode()}")
check(not os.path.exists(os.path.join(work, "nichts.xlsx")), "nothing converted, yet written")

# A Shopware-like export: net and gross price of one price kept together, the purchase price
# beside them not converted, the rate in tax_rate.  Hand-computed, 19 % -> 16 % and 7 % -> 5 %,
# the net kept:
#   8,39 / 9,99 at 19 %: 8,39 + 1,59 (1,5941) = 9,98, a cent from 9,99: the pair stands;
#                        VAT 16 % of 8,39 = 1,3424 -> 1,34, gross 9,73
#   4,66 / 4,99 at 7 %:  4,66 + 0,33 (0,3262) = 4,99; VAT 5 % 0,233 -> 0,23, gross 4,89
#   2,00 / 2,50 at 19 %: 2,00 + 0,38 = 2,38, not 2,50: failed
#   1,00 / 1,00 at 0 %:  no pair from 0 %: skipped
def shopware_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Produkte"
    ws.append(["product_number", "name", "tax_rate", "price_net", "price_gross", "purchase_prices_net", "stock"])
    ws.append(["SW1", "Kaffee", 19, 8.39, 9.99, 5.123, 10])
    ws.append(["SW2", "Tee", 7, 4.66, 4.99, 2.5, 3])
    ws.append(["SW3", "Milch", 19, 2.0, 2.5, 1.1, 0])
    ws.append(["SW4", "Salz", 0, 1.0, 1.0, 0.4, 7])
    wb.save(path)


def cell_xml(path, reference):
    """The bytes of one cell's element in the first sheet's XML."""
    xml = zipfile.ZipFile(os.path.join(work, path)).read("xl/worksheets/sheet1.xml").decode()
    match = re.search(r'<c r="%s"[ >].*?(</c>|/>)' % reference, xml)
    return match.group(0) if match else None


def summary_of(stderr):
    """The summary lines a run prints, without the lines that say what it wrote."""
    return [l for l in stderr.decode().splitlines() if "umgerechnet," in l or "billiger" in l or "Achtung" in l]


SHOPWARE = ["--netto-spalte", "price_net", "--brutto-spalte", "price_gross", "--satzspalte", "tax_rate",
            "--saetze", "19/16,7/5"]
shopware_workbook(os.path.join(work, "shopware.xlsx"))
r = run("--ersetzen", *SHOPWARE, "shopware.xlsx", "shopware-neu.xlsx")
err = r.stderr.decode()
check(r.returncode == 1, f"Shopware: exit {r.returncode} {err}")
check("2 Zeilen umgerechnet, 1 übersprungen" in err and "1 fehlerhaft" in err, f"Shopware: summary {err}")
check("Zeile 4: " in err and "zum Netto gehört bei 19 % der Bruttopreis 2,38" in err, f"Shopware: row 4 not named {err}")
ws = openpyxl.load_workbook(os.path.join(work, "shopware-neu.xlsx"))["Produkte"]
got = [[ws.cell(row, c).value for c in (3, 4, 5)] for row in range(2, 6)]
check(got == [[16, 8.39, 9.73], [5, 4.66, 4.89], [19, 2, 2.5], [0, 1, 1]], f"Shopware: replaced {got}")
for row in range(1, 6):
    check(cell_xml("shopware.xlsx", f"F{row}") == cell_xml("shopware-neu.xlsx", f"F{row}") is not None,
          f"Shopware: purchase price F{row} changed: {cell_xml('shopware-neu.xlsx', f'F{row}')}")
sheets = libreoffice_sheets("shopware-neu.xlsx")
check([row[2:6] for row in sheets["Produkte"][1:3]] == [["16", "8.39", "9.73", "5.123"], ["5", "4.66", "4.89", "2.5"]],
      f"Shopware: LibreOffice reads {sheets['Produkte'][1:3]}")

# Checked only: the same figures as the run, and no file, not even a temporary one.
before = sorted(os.listdir(work))
p = run("--pruefen", "--ersetzen", *SHOPWARE, "shopware.xlsx", "shopware-geprueft.xlsx")
check(sorted(os.listdir(work)) == before, f"--pruefen left {set(os.listdir(work)) - set(before)}")
check(p.returncode == r.returncode and "Nur geprüft, nichts geschrieben" in p.stderr.decode(),
      f"--pruefen: exit {p.returncode} {p.stderr.decode()}")
check(summary_of(p.stderr) == summary_of(r.stderr) and any("billiger" in l for l in summary_of(r.stderr)),
      f"--pruefen says {summary_of(p.stderr)}, the run {summary_of(r.stderr)}")

# Added columns after the last used one (G): one per converted column, the new rate after them.
r = run(*SHOPWARE, "shopware.xlsx", "shopware-spalten.xlsx")
ws = openpyxl.load_workbook(os.path.join(work, "shopware-spalten.xlsx"))["Produkte"]
got = [[ws.cell(row, c).value for c in range(8, 11)] for row in range(1, 6)]
check(got == [["price_net neu", "price_gross neu", "Satz neu"], [8.39, 9.73, 16], [4.66, 4.89, 5], [None] * 3, [None] * 3],
      f"Shopware: added {got}")
check(ws.max_column == 10, f"Shopware: dimension {ws.dimensions}")

# Without a rate column the rows are taken at 19 %; tax_rate says otherwise in rows 3 and 5.
r = run("--spalte", "price_gross", "shopware.xlsx", "shopware-ohne-satz.xlsx")
err = r.stderr.decode()
check(r.returncode == 1 and "Die Spalte „tax_rate“ nennt wohl die Sätze der Zeilen" in err and
      "in 2 Zeilen (die erste: Zeile 3)" in err, f"unused rate column: exit {r.returncode} {err}")

# Refused: a workbook keeps every row.
before = sorted(os.listdir(work))
r = run("--nur-geaendert", *SHOPWARE, "shopware.xlsx", "shopware-geaendert.xlsx")
check(r.returncode == 2 and "Aus einer Arbeitsmappe werden keine Zeilen weggelassen" in r.stderr.decode(),
      f"--nur-geaendert: exit {r.returncode} {r.stderr.decode()}")
check(sorted(os.listdir(work)) == before, f"--nur-geaendert left {set(os.listdir(work)) - set(before)}")

# A WooCommerce-like export: a regular and a sale price, the rate as the tax class's name (the
# standard class an empty cell).  9,99 -> 9,73 as above; 7,99 at 19 %: net 6,71 (6,714),
# VAT 1,07 (1,0736), gross 7,78; "4,99" at 7 %: 4,89 as above, a text in its own form.
def woocommerce_workbook(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Woo"
    ws.append(["ID", "Name", "Tax class", "Regular price", "Sale price"])
    ws.append([11, "Kaffee", None, 9.99, 7.99])
    ws.append([12, "Tee", "reduced-rate", "4,99", None])
    ws.append([13, "Zucker", "zero-rate", 1.5, None])
    wb.save(path)


WOO = ["--spalte", "Regular price", "--spalte", "Sale price", "--satzspalte", "Tax class", "--satzname", "=19",
       "--satzname", "reduced-rate=7", "--saetze", "19/16,7/5"]
woocommerce_workbook(os.path.join(work, "woo.xlsx"))
r = run("--ersetzen", *WOO, "--fehler", "woo-fehler.csv", "woo.xlsx", "woo-neu.xlsx")
err = r.stderr.decode()
check(r.returncode == 1 and "2 Zeilen umgerechnet" in err and "„zero-rate“" in err, f"WooCommerce: exit {r.returncode} {err}")
ws = openpyxl.load_workbook(os.path.join(work, "woo-neu.xlsx"))["Woo"]
got = [[ws.cell(row, c).value for c in (3, 4, 5)] for row in range(2, 5)]
# A rate read through its name stays as written; an empty sale price stays empty.
check(got == [[None, 9.73, 7.78], ["reduced-rate", "4,89", None], ["zero-rate", 1.5, None]], f"WooCommerce: replaced {got}")
with open(os.path.join(work, "woo-fehler.csv"), "rb") as f:
    listed = f.read().decode("utf-8").splitlines()
check(listed[0] == "Zeile;Grund;ID;Name;Tax class;Regular price;Sale price" and len(listed) == 2 and
      listed[1].startswith("4;") and listed[1].endswith(";13;Zucker;zero-rate;1.5;"), f"--fehler lists {listed}")
r = run(*WOO, "woo.xlsx", "woo-spalten.xlsx")
ws = openpyxl.load_workbook(os.path.join(work, "woo-spalten.xlsx"))["Woo"]
got = [[ws.cell(row, c).value for c in range(6, 9)] for row in range(1, 5)]
check(got == [["Regular price neu", "Sale price neu", "Satz neu"], [9.73, 7.78, 16], [4.89, None, 5], [None] * 3],
      f"WooCommerce: added {got}")

# The sheet chosen by its tab's name or number; without --blatt the first with the column.
def two_sheets(path):
    wb = openpyxl.Workbook()
    wb.active.title = "Alt"
    wb.active.append(["Preis"])
    wb.active.append([1.19])
    new = wb.create_sheet("Neu 2027")
    new.append(["Artikel", "Preis"])
    new.append(["Kaffee", 9.99])
    wb.save(path)


two_sheets(os.path.join(work, "blaetter.xlsx"))
for chosen in ("Neu 2027", "2"):
    r = run("--ersetzen", "--blatt", chosen, "--spalte", "Preis", "blaetter.xlsx", "blaetter-neu.xlsx")
    wb = openpyxl.load_workbook(os.path.join(work, "blaetter-neu.xlsx"))
    check(r.returncode == 0 and wb["Neu 2027"]["B2"].value == 9.73 and wb["Alt"]["A2"].value == 1.19,
          f"--blatt {chosen}: exit {r.returncode} {r.stderr.decode()} {wb['Neu 2027']['B2'].value} {wb['Alt']['A2'].value}")
    os.remove(os.path.join(work, "blaetter-neu.xlsx"))
r = run("--ersetzen", "--spalte", "Preis", "blaetter.xlsx", "blaetter-neu.xlsx")
wb = openpyxl.load_workbook(os.path.join(work, "blaetter-neu.xlsx"))
# 1,19 at 19 %: net 1,00, gross at 16 % 1,16.
check(r.returncode == 0 and wb["Alt"]["A2"].value == 1.16 and wb["Neu 2027"]["B2"].value == 9.99,
      f"no --blatt: {r.returncode} {wb['Alt']['A2'].value} {wb['Neu 2027']['B2'].value}")
with open(os.path.join(work, "liste.csv"), "w", encoding="utf-8") as f:
    f.write("Preis\n9,99\n")
for args, message in [(["--blatt", "3", "blaetter.xlsx"], "Das Blatt „3“ gibt es in der Arbeitsmappe nicht; sie hat 2 Blätter: „Alt“, „Neu 2027“."),
                      (["--blatt", "Neu", "blaetter.xlsx"], "Das Blatt „Neu“ gibt es in der Arbeitsmappe nicht"),
                      (["--blatt", "Alt", "liste.csv"], "--blatt gibt es nur für Arbeitsmappen")]:
    before = sorted(os.listdir(work))
    r = run("--spalte", "Preis", *args, "raus.out")
    check(r.returncode == 2 and message in r.stderr.decode(), f"--blatt {args}: exit {r.returncode} {r.stderr.decode()}")
    check(sorted(os.listdir(work)) == before, f"--blatt {args}: left {set(os.listdir(work)) - set(before)}")

# The same lists as OpenDocument spreadsheets, as LibreOffice saves them: the pairs, several
# price columns, rate names, --fehler, --pruefen and --blatt as for a workbook, with the figures
# hand-computed above (Shopware, WooCommerce, the two sheets).
for name in ("shopware.xlsx", "woo.xlsx", "blaetter.xlsx"):
    soffice("--convert-to", "ods", name)
r = run("--ersetzen", *SHOPWARE, "shopware.ods", "shopware-neu.ods")
err = r.stderr.decode()
check(r.returncode == 1 and "2 Zeilen umgerechnet, 1 übersprungen" in err and "zum Netto gehört bei 19 % der Bruttopreis 2,38" in err,
      f"Shopware .ods: exit {r.returncode} {err}")
rows = libreoffice_sheets("shopware-neu.ods")["Produkte"]
check([row[2:6] for row in rows[1:5]] == [["16", "8.39", "9.73", "5.123"], ["5", "4.66", "4.89", "2.5"], ["19", "2", "2.5", "1.1"],
                                          ["0", "1", "1", "0.4"]], f"Shopware .ods: LibreOffice reads {rows[1:5]}")
before = sorted(os.listdir(work))
p = run("--pruefen", "--ersetzen", *SHOPWARE, "shopware.ods", "shopware-geprueft.ods")
check(sorted(os.listdir(work)) == before, f"--pruefen .ods left {set(os.listdir(work)) - set(before)}")
check(p.returncode == r.returncode and "Nur geprüft, nichts geschrieben" in p.stderr.decode() and summary_of(p.stderr) == summary_of(r.stderr),
      f"--pruefen .ods: exit {p.returncode} {p.stderr.decode()}, the run {summary_of(r.stderr)}")
r = run(*SHOPWARE, "shopware.ods", "shopware-spalten.ods")
rows = libreoffice_sheets("shopware-spalten.ods")["Produkte"]
check([row[7:10] for row in rows[:5]] == [["price_net neu", "price_gross neu", "Satz neu"], ["8.39", "9.73", "16"], ["4.66", "4.89", "5"],
                                          ["", "", ""], ["", "", ""]], f"Shopware .ods: added {rows[:5]}")
r = run("--spalte", "price_gross", "shopware.ods", "shopware-ohne-satz.ods")
check(r.returncode == 1 and "in 2 Zeilen (die erste: Zeile 3)" in r.stderr.decode(), f"unused rate column .ods: exit {r.returncode} {r.stderr.decode()}")

r = run("--ersetzen", *WOO, "--fehler", "woo-ods-fehler.csv", "woo.ods", "woo-neu.ods")
check(r.returncode == 1 and "2 Zeilen umgerechnet" in r.stderr.decode(), f"WooCommerce .ods: exit {r.returncode} {r.stderr.decode()}")
rows = libreoffice_sheets("woo-neu.ods")["Woo"]
check([row[2:5] for row in rows[1:4]] == [["", "9.73", "7.78"], ["reduced-rate", "4,89", ""], ["zero-rate", "1.5", ""]],
      f"WooCommerce .ods: replaced {rows[1:4]}")
with open(os.path.join(work, "woo-ods-fehler.csv"), "rb") as f:
    listed = f.read().decode("utf-8").splitlines()
check(len(listed) == 2 and listed[1].startswith("4;") and listed[1].endswith(";13;Zucker;zero-rate;1.5;"), f"--fehler .ods lists {listed}")
# The sale price left blank in row 3 leaves its new column empty, the rate after it in place.
r = run(*WOO, "woo.ods", "woo-spalten.ods")
rows = libreoffice_sheets("woo-spalten.ods")["Woo"]
check([row[5:8] for row in rows[:4]] == [["Regular price neu", "Sale price neu", "Satz neu"], ["9.73", "7.78", "16"], ["4.89", "", "5"],
                                         ["", "", ""]], f"WooCommerce .ods: added {rows[:4]}")

for chosen in ("Neu 2027", "2"):
    r = run("--ersetzen", "--blatt", chosen, "--spalte", "Preis", "blaetter.ods", "blaetter-neu.ods")
    sheets = libreoffice_sheets("blaetter-neu.ods")
    check(r.returncode == 0 and sheets["Neu 2027"][1] == ["Kaffee", "9.73"] and sheets["Alt"][1] == ["1.19"],
          f".ods --blatt {chosen}: exit {r.returncode} {r.stderr.decode()} {sheets}")
    os.remove(os.path.join(work, "blaetter-neu.ods"))
r = run("--ersetzen", "--spalte", "Preis", "blaetter.ods", "blaetter-neu.ods")
sheets = libreoffice_sheets("blaetter-neu.ods")
check(r.returncode == 0 and sheets["Alt"][1] == ["1.16"] and sheets["Neu 2027"][1] == ["Kaffee", "9.99"], f".ods without --blatt: {sheets}")
before = sorted(os.listdir(work))
r = run("--spalte", "Preis", "--blatt", "Neu", "blaetter.ods", "raus.ods")
check(r.returncode == 2 and "Das Blatt „Neu“ gibt es in der Arbeitsmappe nicht; sie hat 2 Blätter: „Alt“, „Neu 2027“." in r.stderr.decode(),
      f".ods --blatt Neu: exit {r.returncode} {r.stderr.decode()}")
check(sorted(os.listdir(work)) == before, f".ods --blatt Neu: left {set(os.listdir(work)) - set(before)}")

# A fuel station's list: prices at the places their cells show, in both formats.
#   1,789 at 19 %: net 1,503 (1,50336), VAT 16 % 0,240 (0,24048), gross 1,743
#   1,659 at 19 %: net 1,394 (1,39412), VAT 16 % 0,223 (0,22304), gross 1,617
#   1,5 shown as it is (Standard), read at cents: net 1,26 (1,2605), VAT 0,20 (0,2016), gross 1,46
# and 1,789 in a cell that shows 1,79: which is the price? The row fails, named by its cell, as
# does a truth value, which Excel stores as 1 and is no price of 1 €, and a date.
fuel = openpyxl.Workbook()
ws = fuel.active
ws.title = "Kraftstoff"
ws.append(["Sorte", "Preis"])
for kind, price, shown in (("Super E10", 1.789, "0.000"), ("Diesel", 1.659, "#,##0.000 €"), ("AdBlue", 1.5, "General"),
                           ("Super E5", 1.789, "0.00"), ("Waschanlage frei", True, "General"),
                           ("Preis seit", datetime.date(2026, 7, 1), "DD.MM.YYYY")):
    ws.append([kind, price])
    ws.cell(ws.max_row, 2).number_format = shown
fuel.save(os.path.join(work, "tanken.xlsx"))
soffice("--convert-to", "ods", "tanken.xlsx")
for name in ("tanken.xlsx", "tanken.ods"):
    out = name.replace("tanken", "tanken-neu")
    r = run("--ersetzen", "--spalte", "Preis", name, out)
    err = r.stderr.decode()
    check(r.returncode == 1 and "3 Zeilen umgerechnet" in err, f"{name}: exit {r.returncode} {err}")
    check("Zeile 5: Betrag nicht lesbar (Zelle B5: die Zelle zeigt 2 Nachkommastellen, ihr Wert hat 3)" in err,
          f"{name}: the price hidden behind its format is not named: {err}")
    check("Zeile 6: Betrag nicht lesbar" in err, f"{name}: a truth value read as a price: {err}")
    check("Zeile 7: Betrag nicht lesbar" in err, f"{name}: a date read as a price: {err}")
    # The same conversion later gives the same bytes: rewritten entries keep their times (which
    # a ZIP keeps to two seconds).
    time.sleep(2.1)
    again = out.replace("tanken-neu", "tanken-nochmal")
    run("--ersetzen", "--spalte", "Preis", name, again)
    with open(os.path.join(work, out), "rb") as first, open(os.path.join(work, again), "rb") as second:
        check(first.read() == second.read(), f"{name}: converted again, the bytes differ")
    rows = next(iter(libreoffice_sheets(out).values()))
    check([row[1] for row in rows[1:5]] == ["1.743", "1.617", "1.46", "1.789"], f"{name}: LibreOffice reads {rows}")
    if name.endswith(".xlsx"):
        got = [openpyxl.load_workbook(os.path.join(work, out)).active.cell(row, 2).value for row in range(2, 6)]
        check(got == [1.743, 1.617, 1.46, 1.789], f"{name}: openpyxl reads {got}")

# Refused, exit 2, nothing written.
ole = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 504
with open(os.path.join(work, "alt.xls"), "wb") as f:
    f.write(ole + b"Workbook".decode().encode("utf-16-le"))
with open(os.path.join(work, "geheim.xlsx"), "wb") as f:
    f.write(ole + "EncryptionInfo".encode("utf-16-le") + "EncryptedPackage".encode("utf-16-le"))
with zipfile.ZipFile(os.path.join(work, "streng.xlsx"), "w") as z, zipfile.ZipFile(os.path.join(work, "liste.xlsx")) as source:
    for name in source.namelist():
        data = source.read(name)
        if name == "xl/workbook.xml":
            data = data.replace(b"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                b"http://purl.oclc.org/ooxml/spreadsheetml/main")
        z.writestr(name, data)
with zipfile.ZipFile(os.path.join(work, "fotos.zip"), "w") as z:
    z.writestr("bild.txt", "kein Blatt")
# Excel's binary workbook: a ZIP like .xlsx, its parts in a binary format.
with zipfile.ZipFile(os.path.join(work, "binaer.xlsb"), "w") as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("xl/workbook.bin", b"\x83\x01\x00")
REFUSED = [
    ("alt.xls", "im alten Format (.xls)"),
    ("geheim.xlsx", "mit einem Kennwort verschlüsselt"),
    ("streng.xlsx", "„Strict Open XML“"),
    ("fotos.zip", "ein ZIP-Archiv, aber keine Excel-Arbeitsmappe"),
    ("binaer.xlsb", "als Excel-Binärarbeitsmappe (.xlsb) gespeichert"),
    ("voll.xlsx", "hinter seiner letzten Spalte XFB keinen Platz für fünf weitere Spalten"),
    ("geheim.ods", "OpenDocument-Tabelle „geheim.ods“ ist mit einem Kennwort verschlüsselt"),
]
# A sheet whose last used column leaves no room for five more.
full = openpyxl.Workbook()
full.active.append(["Preis"])
full.active.append([9.99])
full.active["XFB2"] = "Notiz"
full.save(os.path.join(work, "voll.xlsx"))
for name, message in REFUSED:
    before = sorted(os.listdir(work))
    r = run("--spalte", "Preis", name, "raus.xlsx")
    err = r.stderr.decode()
    check(r.returncode == 2 and message in err, f"{name}: exit {r.returncode} {err}")
    check(sorted(os.listdir(work)) == before, f"{name}: left {set(os.listdir(work)) - set(before)}")
# Checking says what the run would: no room.
r = run("--pruefen", "--spalte", "Preis", "voll.xlsx")
check(r.returncode == 2 and "keinen Platz für fünf weitere Spalten" in r.stderr.decode(), f"--pruefen voll.xlsx: exit {r.returncode} {r.stderr.decode()}")

shutil.rmtree(work)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
