#!/bin/bash
# Renders the button icons (resources/images/*.png) and the application icon at the usual
# desktop sizes (scripts/package/icons/SIZE.png) from the vector sources in scripts/icons: a
# shared badge (common.mvg) under each glyph, drawn at four times the final size and scaled
# down, so every edge is smoothly anti-aliased.
# Needs ImageMagick's convert. Usage: scripts/make-icons.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sources=$here/icons
out=$here/../resources/images
size=128  # the glyphs are drawn on a 128-unit square
oversample=4

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render () {  # glyph size output
    local name=$1 size=$2 big=$(($2 * oversample)) scale
    scale=$(awk -v b="$big" 'BEGIN { print b / 128 }')
    {
        echo "viewbox 0 0 $big $big"
        echo "scale $scale,$scale"
        grep -hv '^#' "$sources/common.mvg" "$sources/$name.mvg"
    } > "$work/$name.mvg"
    convert -background none "mvg:$work/$name.mvg" -filter Lanczos -resize "${size}x${size}" +repage \
        -strip -depth 8 -define png:color-type=6 "$3"
    echo "$3"
}

for name in play stop vol info; do
    render "$name" "$size" "$out/$name.png"
done

mkdir -p "$here/package/icons"
for app_size in 16 22 24 32 48 64 128 256; do
    render quorbel "$app_size" "$here/package/icons/$app_size.png"
done
