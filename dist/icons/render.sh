#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG (needs rsvg-convert from librsvg2-bin).
# The sizes are those of ./sizes, which CMake installs.
set -euo pipefail
cd "$(dirname "$0")"
while read -r size; do
  rsvg-convert -w "$size" -h "$size" de.korvant.kvsolvarin.svg -o "de.korvant.kvsolvarin-$size.png"
done <sizes
