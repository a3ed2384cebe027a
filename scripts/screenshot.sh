#!/usr/bin/env bash
# Takes screenshots of the calculator after typing a net amount, at scale 1 and 2:
#   scripts/screenshot.sh BUILD_DIR OUT_DIR
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
build=${1:-build}
out=${2:-docs}
display=:$((90 + RANDOM % 100))

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

for scale in 1 2; do
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$build/app/kvsolvarin" &
  app=$!
  win=$(xdotool search --sync --onlyvisible --name '^KORVANT Solvarin$' | head -n1)
  sleep 0.5
  xdotool type --window "$win" --delay 50 '787.50'
  sleep 0.3
  import -window "$win" "$out/kvsolvarin-scale$scale.png"
  kill "$app"
  wait "$app" 2>/dev/null || true
done
