# What bench/run.sh and bench/startup.sh share; sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Configures and builds the given targets with the preset bench (an optimised build without
# the tests) in the benchmarks' own build directory, and sets `dir` to it.
build_bench() {
  dir=${KV_BENCH_BUILD_DIR:-$root/build-bench}
  mkdir -p "$dir"
  if ! { (cd "$root" && cmake --preset bench -B "$dir") &&
         cmake --build "$dir" -j "$(nproc)" --target "$@"; } >"$dir/bench-build.log" 2>&1; then
    cat "$dir/bench-build.log" >&2
    return 1
  fi
}

# Ahead of whatever else the machine runs, so that its load spreads the measurements less.
raise_priority() {
  renice -n -10 -p $$ >/dev/null 2>&1 || echo "note: not allowed to raise the priority; expect a wider spread"
}
