#!/usr/bin/env bash
# The calculator's startup against the toolkit's floor: the time from process start to the
# first painted frame of the window, and the resident memory one second after that frame,
# for build-bench's kvsolvarin and for bare_window (the same window size, six QLineEdit and
# a QPushButton at the same places).  Both run in turn on one Xvfb, watched from outside:
# ffmpeg grabs the screen every 2 ms and prints each frame's MD5 with its wall-clock time.
# A run's first painted frame is the first one that equals the frame the window settles to.
#   bench/startup.sh [RUNS]     (RUNS of each program, at least 10; default 20)
# Prints every run, the medians and the ratios; exits non-zero when a budget is missed.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-20}
[ "$runs" -ge 10 ] || { echo "usage: $0 [RUNS >= 10]" >&2; exit 2; }
time_budget=1.10
memory_budget=1.10
fps=500
width=380 height=240      # just larger than the 364x226 window, so a frame is cheap to grab
hold_us=2500000           # each run's length: its first frame, one second, and the settled frame

"$root/scripts/install-deps.sh" --tests ffmpeg dbus-daemon
build_bench kvsolvarin bare_window
raise_priority
declare -A binary=([kvsolvarin]=$dir/app/kvsolvarin [bare_window]=$dir/bench/bare_window)

source "$root/testing/x_server.sh"
work=$(mktemp -d)
cleanup() { stop_started; rm -rf "$work"; }
trap cleanup EXIT

start_xvfb "${width}x${height}" "$work" >&2 || exit 1
# A session bus, as a desktop has: without one, Qt's accessibility bridge has libdbus start
# dbus-launch and waits for it, some 100 ms that vary widely from run to run.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
[ -s "$work/bus" ] || { echo "dbus-daemon did not start:" >&2; cat "$work/bus.log" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
# The pointer off both windows: with no window manager the keyboard focus follows it, and an
# unfocused window has no blinking cursor, so it settles to one still frame.
xdotool mousemove $((width - 1)) $((height - 1))

ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate $fps -video_size "${width}x${height}" \
  -i "$DISPLAY" -copyts -enc_time_base -1 -c:v rawvideo -f framemd5 -flush_packets 1 - \
  >"$work/frames" 2>"$work/ffmpeg.log" &
grabber=$!
pids+=($grabber)
for _ in $(seq 100); do grep -q '^0,' "$work/frames" && break; sleep 0.05; done
grep -q '^0,' "$work/frames" || { echo "ffmpeg grabs no frames:" >&2; cat "$work/ffmpeg.log" >&2; exit 1; }

# Waits without a process of its own: a read that times out on a pipe nobody writes.
exec {pause}<> <(:)
now_us() { now=${EPOCHREALTIME/./}; }

# One run: starts the program, samples its VmRSS every 10 ms (builtins only, so the sampling
# costs the machine next to nothing) until hold_us have passed, and ends it.
measure() {
  local name=$1 t0 pid key value unit
  now_us
  t0=$now
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 "${binary[$name]}" 2>>"$work/$name.log" &
  pid=$!
  while now_us && ((now - t0 < hold_us)); do
    while read -r key value unit; do
      [ "$key" = VmRSS: ] && { echo "rss $now $value" >>"$work/runs"; break; }
    done <"/proc/$pid/status"
    read -t 0.01 -u "$pause" || true
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  now_us
  echo "run $name $t0 $now" >>"$work/runs"
  # Let the grabber see the empty screen again before the next start.
  read -t 0.2 -u "$pause" || true
}

echo "Startup under Xvfb ${width}x${height}, screen grabbed at $fps frames/s; $runs runs of each, alternating."
measure bare_window    # warm-ups: disk cache and font cache, not counted
measure kvsolvarin
: >"$work/runs"
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then measure kvsolvarin; measure bare_window; else measure bare_window; measure kvsolvarin; fi
done
kill -INT "$grabber"
wait "$grabber" 2>/dev/null || true

# Frames and runs in one pass: the runs file lists each run's RSS samples before the run.
awk -v time_budget=$time_budget -v memory_budget=$memory_budget '
  function fail(message) { print "error: " message > "/dev/stderr"; failed = 1 }
  function median(list, n,   sorted, i, j, t) {
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  FNR == NR {
    if ($1 == "0,") {
      pts[++frames] = $3 + 0; hash[frames] = $6
      if (frames > 1 && pts[frames] - pts[frames - 1] > longest) longest = pts[frames] - pts[frames - 1]
    }
    next
  }
  $1 == "rss" { rssAt[++samples] = $2 + 0; rss[samples] = $3; next }
  $1 == "run" {
    name = $2; t0 = $3 + 0; end = $4 + 0
    # The frame the window settled to: the last one grabbed before the program was ended.
    for (f = frames; f > 0 && pts[f] >= end - 50000; f--) ;
    settled = hash[f]
    for (f = 1; f <= frames && pts[f] <= t0; f++) ;
    empty = hash[f - 1]
    if (settled == empty) fail(name " showed no window")
    changed = 0
    for (; f <= frames && hash[f] != settled; f++) if (!changed && hash[f] != empty) changed = pts[f]
    painted = pts[f]
    if (!changed) changed = painted
    if (rssAt[samples] < painted + 1000000) fail(name " was ended before one second after its first frame")
    for (s = 1; s <= samples && rssAt[s] <= painted + 1000000; s++) memory = rss[s]
    ms = (painted - t0) / 1000
    printf "%-12s first change %7.1f ms  first painted frame %7.1f ms  VmRSS %6d kB\n", name, (changed - t0) / 1000, ms, memory
    times[name, ++count[name]] = ms; memories[name, count[name]] = memory
    samples = 0
  }
  END {
    printf "\nframe grab interval: mean %.2f ms, longest %.2f ms\n", (pts[frames] - pts[1]) / (frames - 1) / 1000, longest / 1000
    split("kvsolvarin bare_window", programs, " ")
    for (k = 1; k <= 2; k++) {
      p = programs[k]; n = count[p]
      for (i = 1; i <= n; i++) { a[i] = times[p, i]; b[i] = memories[p, i] }
      medTime[p] = median(a, n); medMemory[p] = median(b, n)
      printf "%-12s median of %d runs: first painted frame %6.1f ms, VmRSS %6d kB\n", p, n, medTime[p], medMemory[p]
    }
    rt = medTime["kvsolvarin"] / medTime["bare_window"]
    rm = medMemory["kvsolvarin"] / medMemory["bare_window"]
    printf "\nkvsolvarin / bare_window  time   %.3fx (budget %.2fx)  %s\n", rt, time_budget, rt <= time_budget ? "PASS" : "FAIL"
    printf "kvsolvarin / bare_window  memory %.3fx (budget %.2fx)  %s\n", rm, memory_budget, rm <= memory_budget ? "PASS" : "FAIL"
    exit failed || rt > time_budget || rm > memory_budget
  }' "$work/frames" "$work/runs"
