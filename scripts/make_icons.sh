#!/usr/bin/env bash
# Renders the program's icon (data/desktop/*.svg) into the PNG sizes of the
# hicolor theme. Run after changing the SVG; the PNGs are committed so that
# a build needs no renderer.
set -euo pipefail
cd "$(dirname "$0")/../data/desktop"
svg=org.kestrelanalyser.Kestrel.svg
for size in 16 24 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  convert -background none -density 384 "$svg" -resize "${size}x${size}" "icons/${size}x${size}/org.kestrelanalyser.Kestrel.png"
done
