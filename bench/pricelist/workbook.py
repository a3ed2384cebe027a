#!/usr/bin/python3
"""Converts a generated workbook of ROWS price rows (default 200,000) with kvsolvarin-preise
(`--ersetzen`, every price and rate replaced where it stands) and, in the same run and in turns,
with openpyxl doing the same job exactly (openpyxl_job.py), and with LibreOffice only opening
the workbook and writing its sheet as CSV.  The same for the workbook saved as .ods by
LibreOffice (openpyxl reads no .ods).  Prints the median wall time, CPU time and peak resident
size of each, the ratios with PASS or FAIL against the budgets; exits 1 when one is missed.

    workbook.py KVSOLVARIN_PREISE WORKDIR [ROWS] [ROUNDS]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

import openpyxl

here = os.path.dirname(os.path.abspath(__file__))
binary, work = sys.argv[1], os.path.abspath(sys.argv[2])
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 200_000
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
os.makedirs(work, exist_ok=True)
soffice = shutil.which("soffice")
if not soffice:
    sys.exit("soffice fehlt (Paket libreoffice-calc-nogui)")
profile = f"-env:UserInstallation=file://{work}/lo-profile"

# openpyxl and ours at least this many times apart; LibreOffice's open-and-write-CSV at least
# as long as ours; our peak resident size below this.
OPENPYXL_FACTOR = 10
LIBREOFFICE_FACTOR = 1
MAX_RSS_MIB = 128


def generate(path):
    """A shop's list as a spreadsheet holds it: article numbers and EANs as text, a currency
    format on the price, rates 19 and 7, a formula column that depends on the price."""
    rng = random.Random(2020)
    words = ["Brot", "Käse", "Äpfel", "Öl", "Süßstoff", "Kaffee", "Tee", "Milch", "Schraube", "Kabel"]
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Preise")
    sheet.append(["Artikelnr", "EAN", "Bezeichnung", "Preis", "MwSt", "Bestand", "Lagerwert"])
    for i in range(rows):
        cents = rng.randrange(1, 500000)
        sheet.append([f"{i:08d}", f"4{rng.randrange(10**12):012d}", f"{rng.choice(words)} {rng.randrange(1000)}",
                      cents / 100, 19 if rng.randrange(4) else 7, rng.randrange(1000), f"=D{i + 2}*F{i + 2}"])
    book.save(path)


xlsx = os.path.join(work, f"preise-{rows}.xlsx")
ods = os.path.join(work, f"preise-{rows}.ods")
if not os.path.exists(xlsx):
    generate(xlsx)
if not os.path.exists(ods):
    subprocess.run([soffice, profile, "--headless", "--convert-to", "ods", "--outdir", work, xlsx],
                   check=True, capture_output=True, timeout=600)


def ours(source):
    return [binary, "--spalte", "Preis", "--satzspalte", "MwSt", "--saetze", "19/16,7/5", "--ersetzen",
            source, os.path.join(work, "neu" + os.path.splitext(source)[1])]


def libreoffice(source):
    return [soffice, profile, "--headless", "--convert-to", "csv", "--outdir", os.path.join(work, "csv"), source]


tools = {
    "ours .xlsx": ours(xlsx),
    "openpyxl .xlsx": [sys.executable, os.path.join(here, "openpyxl_job.py"), xlsx, os.path.join(work, "openpyxl.xlsx")],
    "LibreOffice .xlsx→csv": libreoffice(xlsx),
    "ours .ods": ours(ods),
    "LibreOffice .ods→csv": libreoffice(ods),
}


def measure(argv):
    """Wall seconds, CPU seconds and peak resident MiB of one run, or None where it failed."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        print(f"{argv[0]} {argv[-1]}: exit {os.waitstatus_to_exitcode(status)}: {p.stderr.read().decode(errors='replace')[:300]}")
        return None
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


# LibreOffice's first start makes its profile; that is not part of opening a list.
subprocess.run(libreoffice(xlsx), capture_output=True, timeout=600)
results = {name: [] for name in tools}
for r in range(rounds):
    for name, argv in tools.items():
        results[name].append(measure(argv))
    print(f"round {r + 1}/{rounds}: " + ", ".join(
        f"{n} {results[n][-1][0]:.2f} s" if results[n][-1] else f"{n} failed" for n in tools), flush=True)

median = {name: tuple(statistics.median(m[i] for m in runs) for i in range(3)) if all(runs) else None
          for name, runs in results.items()}
print(f"\n{rows} rows: .xlsx {os.path.getsize(xlsx) / 1e6:.1f} MB, .ods {os.path.getsize(ods) / 1e6:.1f} MB, "
      f"median of {rounds} rounds in turns")
print(f"{'tool':<24} {'wall':>8} {'cpu':>8} {'peak RSS':>10}")
for name, m in median.items():
    print(f"{name:<24} " + (f"{m[0]:7.2f}s {m[1]:7.2f}s {m[2]:8.1f} MiB" if m else "failed"))

met = True


def verdict(label, ok, text):
    global met
    met = met and ok
    print(f"{label:<36} {text}  {'PASS' if ok else 'FAIL'}")


print()
for suffix, others in ((".xlsx", [("openpyxl .xlsx", OPENPYXL_FACTOR), ("LibreOffice .xlsx→csv", LIBREOFFICE_FACTOR)]),
                       (".ods", [("LibreOffice .ods→csv", LIBREOFFICE_FACTOR)])):
    mine = median["ours " + suffix]
    if not mine:
        verdict(f"ours {suffix}", False, "failed")
        continue
    for name, factor in others:
        ratio = median[name][0] / mine[0] if median[name] else 0
        verdict(f"{name} / ours", ratio >= factor, f"{ratio:7.2f}x  (at least {factor}x)")
    rss = max(m[2] for m in results["ours " + suffix])
    verdict(f"ours {suffix} peak RSS", rss < MAX_RSS_MIB, f"{rss:6.1f} MiB (below {MAX_RSS_MIB} MiB)")
sys.exit(0 if met else 1)
