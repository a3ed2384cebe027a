#!/usr/bin/env bash
# The help button in the real program under a real X server: a click hands the address to
# the desktop's opener (a stub first on PATH), and the window goes on working.
#   help_button_e2e.sh KVSOLVARIN EXPECTED_ADDRESS
# Exits 77 (skipped) where no X server can be started.
set -euo pipefail
bin=$1
want=$2

for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$(dirname "$0")/../../testing/x_server.sh"
work=$(mktemp -d)
cleanup() { stop_started; rm -rf "$work"; }
trap cleanup EXIT

start_xvfb 1024x768 "$work" || { echo "SKIP: the X server did not come up"; exit 77; }

mkdir "$work/stubs"
cat >"$work/stubs/xdg-open" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/opened.tmp" && mv "$(dirname "$0")/opened.tmp" "$(dirname "$0")/opened"
STUB
chmod +x "$work/stubs/xdg-open"

# The rates the program keeps go to a folder of the test's, not to $HOME.
PATH="$work/stubs:$PATH" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 "$bin" 2>"$work/app.log" &
pids+=($!)
app=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^KORVANT Solvarin$' | head -n1)
[ -n "$win" ] || { echo "FAIL: the window did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowmove --sync "$win" 0 0

# The button spans the bottom of the 364x226 window.
xdotool mousemove --sync 180 205 click 1
for _ in $(seq 100); do [ -f "$work/stubs/opened" ] && break; sleep 0.05; done
got=$(cat "$work/stubs/opened" 2>/dev/null || true)
[ "$got" = "$want" ] || { echo "FAIL: the opener got '$got', want '$want'"; exit 1; }

# Still responsive: a digit typed into the net field repaints the window within 5 s.
before=$(xwd -id "$win" -silent | md5sum)
xdotool mousemove --sync 124 26 click 1 key Home type 5
after=$before
for _ in $(seq 100); do
  after=$(xwd -id "$win" -silent | md5sum)
  [ "$before" != "$after" ] && break
  sleep 0.05
done
kill -0 "$app" || { echo "FAIL: the program ended"; exit 1; }
[ "$before" != "$after" ] || { echo "FAIL: the window did not repaint after typing"; exit 1; }
echo "ok: opened $got, window responsive"
