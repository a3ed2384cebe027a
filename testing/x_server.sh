# Sourced by the scripts that run a program under an X server of their own.  They add every
# process they start to the array pids and end them with stop_started.
pids=()

# start_xvfb WIDTHxHEIGHT DIR
# Starts Xvfb on a free display (its log DIR/xvfb.log) and sets DISPLAY once the server lets a
# client in.  Returns 1 with the reason on standard output where it does not come up in 10 s.
start_xvfb() {
  local size=$1 dir=$2 _
  # -noreset: otherwise the server resets whenever its last client leaves, such as the probe
  # below; a client that connects meanwhile may fail, and the next one waits some 100 ms for a
  # new keymap.  Its output goes to the log, never to the caller's: a server left running
  # would keep CTest waiting for the end of the test's output.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$dir/xvfb.display" ] && break; sleep 0.05; done
  [ -s "$dir/xvfb.display" ] || { echo "Xvfb did not start:"; tail -n 20 "$dir/xvfb.log"; return 1; }
  export DISPLAY=:$(head -n 1 "$dir/xvfb.display")
  # The number is written before the server takes clients: ask until one is let in.
  for _ in $(seq 200); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "Xvfb on $DISPLAY takes no clients:"; tail -n 20 "$dir/xvfb.log"; return 1
}

# Ends every process in pids, those that have ended already too, and waits for them.
stop_started() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${pids[@]}" 2>/dev/null || true
}
