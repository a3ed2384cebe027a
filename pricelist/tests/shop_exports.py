#!/usr/bin/env python3
"""Exports of real shop systems, with their real headings, converted by the real kvsolvarin-preise
in one run each: every new amount against an exact computation written here with Python's
decimal module, and every other byte of the file as it was.  --pruefen counts what the run does,
--fehler lists every row not converted.

    shop_exports.py KVSOLVARIN_PREISE
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
from decimal import Decimal, ROUND_HALF_UP

binary = sys.argv[1]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def cents(x, places=2):
    return x.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)


def through_net(gross, a, b):
    """The gross price at the new rate through the net in cents (the default)."""
    net = cents(gross * 100 / (100 + a))
    return net + cents(net * b / 100)


def keep_gross_net(gross, b):
    """The net of a gross price that stays."""
    return cents(gross * 100 / (100 + b))


def net_keep_net_gross(net, b):
    return net + cents(net * b / 100)


class Dialect:
    def __init__(self, delimiter, mark, encoding="utf-8", quote_all=False, line_end="\n"):
        self.delimiter, self.mark, self.encoding = delimiter, mark, encoding
        self.quote_all, self.line_end = quote_all, line_end

    def amount(self, text):
        return Decimal(text.replace(self.mark, "."))

    def text(self, value):
        return f"{value:.2f}".replace(".", self.mark)

    def write(self, rows):
        out = io.StringIO()
        writer = csv.writer(out, delimiter=self.delimiter, lineterminator=self.line_end,
                            quoting=csv.QUOTE_ALL if self.quote_all else csv.QUOTE_MINIMAL)
        writer.writerows(rows)
        return out.getvalue().encode(self.encoding)


def run(args, data):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "export.csv")
        with open(source, "wb") as f:
            f.write(data)
        target = os.path.join(folder, "neu.csv")
        errors = os.path.join(folder, "fehler.csv")
        r = subprocess.run([binary, *args, "--fehler", errors, source, target], capture_output=True, timeout=60)
        out = open(target, "rb").read() if os.path.exists(target) else None
        listed = open(errors, "rb").read() if os.path.exists(errors) else None
        check = subprocess.run([binary, *args, "--pruefen", source], capture_output=True, timeout=60)
        return r, out, listed, check


def summary_of(stderr):
    """The summary lines a run prints, without the lines that say what it wrote."""
    return [l for l in stderr.decode().splitlines()
            if "umgerechnet," in l or "billiger" in l or "Gelesen als" in l]


def convert_case(name, dialect, rows, args, new_rows, exit_code=0, not_converted=()):
    """Runs one export; `new_rows` is the expected table (computed here), `not_converted` the
    lines --fehler must list."""
    r, out, listed, check = run(args, dialect.write(rows))
    want = dialect.write(new_rows)
    if r.returncode != exit_code:
        fail(f"{name}: exit {r.returncode}, {r.stderr.decode()!r}")
    if out != want:
        fail(f"{name}: the output differs\n got  {out!r}\n want {want!r}")
    if summary_of(check.stderr) != summary_of(r.stderr) or not summary_of(r.stderr):
        fail(f"{name}: --pruefen says {summary_of(check.stderr)}, the run {summary_of(r.stderr)}")
    if check.returncode != exit_code:
        fail(f"{name}: --pruefen exit {check.returncode}")
    lines = [] if listed is None else [row[0] for row in csv.reader(
        io.StringIO(listed.decode(dialect.encoding)), delimiter=dialect.delimiter)][1:]
    if lines != [str(l) for l in not_converted]:
        fail(f"{name}: --fehler lists lines {lines}, not {list(not_converted)}")


# WooCommerce: gross prices with a decimal point, "Sale price" mostly empty, tax classes by name
# ("" is the standard class), the purchase price of a plugin untouched.
woo = Dialect(",", ".")
woo_rows = [["ID", "Type", "SKU", "Name", "Tax status", "Tax class", "Sale price", "Regular price", "Meta: _purchase_price"],
            ["101", "simple", "WOO-1", "Kaffee, gemahlen", "taxable", "", "", "8.99", "4.10"],
            ["102", "simple", "WOO-2", "Teekanne 1,5 l", "taxable", "standard", "24.99", "29.99", "12.00"],
            ["103", "simple", "WOO-3", "Brot", "taxable", "reduced-rate", "", "3.49", "1.20"],
            ["104", "simple", "WOO-4", "Gutschein", "none", "zero-rate", "", "25.00", ""]]
rates = {"": (19, 16), "standard": (19, 16), "reduced-rate": (7, 5)}
woo_new = [woo_rows[0]]
for row in woo_rows[1:]:
    new = list(row)
    if row[5] in rates:
        a, b = rates[row[5]]
        for i in (6, 7):
            if row[i]:
                new[i] = woo.text(through_net(woo.amount(row[i]), a, b))
    woo_new.append(new)
convert_case("WooCommerce", woo, woo_rows,
             ["--spalte", "Regular price", "--spalte", "Sale price", "--satzspalte", "Tax class",
              "--satzname", "=19", "--satzname", "standard=19", "--satzname", "reduced-rate=7",
              "--saetze", "19/16,7/5", "--ersetzen"],
             woo_new, exit_code=1, not_converted=[5])

# Shopify: no rate column; price and compare-at price move, the cost per item does not; each
# price followed by its new one, the new rate after the last.
shopify = Dialect(",", ".")
shopify_rows = [["Handle", "Title", "Variant SKU", "Variant Price", "Variant Compare At Price", "Cost per item", "Status"],
                ["tasse", "Tasse", "T-1", "12.90", "14.90", "4.00", "active"],
                ["teller", "Teller", "T-2", "9.99", "", "3.00", "active"]]
shopify_new = [["Handle", "Title", "Variant SKU", "Variant Price", "Variant Price neu", "Variant Compare At Price",
                "Variant Compare At Price neu", "Satz neu", "Cost per item", "Status"]]
for row in shopify_rows[1:]:
    compare = shopify.text(through_net(shopify.amount(row[4]), 19, 16)) if row[4] else ""
    shopify_new.append(row[:4] + [shopify.text(through_net(shopify.amount(row[3]), 19, 16)), row[4], compare, "16"] + row[5:])
convert_case("Shopify", shopify, shopify_rows,
             ["--spalte", "Variant Price", "--spalte", "Variant Compare At Price"], shopify_new)

# Shopware 6: net and gross of one price side by side, purchase prices untouched, tax_rate
# "19.00"; the gross stays and the net follows.  A row whose net and gross do not fit is named.
shopware = Dialect(";", ".")
shopware_rows = [["id", "product_number", "name", "tax_rate", "price_net", "price_gross", "purchase_prices_net",
                  "purchase_prices_gross", "stock"],
                 ["a1", "SW10001", "Kaffee", "19.00", "8.39", "9.98", "4.20", "5.00", "10"],
                 ["a2", "SW10002", "Brot", "7.00", "2.79", "2.99", "1.10", "1.18", "5"],
                 ["a3", "SW10003", "Falsch", "19.00", "8.39", "9.00", "4.20", "5.00", "1"]]
shopware_new = [shopware_rows[0]]
for row in shopware_rows[1:]:
    a, b = (19, 16) if row[3] == "19.00" else (7, 5)
    net, gross = Decimal(row[4]), Decimal(row[5])
    if abs(gross - (net + cents(net * a / 100))) > Decimal("0.01"):
        shopware_new.append(row)
        continue
    shopware_new.append(row[:3] + [f"{b}.00", shopware.text(keep_gross_net(gross, b)), row[5]] + row[6:])
convert_case("Shopware 6", shopware, shopware_rows,
             ["--netto-spalte", "price_net", "--brutto-spalte", "price_gross", "--satzspalte", "tax_rate",
              "--saetze", "19/16,7/5", "--halten", "brutto", "--ersetzen"],
             shopware_new, exit_code=1, not_converted=[4])

# JTL-Wawi: net prices only; the gross shelf price stays and the net follows.
jtl = Dialect(";", ",", "cp1252", line_end="\r\n")
jtl_rows = [["Artikelnummer", "Artikelname", "Std. VK Netto", "VK Netto Händler", "EK Netto", "Steuersatz"],
            ["J-1", "Möhren 1 kg", "1,86", "1,50", "0,90", "7"],
            ["J-2", "Gießkanne", "16,80", "14,00", "8,00", "19"]]
jtl_new = [jtl_rows[0]]
for row in jtl_rows[1:]:
    a, b = (19, 16) if row[5] == "19" else (7, 5)
    new = list(row)
    for i in (2, 3):
        net = jtl.amount(row[i])
        new[i] = jtl.text(keep_gross_net(net + cents(net * a / 100), b))
    new[5] = str(b)
    jtl_new.append(new)
convert_case("JTL-Wawi", jtl, jtl_rows,
             ["--betrag", "netto", "--spalte", "Std. VK Netto", "--spalte", "VK Netto Händler", "--satzspalte", "Steuersatz",
              "--saetze", "19/16,7/5", "--halten", "brutto", "--ersetzen"], jtl_new)

# Lexware: three prices, the rate as "USt 19%", Windows-1252, every field quoted.
lexware = Dialect(";", ",", "cp1252", quote_all=True, line_end="\r\n")
lexware_rows = [["Artikelnummer", "Bezeichnung", "Preis 1", "Preis 2", "Preis 3", "Steuerart"],
                ["1000", "Kaffeebecher „Büro“", "9,99", "8,99", "7,99", "USt 19%"],
                ["1001", "Zucker 1 kg", "1,49", "1,39", "", "USt 7%"]]
lexware_new = [lexware_rows[0]]
for row in lexware_rows[1:]:
    a, b = (19, 16) if row[5] == "USt 19%" else (7, 5)
    new = [c if i not in (2, 3, 4) or not c else lexware.text(through_net(lexware.amount(c), a, b)) for i, c in enumerate(row)]
    new[5] = f"USt {b}%"
    lexware_new.append(new)
convert_case("Lexware", lexware, lexware_rows,
             ["--spalte", "Preis 1", "--spalte", "Preis 2", "--spalte", "Preis 3", "--satzspalte", "Steuerart",
              "--saetze", "19/16,7/5", "--ersetzen"], lexware_new)

# A restaurant's menu from 19 to 7 % keeping its prices: the net grows, the guest pays the same.
menu = Dialect(";", ",")
menu_rows = [["Gericht", "Preis"], ["Schnitzel mit Pommes", "16,90 €"], ["Apfelschorle 0,4 l", "3,80 €"]]
menu_new = [["Gericht", "Preis", "Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"]]
for row in menu_rows[1:]:
    gross = menu.amount(row[1].replace(" €", ""))
    net = keep_gross_net(gross, 7)
    menu_new.append(row + ["7", menu.text(net), menu.text(gross - net), menu.text(gross), "0,00"])
convert_case("Restaurant", menu, menu_rows, ["--spalte", "Preis", "--saetze", "19/7", "--halten", "brutto"], menu_new)

# --fehler lists every failed row, not only the 20 the messages name; --nur-geaendert writes the
# heading and the rows whose price changes.
many = Dialect(";", ",")
many_rows = [["Nr", "Preis"]] + [[str(i), "auf Anfrage" if i % 2 else "1,19"] for i in range(50)]
r, out, listed, check = run(["--spalte", "Preis", "--nur-geaendert"], many.write(many_rows))
lines = [row[0] for row in csv.reader(io.StringIO(listed.decode()), delimiter=";")][1:] if listed else []
if lines != [str(i + 2) for i in range(50) if i % 2]:
    fail(f"--fehler listed {lines}")
if r.stderr.decode().count("Betrag nicht lesbar:") != 20 or "5 weitere fehlerhafte Zeilen" not in r.stderr.decode():
    fail(f"the messages name the first 20 failed rows: {r.stderr.decode()!r}")
want = many.write([["Nr", "Preis", "Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"]] +
                  [[str(i), "1,19", "16", "1,00", "0,16", "1,16", "-0,03"] for i in range(50) if not i % 2])
if out != want:
    fail(f"--nur-geaendert wrote {out!r}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
