#!/usr/bin/env bash
# flatpak-builder reads the Flatpak manifest, and what it read fits the project: the app id,
# the command, the source folder, Wayland with X11 as the fallback and no network. Building
# needs the KDE runtime from a Flatpak remote, which this check does without.
#   dist/flatpak/check-manifest.sh MANIFEST PYTHON3 APP_ID COMMAND SOURCE_DIR
set -uo pipefail
manifest=$(realpath "$1")
python=$2

if ! command -v flatpak-builder >/dev/null; then
  echo "SKIP: flatpak-builder is not installed (Debian package flatpak-builder; scripts/install-deps.sh --tests)"
  exit 77
fi
# flatpak-builder leaves its state folder where it runs.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
json=$(cd "$work" && flatpak-builder --show-manifest "$manifest" 2>"$work/err")
rc=$?
warnings=$(cat "$work/err")
# A property flatpak-builder does not know is only a warning to it, and a fault to us.
[ $rc -eq 0 ] || { echo "FAIL: flatpak-builder cannot read $manifest: $warnings"; exit 1; }
[ -z "$warnings" ] || { echo "FAIL: flatpak-builder warns: $warnings"; exit 1; }

script=$(cat <<'PY'
import json
import os
import sys

manifest, app_id, command, source_dir = sys.argv[1:]
m = json.load(sys.stdin)
problems = []
if m.get("id") != app_id:
    problems.append(f"id is {m.get('id')!r}, not {app_id!r}")
if m.get("command") != command:
    problems.append(f"command is {m.get('command')!r}, not {command!r}")
args = m.get("finish-args", [])
for needed in ("--socket=wayland", "--socket=fallback-x11", "--share=ipc"):
    if needed not in args:
        problems.append(f"finish-args lack {needed}")
for refused in ("--socket=x11", "--share=network"):
    if refused in args:
        problems.append(f"finish-args grant {refused}")
ours = [mod for mod in m.get("modules", []) if isinstance(mod, dict) and mod.get("name") == "kvsolvarin"]
dirs = [s.get("path") for mod in ours for s in mod.get("sources", []) if s.get("type") == "dir"]
base = os.path.dirname(os.path.abspath(manifest))
if [os.path.realpath(os.path.join(base, d)) for d in dirs] != [os.path.realpath(source_dir)]:
    problems.append(f"the module kvsolvarin builds from {dirs}, not from the source folder {source_dir}")
if any(mod.get("buildsystem") != "cmake-ninja" for mod in ours):
    problems.append("the module kvsolvarin is not built with cmake-ninja")
for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
PY
)
"$python" -c "$script" "$manifest" "$3" "$4" "$5" <<<"$json"
rc=$?
[ $rc -eq 0 ] && echo ok
exit $rc
