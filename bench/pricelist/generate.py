#!/usr/bin/env python3
"""Writes a German shop's price list of ROWS rows (default 1,000,000) as Excel saves it:
Windows-1252, ";" between cells, CR LF, decimal commas; a fifth of the text cells quoted,
among them cells with ";", doubled quotes and line breaks.  About 60 bytes a row.

    generate.py FILE [ROWS]
"""
import random
import sys

path = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
rng = random.Random(2020)
words = ["Brot", "Käse", "Äpfel", "Öl", "Süßstoff", "Kaffee", "Tee", "Milch", "Schraube", "Kabel",
         "Mütze", "Grüntee", "Weißwein", "Buch", "Heft", "Lampe"]
groups = ["Lebensmittel", "Getränke", "Haushalt", "Bücher", "Schreibwaren", "Elektro"]
with open(path, "w", encoding="cp1252", newline="") as f:
    f.write("Artikelnr;EAN;Bezeichnung;Bruttopreis (€);MwSt;Warengruppe;Bestand\r\n")
    for i in range(rows):
        name = f"{rng.choice(words)} {rng.randrange(1000)}"
        kind = rng.randrange(20)
        # A fifth quoted: plain, with ";", with doubled quotes, with a line break.
        if kind == 0:
            name = f'"{name}"'
        elif kind == 1:
            name = f'"{name}; lose"'
        elif kind == 2:
            name = f'"{name} ""Bio"""'
        elif kind == 3:
            name = f'"{name}\r\nzweite Zeile"'
        cents = rng.randrange(1, 500000) if rng.randrange(10) else rng.randrange(1, 10000) * 100 + 99
        euros = f"{cents // 100:,}".replace(",", ".")
        price = f"{euros},{cents % 100:02d}"
        rate = "19" if rng.randrange(4) else "7"
        group = rng.choice(groups)
        f.write(f"{i:08d};4{rng.randrange(10**12):012d};{name};{price};{rate};{group};{rng.randrange(1000)}\r\n")
