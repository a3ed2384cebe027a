#!/bin/bash
# Hears the program the way a blind user does: runs it under Orca (the GNOME screen reader) on a
# private, headless X display and records every utterance Orca sends to speech. Nothing is
# played; the log is the result.
#
#   app/tests/orca_session.sh BINARY STEPS OUTDIR [ARGS...]
#
# STEPS is a bash file sourced once the window has the keyboard and Orca has spoken it; it may
# call
#   step TEXT      mark the start of a step in the log
#   key KEYS...    xdotool key (e.g. key Tab, key alt+n, key ctrl+shift+c)
#   typ TEXT       xdotool type
#   quiet SECONDS  wait until Orca has said nothing for that long (at most 15 s)
#   shot NAME      a screenshot OUTDIR/NAME.png
# Afterwards OUTDIR/spoken.txt holds the steps ("==== TEXT") and Orca's utterances merged by
# time, and OUTDIR/orca-debug.out Orca's whole debug log ("ERROR" and "bad content" lines show
# events Orca received but could not speak).
# Exits 77 (skipped) with a message where a tool is missing or Orca or the display does not
# come up, 1 where the program does not show its window.
# Needs (Debian): orca speech-dispatcher espeak-ng xvfb xdotool at-spi2-core dbus imagemagick.
# Runs itself inside a private D-Bus session; run it as any user (root works too).
set -u
SKIP=77
if [ -z "${ORCA_SESSION_INNER:-}" ]; then
  [ $# -ge 3 ] || { sed -n '2,22s/^# \{0,1\}//p' "$0" >&2; exit 2; }
  for tool in dbus-run-session Xvfb xdotool orca speech-dispatcher /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $SKIP; }
  done
  exec env ORCA_SESSION_INNER=1 dbus-run-session -- "$0" "$@"
fi
BIN=$(readlink -f "$1"); STEPS=$(readlink -f "$2"); OUT=$(readlink -m "$3"); shift 3
mkdir -p "$OUT"; rm -f "$OUT"/*.png; : >"$OUT/steps.log"
WORK=$(mktemp -d /tmp/orca-session-XXXXXX)
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/speech-dispatcher"; chmod 700 "$XDG_RUNTIME_DIR"
export LANG=${ORCA_LANG:-C.UTF-8}
# speech-dispatcher must not wait for a sound card: send its audio to ALSA's null device.
{ cat /etc/speech-dispatcher/speechd.conf; echo 'AudioOutputMethod "alsa"'; echo 'AudioALSADevice "null"'; } \
  >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
DEBUG=$OUT/orca-debug.out
: >"$DEBUG"

source "$(dirname "$0")/../../testing/x_server.sh"
cleanup() { stop_started; rm -rf "$WORK"; }
trap cleanup EXIT
# Waits up to $1 seconds for the command after it to succeed.
within() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
spoken() { grep -a -c "SPEECH OUTPUT" "$DEBUG"; }
spoken_more_than() { [ "$(spoken)" -gt "$1" ]; }

start_xvfb 1280x800 "$OUT" || { echo "SKIP: the X server did not come up"; exit $SKIP; }
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$OUT/atspi.log" 2>&1 & pids+=($!)
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null
# Started here rather than by Orca: on a busy machine its start (with espeak-ng's) can outlast
# the ten seconds after which Orca gives up on anything it waits for.
speech-dispatcher --run-single --timeout 0 >"$OUT/speechd.log" 2>&1 & pids+=($!)
within 30 test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ||
  { echo "SKIP: speech-dispatcher did not start (see $OUT/speechd.log)"; exit $SKIP; }
# Orca unchanged, but with its debug file written line by line, so that the steps can wait for
# its words and nothing is lost when the session ends.
/usr/bin/python3 - --replace --debug-file="$DEBUG" >"$OUT/orca.stdout" 2>&1 <<'PY' & pids+=($!)
import builtins, runpy, sys
_open = builtins.open
def _open_lines(file, mode='r', *a, **k):
    if isinstance(file, str) and file.endswith('orca-debug.out') and 'w' in mode:
        return _open(file, mode, buffering=1)
    return _open(file, mode, *a, **k)
builtins.open = _open_lines
sys.argv[0] = '/usr/bin/orca'
runpy.run_path('/usr/bin/orca', run_name='__main__')
PY
# Orca greets once it listens to the accessibility bus and speaks.
within 60 grep -aq "SPEECH OUTPUT" "$DEBUG" || { echo "SKIP: Orca did not start (see $OUT/orca.stdout)"; exit $SKIP; }

step() { echo "$(date +%H:%M:%S.%6N) STEP $*" >>"$OUT/steps.log"; }
key() { xdotool key --delay 100 "$@"; }
typ() { xdotool type --delay 100 -- "$@"; }
shot() { import -window root "$OUT/$1.png" 2>/dev/null; }
quiet() {
  # Orca's words land some hundred milliseconds after a key, and later under load.
  local count last=$(spoken) still=0 deadline=$((SECONDS + 15))
  local ticks=$(awk -v s="$1" 'BEGIN { print int(s * 10) }')
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.1; count=$(spoken)
    if [ "$count" = "$last" ]; then still=$((still + 1)); else still=0; last=$count; fi
    [ $still -ge "$ticks" ] && return 0
  done
}

step "start program"
before=$(spoken)
# The program must find the accessibility bus through D-Bus itself: no AT_SPI_BUS_ADDRESS.
env -u AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$BIN" "$@" >"$OUT/app.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^KORVANT Solvarin$' | head -n 1)
[ -n "$window" ] || { echo "FAIL: the program showed no window"; cat "$OUT/app.log"; exit 1; }
# No window manager here: the window gets the keyboard from us.
xdotool windowfocus --sync "$window"
within 30 spoken_more_than "$before" || echo "Orca did not speak the window"
quiet 1
# shellcheck disable=SC1090
source "$STEPS"
step "end"
{ grep "STEP" "$OUT/steps.log" | sed 's/^\([0-9:.]*\) STEP /\1 ==== /'
  grep -a "SPEECH OUTPUT" "$DEBUG" | sed "s/^\([0-9:.]*\) - SPEECH OUTPUT: /\1     /; s/ *{.*}\$//"
} | sort -k1,1 >"$OUT/spoken.txt"
echo "$(grep -c '^[0-9:.]*     ' "$OUT/spoken.txt") utterances; see $OUT/spoken.txt"
