#!/usr/bin/env bash
# The real binary's command line: --version and --help print and exit 0 without a display;
# anything else is refused with a message and exit code 2.
set -u
bin=$1
fail() { echo "FAIL: $*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out=$("$bin" --version) || fail "--version exited $?"
[ "$out" = "kvSolvarin 1.0.0.2" ] || fail "--version printed '$out'"
out=$("$bin" -h) || fail "-h exited $?"
grep -q '^Aufruf: kvsolvarin' <<<"$out" || fail "-h printed '$out'"
grep -q -- '--version  die Version anzeigen' <<<"$out" || fail "-h lacks the options"

for args in "--bogus" "extra" "--version x" "-platform offscreen"; do
  # shellcheck disable=SC2086
  err=$("$bin" $args 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 2 ] || fail "'$args' exited $rc"
  grep -q 'unbekanntes Argument' <<<"$err" || fail "'$args' said '$err'"
done
echo ok
