#!/usr/bin/env bash
# Renders the menu icon's sizes from its SVG into dist/icons/hicolor.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
icons="$(cd "$(dirname "$0")/../.." && pwd)/dist/icons/hicolor"
svg="$icons/scalable/apps/io.github.tunewell.Tunewell.svg"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x${size}/apps/io.github.tunewell.Tunewell.png"
done
