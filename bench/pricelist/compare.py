#!/usr/bin/env python3
"""Converts a generated list of ROWS German rows (generate.py) with kvsolvarin-preise and, in
the same run and in turns, with Miller, Python's csv module with decimal and mawk's naive field
split, each computing net, VAT and gross at 16 % from the gross price at 19 %.  Prints the
median wall time, CPU time and peak resident size of each, and the ratios to ours with PASS or
FAIL against the budgets; exits 1 when one is missed.

    compare.py KVSOLVARIN_PREISE WORKDIR [ROWS] [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
binary, work = sys.argv[1], sys.argv[2]
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
os.makedirs(work, exist_ok=True)
source = os.path.join(work, f"preise-{rows}.csv")
if not os.path.exists(source):
    subprocess.run([sys.executable, os.path.join(here, "generate.py"), source, str(rows)], check=True)
size = os.path.getsize(source)

# The cell after the price as a number with a point, in Miller's and mawk's words.
MILLER = ('g = float(gsub(gsub($[[[4]]], "\\.", ""), ",", "."));'
          '$["Netto neu"] = fmtnum(roundm(g / 1.19, 0.01), "%.2f");'
          '$["MwSt. neu"] = fmtnum(roundm(float($["Netto neu"]) * 0.16, 0.01), "%.2f");'
          '$["Brutto neu"] = fmtnum(float($["Netto neu"]) + float($["MwSt. neu"]), "%.2f")')
MAWK = ('BEGIN { FS = OFS = ";" } NR == 1 { print; next } '
        '{ g = $4; gsub(/\\./, "", g); sub(/,/, ".", g); n = sprintf("%.2f", g / 1.19); '
        'v = sprintf("%.2f", n * 0.16); b = sprintf("%.2f", n + v); '
        '$4 = $4 OFS 16 OFS n OFS v OFS b OFS sprintf("%.2f", b - g); print }')
out = os.path.join(work, "out.csv")
tools = {
    # The list's rows are at 19 % and at 7 %: ours reads each row's rate, which the others do not.
    "kvsolvarin-preise": [binary, "--spalte", "Bruttopreis (€)", "--satzspalte", "MwSt", "--saetze", "19/16,7/5", source, out],
    # Three columns converted at each row's pair: the price, and two columns of digits standing in
    # for a sale price and a list price.
    "ours, 3 columns": [binary, "--spalte", "Bruttopreis (€)", "--spalte", "Bestand", "--spalte", "EAN",
                        "--satzspalte", "MwSt", "--saetze", "19/16,7/5", source, out],
    "mlr": ["mlr", "--icsv", "--ocsv", "--fs", "semicolon", "put", MILLER, source],
    "python csv": [sys.executable, os.path.join(here, "python_csv.py"), source, out],
    "mawk": ["mawk", MAWK, source],
}
# Each other tool against ours: it must take at least `factor` times as long.
BUDGETS = [("mlr", 10), ("python csv", 5), ("mawk", 1)]
# Three price columns against one: at most this many times as long.
THREE_COLUMNS = 1.5
MAX_RSS_MIB = 64


def measure(argv):
    """Wall seconds, CPU seconds and peak resident MiB of one run, its output to a file."""
    with open(out if argv[-1] == source else os.devnull, "wb") as sink:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=sink, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with {status}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


results = {name: [] for name in tools}
for r in range(rounds):
    for name, argv in tools.items():
        results[name].append(measure(argv))
    print(f"round {r + 1}/{rounds}: " + ", ".join(f"{n} {results[n][-1][0]:.2f} s" for n in tools), flush=True)

median = {name: tuple(statistics.median(m[i] for m in runs) for i in range(3)) for name, runs in results.items()}
print(f"\n{rows} rows, {size / 1e6:.1f} MB, median of {rounds} rounds in turns")
print(f"{'tool':<18} {'wall':>8} {'cpu':>8} {'MB/s':>7} {'peak RSS':>10}")
for name, (wall, cpu, rss) in median.items():
    print(f"{name:<18} {wall:7.2f}s {cpu:7.2f}s {size / 1e6 / wall:7.0f} {rss:8.1f} MiB")

ours = median["kvsolvarin-preise"][0]
met = True
print(f"\n{'floor':<12} {'ratio':>8} {'budget':>8}")
for name, factor in BUDGETS:
    ratio = median[name][0] / ours
    met = met and ratio >= factor
    print(f"{name:<12} {ratio:7.2f}x {factor:>7}x  {'PASS' if ratio >= factor else 'FAIL'}")
ratio = median["ours, 3 columns"][0] / ours
met = met and ratio <= THREE_COLUMNS
print(f"{'3 columns':<12} {ratio:7.2f}x {THREE_COLUMNS:>6}x  {'PASS' if ratio <= THREE_COLUMNS else 'FAIL'} (at most)")
rss = max(m[2] for name in ("kvsolvarin-preise", "ours, 3 columns") for m in results[name])
met = met and rss < MAX_RSS_MIB
print(f"{'peak RSS':<12} {rss:6.1f} MiB {MAX_RSS_MIB:>4} MiB  {'PASS' if rss < MAX_RSS_MIB else 'FAIL'}")
sys.exit(0 if met else 1)
