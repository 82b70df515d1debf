#!/usr/bin/env bash
# Renders the program's icon, data/icons/org.mirtland.Vorn.svg, to the PNG sizes of the
# hicolor icon theme under data/icons/hicolor, and gathers four of them into the Windows
# icon data/icons/org.mirtland.Vorn.ico (for the .exe's resources). Run it after changing
# the drawing and commit the PNGs and the .ico with it; the build and the window icon use
# the committed files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh librsvg2-bin imagemagick

svg=data/icons/org.mirtland.Vorn.svg
for size in 16 22 24 32 48 64 128 256; do
    dir=data/icons/hicolor/${size}x${size}/apps
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" \
        --output "$dir/org.mirtland.Vorn.png"
    echo "$dir/org.mirtland.Vorn.png"
done

# 16, 32, 48 and 256 pixels: what Explorer and the Start menu ask for.
ico=data/icons/org.mirtland.Vorn.ico
convert data/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/org.mirtland.Vorn.png "$ico"
echo "$ico"
