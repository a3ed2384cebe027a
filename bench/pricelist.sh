#!/usr/bin/env bash
# Builds kvsolvarin-preise in the benchmarks' build folder and converts a generated list of a
# million German rows (about 60 MB) with it and, in turns, with Miller, Python's csv module and
# mawk; then a generated workbook of 200,000 rows (.xlsx and .ods) with it, openpyxl and
# LibreOffice.  Prints the ratios with PASS or FAIL and exits non-zero when a budget is missed.
#   bench/pricelist.sh [ROWS] [ROUNDS]    (the CSV list's; the workbook's are fixed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_bench kvsolvarin-preise
raise_priority
status=0
/usr/bin/python3 "$root/bench/pricelist/compare.py" "$dir/pricelist/cli/kvsolvarin-preise" "$dir/pricelist-work" "$@" || status=1
echo
/usr/bin/python3 "$root/bench/pricelist/workbook.py" "$dir/pricelist/cli/kvsolvarin-preise" "$dir/pricelist-work" || status=1
exit $status
