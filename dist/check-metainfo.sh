#!/usr/bin/env bash
# Validates the AppStream metainfo pedantically and fails on every finding, infos included.
# The one let through is the <developer> tag on validators older than AppStream 1.0 (Debian
# 12 has 0.16), which do not know it yet; newer ones check it like any other tag. Those older
# validators do not measure the summary either, so this does: software centres cut it after
# 35 characters.
#   dist/check-metainfo.sh APPSTREAMCLI PYTHON3 METAINFO
set -uo pipefail
appstreamcli=$1
python=$2
metainfo=$3

out=$("$appstreamcli" validate --pedantic --no-net --no-color "$metainfo" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: appstreamcli exited $rc"; exit 1; }
findings=$(grep -E '^[EWIP]: ' <<<"$out" | grep -vE '^I: [^:]+:[0-9]+: unknown-tag developer$')
[ -z "$findings" ] || { echo "FAIL: the metainfo has findings:"; echo "$findings"; exit 1; }

"$python" - "$metainfo" <<'PY' || exit 1
import sys
import xml.etree.ElementTree as ET

LANG = "{http://www.w3.org/XML/1998/namespace}lang"
summaries = ET.parse(sys.argv[1]).getroot().findall("summary")
if not summaries:
    sys.exit("FAIL: no summary")
for summary in summaries:
    text = summary.text or ""
    if len(text) > 35:
        sys.exit(f"FAIL: the summary ({summary.get(LANG, 'C')}) has {len(text)} characters: {text}")
PY
echo ok
