#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (CMake preset fuzz, in build-fuzz) and runs each for
# FUZZ_SECONDS (default 60) on a scratch copy of its seed corpus, so that fuzz/corpus stays as
# committed. Exits non-zero when any target finds a crash or a broken promise; the input that
# did it is left in fuzz/corpus-work/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
work=fuzz/corpus-work
targets=(fuzz_strToDoub fuzz_doubToStr fuzz_pricelist fuzz_files fuzz_sheet fuzz_keyfilter fuzz_window)

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

rm -rf "$work"
mkdir -p "$work/artifacts"
failed=()
for target in "${targets[@]}"; do
  cp -r "fuzz/corpus/$target" "$work/$target"
  echo "== $target: ${seconds} s"
  # The editing targets read one action from about two bytes: a few hundred bytes are long
  # sequences already, and longer ones only slow the search down.
  max_len=()
  case $target in fuzz_keyfilter|fuzz_window) max_len=(-max_len=256) ;; esac
  # A single input that runs for 10 s is a hang, and counts as a finding.
  if ! QT_QPA_PLATFORM=offscreen "$build/fuzz/$target" "$work/$target" "${max_len[@]}" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $work/artifacts/)" >&2
  exit 1
fi
echo "fuzzing found nothing in ${seconds} s per target"
