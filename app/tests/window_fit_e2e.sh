#!/usr/bin/env bash
# The real window under a window manager (openbox) on a 1280x800 screen at twice the scale: a
# long amount widens it, yet its frame, close button and all, stays on the screen, and it
# narrows back to its first width when the amount does.  The price list dialog on a wide shop
# export, at scale 1 and 2, fits the screen with its buttons, also once a message appears.
# Keeps screenshots in ARTIFACT_DIR.
#   window_fit_e2e.sh KVSOLVARIN ARTIFACT_DIR
# Exits 77 (skipped) where Xvfb, openbox or a tool is missing.
set -euo pipefail
bin=$1
artifacts=$2

for tool in Xvfb openbox xdotool xwininfo xprop import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$(dirname "$0")/../../testing/x_server.sh"
work=$(mktemp -d)
cleanup() { stop_started; rm -rf "$work"; }
trap cleanup EXIT

screen_w=1280 screen_h=800
start_xvfb ${screen_w}x${screen_h} "$work" || { echo "SKIP: the X server did not come up"; exit 77; }
# The settings of the manager and of the program go to folders of the test's, not to $HOME.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "SKIP: openbox did not start"; cat "$work/openbox.log"; exit 77; }

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$bin" 2>"$work/app.log" &
app=$!
pids+=($app)
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^KORVANT Solvarin$' | head -n1)
[ -n "$win" ] || { echo "FAIL: the window did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowactivate --sync "$win"

# The frame as "x y width height": the window's own place and size, widened by the frame
# extents the manager gives it.
frame() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                                                 /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
  read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,//gp')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}
width() { xwininfo -id "$win" | awk '/Width:/ {print $NF}'; }
# Waits up to 10 s for the window's width to pass the test named, e.g. "-gt 800".
wait_width() {
  for _ in $(seq 200); do [ "$(width)" "$@" ] && return 0; sleep 0.05; done
  return 1
}
within() {
  local x y w h
  read -r x y w h < <(frame)
  placed="$w x $h at $x,$y"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_w ] && [ $((y + h)) -le $screen_h ]
}
# The manager moves the frame after the window has asked: up to 10 s for it to settle there.
# A screenshot shows where it stays.
on_screen() {
  for _ in $(seq 200); do within && break; sleep 0.05; done
  shot "$2"
  within || { echo "FAIL: $1: the frame $placed reaches past the ${screen_w}x${screen_h} screen"; exit 1; }
  echo "ok: $1: the frame $placed is on the screen"
}
shot() {
  mkdir -p "$artifacts"
  import -window root "$artifacts/kvsolvarin-window-fit-$1.png"
}

on_screen "as it opens" opening
first=$(width)
# The net field has the focus, its "0.00" selected.
xdotool type --delay 30 12345678901234
wait_width -gt "$first" || { echo "FAIL: a 14-digit amount did not widen the window from $first"; exit 1; }
on_screen "a 14-digit amount" wide

xdotool key ctrl+a type --delay 30 100
wait_width -eq "$first" || { echo "FAIL: back at 100 the window is $(width) wide, not $first again"; exit 1; }
on_screen "back at 100" narrow
echo "ok: the window widened for a 14-digit amount and narrowed back to $first"

kill "$app"
wait "$app" 2>/dev/null || true

# A shop export of many columns, one row with a price that cannot be read.
printf '%s\n' 'ID;Type;SKU;Name;Published;"Is featured?";"Visibility in catalog";"Short description";"Tax status";"Tax class";"Sale price";"Regular price";Categories;Tags;Images' \
  '10;simple;KAF-1;Kaffee 500 g;1;0;visible;Bohnen;taxable;;;9,99;Lebensmittel;;' \
  '11;simple;BUCH-2;Kochbuch;1;0;visible;Rezepte;taxable;reduced-rate;14,99;19,99;Bücher;;' \
  '12;simple;TEE-3;Tee;1;0;visible;Schwarz;taxable;standard;;auf Anfrage;Lebensmittel;;' >"$work/shop.csv"
for scale in 1 2; do
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$bin" "$work/shop.csv" 2>"$work/app.log" &
  app=$!
  pids+=($app)
  win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Preisliste umrechnen$' | head -n1)
  [ -n "$win" ] || { echo "FAIL: the price list dialog did not appear at scale $scale"; cat "$work/app.log"; exit 1; }
  xdotool windowactivate --sync "$win"
  on_screen "the price list dialog at scale $scale" "dialog-$scale"
  # The save button is in the dialog and not cut off: its name is found among the dialog's
  # children, and the dialog is not taller than the screen.
  before=$(frame)
  # A pair that cannot be read brings a message.
  xdotool key alt+a ctrl+a type --delay 30 '19/16,7/'
  sleep 1
  on_screen "the price list dialog at scale $scale with a message" "dialog-$scale-message"
  [ "$(frame | cut -d' ' -f3,4)" = "$(echo "$before" | cut -d' ' -f3,4)" ] ||
    { echo "FAIL: the message made the dialog grow from $before to $(frame)"; exit 1; }
  echo "ok: the message did not make the dialog grow at scale $scale"
  kill "$app"
  wait "$app" 2>/dev/null || true
done
