#!/usr/bin/env bash
# The real binary's command line, without a display: --version and --help print and exit 0, and
# 1 where their output cannot be written; unknown arguments and bad rates are refused with a
# message and exit code 2; Qt's own options pass to Qt; a run without a display ends with a
# German message and exit code 1 rather than Qt's abort.
set -u
bin=$1
version=$2
fail() { echo "FAIL: $*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out=$("$bin" --version) || fail "--version exited $?"
[ "$out" = "kvSolvarin $version" ] || fail "--version printed '$out'"
out=$("$bin" -h) || fail "-h exited $?"
grep -q '^Aufruf: kvsolvarin' <<<"$out" || fail "-h printed '$out'"
grep -q -- '--version  *die Version anzeigen' <<<"$out" || fail "-h lacks --version"
grep -q -- '--saetze A/B  *die Sätze' <<<"$out" || fail "-h lacks --saetze"

for opt in --help --version; do
  err=$("$bin" $opt 2>&1 >/dev/full)
  rc=$?
  [ $rc -eq 1 ] || fail "$opt >/dev/full exited $rc"
  grep -q 'Ausgabe nicht möglich' <<<"$err" || fail "$opt >/dev/full said '$err'"
done

# Arguments, and the message that refuses them.
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  err=$("$bin" $args 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 2 ] || fail "'$args' exited $rc"
  grep -qF "$message" <<<"$err" || fail "'$args' said '$err'"
done <<'EOF'
--bogus|unbekanntes Argument „--bogus“
liste.csv extra|unbekanntes Argument „extra“
--version a.csv x|unbekanntes Argument „x“
-platform offscreen -bogus|unbekanntes Argument „-bogus“
-reverse=1|unbekanntes Argument „-reverse=1“
--saetze|„--saetze“ ohne Satzpaar: erwartet zwei Sätze von 0 bis 99,99 %
--saetze 7|„7“ ist kein Satzpaar: erwartet zwei Sätze von 0 bis 99,99 %
--saetze 100/5|„100/5“ ist kein Satzpaar
--saetze=7/x|„7/x“ ist kein Satzpaar
--saetze 7/5/3|„7/5/3“ ist kein Satzpaar
EOF

# No display: a German message, Qt's reason, and exit code 1 where Qt's abort gives 134.
err=$(timeout 10 "$bin" 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "without a display exited $rc: '$err'"
grep -q '^kvsolvarin: keine grafische Oberfläche erreichbar' <<<"$err" || fail "without a display said '$err'"
grep -q 'platform plugin' <<<"$err" || fail "without a display lost Qt's reason: '$err'"

# Qt's own options pass to Qt: the window opens offscreen and stays until it is ended.
for args in "-platform offscreen" "--platform offscreen -style fusion -reverse" \
            "-platform offscreen -session abc --saetze 7/5" "-platform offscreen -qwindowgeometry 400x300"; do
  # shellcheck disable=SC2086
  timeout 3 "$bin" $args >/dev/null 2>&1
  rc=$?
  [ $rc -eq 124 ] || fail "'$args' exited $rc instead of running"
done
echo ok
