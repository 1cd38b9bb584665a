#!/bin/bash
# Renders the button icons (resources/images/*.png) from the vector sources in
# scripts/icons: a shared badge (common.mvg) under each glyph, drawn at four times the
# final size and scaled down, so every edge is smoothly anti-aliased.
# Needs ImageMagick's convert. Usage: scripts/make-icons.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sources=$here/icons
out=$here/../resources/images
size=128
oversample=4

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in play stop vol info; do
    big=$((size * oversample))
    {
        echo "viewbox 0 0 $big $big"
        echo "scale $oversample,$oversample"
        grep -hv '^#' "$sources/common.mvg" "$sources/$name.mvg"
    } > "$work/$name.mvg"
    convert -background none "mvg:$work/$name.mvg" -filter Lanczos -resize "${size}x${size}" +repage \
        -strip -depth 8 -define png:color-type=6 "$out/$name.png"
    echo "$out/$name.png"
done
