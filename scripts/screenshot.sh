#!/usr/bin/env bash
# Takes screenshots of the calculator after typing a net amount: at scale 1 and 2, and with
# the rates 7 % and 5 %; and of the price list dialog on a small list:
#   scripts/screenshot.sh BUILD_DIR OUT_DIR
# Needs xvfb-run (Xvfb), xdotool, xwd and ImageMagick's import.
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath "${2:-docs}")

# A server of its own on a free display number, ready before the script goes on.
if [ -z "${KV_SCREENSHOT_SERVER:-}" ]; then
  exec env KV_SCREENSHOT_SERVER=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build" "$out"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

image() { xwd -id "$1" -silent | md5sum; }

# shot FILE SCALE [ARGUMENT ...]
shot() {
  local file=$1 scale=$2 app win before now last
  shift 2
  # The program keeps the rates it is given; a folder of our own keeps them out of $HOME.
  XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$build/app/kvsolvarin" "$@" &
  app=$!
  win=$(timeout 10 xdotool search --sync --onlyvisible --name '^KORVANT Solvarin$' | head -n1) || true
  [ -n "$win" ] || { echo "error: the window did not appear" >&2; kill "$app"; exit 1; }
  # No window manager gives the window the keyboard.
  xdotool windowfocus --sync "$win"
  before=$(image "$win")
  xdotool type --delay 50 '787.50'
  # The picture is taken once the window has changed and then stayed the same for a moment.
  last=$before
  for _ in $(seq 50); do
    sleep 0.1
    now=$(image "$win")
    [ "$now" != "$before" ] && [ "$now" = "$last" ] && break
    last=$now
  done
  [ "$now" != "$before" ] || { echo "error: the window did not show the typed amount" >&2; kill "$app"; exit 1; }
  import -window "$win" "$out/$file"
  kill "$app"
  wait "$app" 2>/dev/null || true
}

shot kvsolvarin-scale1.png 1
shot kvsolvarin-scale2.png 2
shot kvsolvarin-saetze-7-5.png 1 --saetze 7/5

# The price list dialog as "kvsolvarin DATEI" opens it, on an export with a row it cannot read.
printf 'Artikel;Bezeichnung;VK brutto;MwSt\n1001;Kaffee 500 g;9,99;19\n1002;Tee;4,49;19\n1003;Torte;auf Anfrage;19\n1004;Zucker;1,19;19\n1005;Brot;3,50;19\n' \
  >"$work/preise.csv"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$build/app/kvsolvarin" "$work/preise.csv" &
app=$!
win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Preisliste umrechnen$' | head -n1) || true
[ -n "$win" ] || { echo "error: the price list dialog did not appear" >&2; kill "$app"; exit 1; }
xdotool windowfocus --sync "$win"
sleep 1
import -window "$win" "$out/kvsolvarin-preisliste.png"
kill "$app"
wait "$app" 2>/dev/null || true
