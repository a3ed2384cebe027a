#!/usr/bin/env python3
"""The floor of Python's csv module with decimal: the same list, the same three amounts (net,
VAT and gross at 16 % from a gross price at 19 %, through the net, half away from zero), the
cells after the price as kvsolvarin-preise adds them.

    python_csv.py IN OUT
"""
import csv
import sys
from decimal import ROUND_HALF_UP, Decimal

CENT = Decimal("0.01")
with open(sys.argv[1], encoding="cp1252", newline="") as src, \
        open(sys.argv[2], "w", encoding="cp1252", newline="") as dst:
    reader = csv.reader(src, delimiter=";")
    writer = csv.writer(dst, delimiter=";", lineterminator="\r\n")
    header = next(reader)
    writer.writerow(header[:4] + ["Satz neu", "Netto neu", "MwSt. neu", "Brutto neu", "Differenz"] + header[4:])
    for row in reader:
        gross = Decimal(row[3].replace(".", "").replace(",", "."))
        net = (gross * 100 / 119).quantize(CENT, ROUND_HALF_UP)
        vat = (net * Decimal("0.16")).quantize(CENT, ROUND_HALF_UP)
        amounts = [net, vat, net + vat, net + vat - gross]
        writer.writerow(row[:4] + ["16"] + [str(a).replace(".", ",") for a in amounts] + row[4:])
