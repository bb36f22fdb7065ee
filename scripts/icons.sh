#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the program's icon data/icons/ionlog.svg as the PNG files beside it,
# at the sizes desktops ask for. Run after changing the drawing; commit both.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
command -v rsvg-convert >/dev/null || bash ../../scripts/install-packages.sh icons
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" ionlog.svg -o "ionlog-$size.png"
done
