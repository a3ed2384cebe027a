# What bench/run.sh and bench/startup.sh share; sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Configures and builds the given targets in the benchmarks' own build directory, an
# optimised build without the tests, and sets `dir` to it.
build_bench() {
  dir=${KV_BENCH_BUILD_DIR:-$root/build-bench}
  mkdir -p "$dir"
  if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BENCH=ON -DBUILD_TESTING=OFF &&
         cmake --build "$dir" -j "$(nproc)" --target "$@"; } >"$dir/bench-build.log" 2>&1; then
    cat "$dir/bench-build.log" >&2
    return 1
  fi
}

# Ahead of whatever else the machine runs, so that its load spreads the measurements less.
raise_priority() {
  renice -n -10 -p $$ >/dev/null 2>&1 || echo "note: not allowed to raise the priority; expect a wider spread"
}
