#!/usr/bin/env bash
# Renders the program's icon, data/icons/org.mirtland.Vorn.svg, to the PNG sizes listed in
# data/icons/sizes, in the hicolor icon theme under data/icons/hicolor. Run it after changing the drawing and commit
# the PNGs with it; the build and the window icon use the committed files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh librsvg2-bin

svg=data/icons/org.mirtland.Vorn.svg
read -r -a sizes <data/icons/sizes  # one line of sizes
for size in "${sizes[@]}"; do
    dir=data/icons/hicolor/${size}x${size}/apps
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" \
        --output "$dir/org.mirtland.Vorn.png"
    echo "$dir/org.mirtland.Vorn.png"
done
