#!/usr/bin/env bash
# Writes the PSD fixtures and their PNG twins once; the files are kept beside this script and the
# tests read them. Needs ImageMagick 6 (Debian's imagemagick package, installed by scripts/setup).
# Each PSD is written from the same source image as its PNG, so the PNG is the expected picture.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert

# A 23 x 17 picture where every pixel differs: red across, green down, blue in a pattern.
$im -size 23x17 xc:black \
  -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' -channel B -fx '((i*7+j*3)%11)/10' +channel \
  -depth 8 PNG24:source_rgb.png
$im source_rgb.png -colorspace Gray -depth 8 PNG8:source_grey.png
$im source_rgb.png -colors 12 -type Palette -depth 8 PNG8:source_palette.png
# Alpha falling from opaque at the left to clear at the right.
$im source_rgb.png \( -size 17x23 gradient:white-black -rotate -90 \) -alpha off -compose CopyOpacity -composite \
  -depth 8 PNG32:source_rgba.png

for compress in None RLE; do
  tag=$([ "$compress" = None ] && echo raw || echo rle)
  $im source_rgb.png -depth 8 -compress "$compress" "rgb8_$tag.psd"
  $im source_rgb.png -depth 16 -compress "$compress" "rgb16_$tag.psd"
  $im source_grey.png -colorspace Gray -depth 8 -compress "$compress" "grey8_$tag.psd"
  $im source_grey.png -colorspace Gray -depth 16 -compress "$compress" "grey16_$tag.psd"
  $im source_rgb.png -colorspace CMYK -depth 8 -compress "$compress" "cmyk8_$tag.psd"
  $im source_palette.png -type Palette -depth 8 -compress "$compress" "palette8_$tag.psd"
  $im source_rgba.png -depth 8 -compress "$compress" "rgba8_$tag.psd"
done
