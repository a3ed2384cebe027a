#!/usr/bin/env bash
# The manual page renders without a single groff warning, and documents every option in the
# list of the program's own --help.
#   dist/check-manpage.sh PAGE PROGRAM
set -uo pipefail
page=$1
bin=$2
fail() { echo "FAIL: $*"; exit 1; }

warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -P-cbou "$page" 2>/dev/null)

help=$(QT_QPA_PLATFORM=offscreen "$bin" --help) || fail "--help exited $?"
options=$(sed -nE 's/^ +((-[a-z]), )?(--[a-z][a-z-]*).*/\2 \3/p' <<<"$help")
[ -n "$options" ] || fail "--help names no option: $help"
for option in $options; do
  grep -qF -- "$option" <<<"$text" || fail "the page does not document $option"
done
echo ok
