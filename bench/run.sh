#!/usr/bin/env bash
# Builds and runs the benchmarks; prints each ratio to its floor with PASS or FAIL and exits
# non-zero when a budget is missed.  Extra arguments go to Google Benchmark, e.g.
#   bench/run.sh --benchmark_filter=keystroke
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_bench kvbench
raise_priority
# Repetitions in random order, so that a slow spell of the machine falls on both sides of a ratio.
exec env QT_QPA_PLATFORM=offscreen "$dir/bench/kvbench" \
  --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_min_time=0.1 "$@"
