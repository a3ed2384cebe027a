#!/usr/bin/python3
"""The job kvsolvarin-preise does on a workbook, done exactly with openpyxl as a programmer
would: load, replace each gross price at 19 % or 7 % by the gross at 16 % or 5 % through the
net (cents, half away from zero, in decimal) and its rate by the new one, save.

    openpyxl_job.py IN.xlsx OUT.xlsx
"""
import sys
from decimal import ROUND_HALF_UP, Decimal

import openpyxl

CENT = Decimal("0.01")
PAIRS = {19: 16, 7: 5}
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
header = [c.value for c in sheet[1]]
price, rate = header.index("Preis"), header.index("MwSt")
for row in sheet.iter_rows(min_row=2):
    old = row[rate].value
    if old not in PAIRS:
        continue
    new = PAIRS[old]
    # The stored double as the decimal it was written from.
    gross = Decimal(repr(row[price].value)).quantize(CENT, ROUND_HALF_UP)
    net = (gross * 100 / (100 + old)).quantize(CENT, ROUND_HALF_UP)
    row[price].value = float(net + (net * new / 100).quantize(CENT, ROUND_HALF_UP))
    row[rate].value = new
book.save(sys.argv[2])
