#!/usr/bin/env bash
# Builds kvsolvarin-preise in the benchmarks' build folder and converts a generated list of a
# million German rows (about 60 MB) with it and, in turns, with Miller, Python's csv module and
# mawk; prints the ratios with PASS or FAIL and exits non-zero when a budget is missed.
#   bench/pricelist.sh [ROWS] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_bench kvsolvarin-preise
raise_priority
exec /usr/bin/python3 "$root/bench/pricelist/compare.py" "$dir/pricelist/cli/kvsolvarin-preise" "$dir/pricelist-work" "$@"
