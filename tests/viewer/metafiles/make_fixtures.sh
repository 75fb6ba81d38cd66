#!/usr/bin/env bash
# Writes the metafile fixtures and their reference renders once; the files are kept beside this
# script and the tests read them. Each drawing is written as SVG here, then exported by two other
# programs as EMF, as WMF and as PNG; the PNG is the producer's own render of the same drawing and
# is the reference for both of its metafiles. Needs (Debian): inkscape, libreoffice-draw-nogui,
# imagemagick and python3; gnuplot makes the plot (below). None of them is needed to build or test.
#
# Producers, and what their files exercise:
#   Inkscape 1.2   EMF: paths (begin, end, fill, stroke, stroke and fill), Bezier and line records,
#                  geometric pens, world transforms, save/restore, a stretch-DIB bitmap drawn
#                  without smoothing; WMF (placeable, 1200 units per inch): polygons and
#                  polylines (curves flattened), pens and brushes, a stretched DIB.
#                  Its WMF of text keeps the glyphs as filled polygons (its "u" with diaeresis is
#                  written with a polygon of no points and the dots' points shifted, and is drawn so
#                  by every reader).
#   Inkscape 1.2   EMF (dashes): geometric pens with user-style dash entries, flat and round caps,
#                  miter and bevel joins.
#   gnuplot 5.4    EMF: a plot whose text is ExtTextOutA (8-bit characters in the font's character
#                  set) with a spacing array, turned and aligned, and whose dotted grid is short
#                  segments drawn by CreatePen pens with the flat cap and miter join bits; its
#                  reference is the same plot from gnuplot's cairo PNG terminal, which lays the plot
#                  out by its own font metrics (text and frame lie a few pixels apart from the EMF).
#   LibreOffice 7.4 EMF: EMF+ records with their EMF fallback (the fallback is drawn), anisotropic
#                  mapping, clip rectangle, pens and brushes made and deleted per shape, ExtTextOutW
#                  with a font; WMF (placeable): polygons, TextOut in the ANSI character set with
#                  regular, bold and italic fonts; the same WMF without its placeable header.
# LibreOffice writes the EMF frame as its page less a 1.39 mm border on every side (its drawing
# begins at -139 hundredths of a millimetre), while its PNG is the whole page, one pixel larger
# and drawn half a pixel to the right and down; its EMF reference is therefore that PNG cut by six
# pixels on every side. Its WMF holds the same drawing with the placeable box as that frame, so the
# same PNG is its reference. Its WMF of text is compared with LibreOffice's own render of that WMF,
# which it draws at the box's size in the middle of an A4 page, cut out of the page. Without the
# placeable header the reference is ImageMagick's render (ImageMagick reads WMF through libwmf),
# sized from the drawing's extent, as no producer gives that file a size. The Inkscape WMF files'
# reference is Inkscape's PNG.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" # a private LibreOffice profile
mkdir -p "$HOME"

# An 8 x 6 bitmap where every pixel differs, for the bitmap records.
convert -size 8x6 xc:black -channel R -fx 'i/7' -channel G -fx 'j/5' -channel B -fx '(i+j)%2' +channel \
  -depth 8 PNG24:"$work/tile.png"
tile=$(base64 -w0 "$work/tile.png")

cat > "$work/shapes.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="160" height="120" viewBox="0 0 160 120">
  <rect x="0" y="0" width="160" height="120" fill="#ffffff"/>
  <rect x="10" y="10" width="60" height="40" fill="#d02020" stroke="#000000" stroke-width="2"/>
  <ellipse cx="115" cy="35" rx="35" ry="22" fill="#2050d0"/>
  <polygon points="20,110 50,65 80,110" fill="#20a040" stroke="#104020" stroke-width="3"/>
  <path d="M95 70 C 110 60, 140 60, 150 80 L 150 110 L 95 110 Z" fill="#f0c020" stroke="#603000" stroke-width="2"/>
  <polyline points="5,60 30,55 55,62" fill="none" stroke="#800080" stroke-width="4"/>
</svg>
EOF
cat > "$work/arcs.svg" <<EOF
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="160" height="120" viewBox="0 0 160 120">
  <rect x="0" y="0" width="160" height="120" fill="#ffffff"/>
  <rect x="8" y="8" width="64" height="44" rx="10" ry="10" fill="#40b0e0" stroke="#102040" stroke-width="2"/>
  <path d="M115 35 L115 10 A25 25 0 1 1 90 35 Z" fill="#e05050" stroke="#400000" stroke-width="2"/>
  <path d="M20 110 A30 30 0 0 1 70 70" fill="none" stroke="#208020" stroke-width="5"/>
  <image x="90" y="68" width="64" height="48" preserveAspectRatio="none" image-rendering="optimizeSpeed" xlink:href="data:image/png;base64,$tile"/>
  <g transform="rotate(-20 40 90)"><rect x="25" y="82" width="30" height="16" fill="#a060c0"/></g>
</svg>
EOF
cat > "$work/text.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="80" viewBox="0 0 200 80">
  <rect x="0" y="0" width="200" height="80" fill="#ffffff"/>
  <rect x="4" y="4" width="192" height="72" fill="#e8f0ff" stroke="#203060" stroke-width="2"/>
  <text x="14" y="50" font-family="DejaVu Sans" font-size="28" fill="#a01010">Tavrine</text>
</svg>
EOF

cat > "$work/dash.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="160" height="120" viewBox="0 0 160 120">
  <rect x="0" y="0" width="160" height="120" fill="#ffffff"/>
  <path d="M10 20 L150 20" fill="none" stroke="#1030a0" stroke-width="4" stroke-dasharray="12 8"/>
  <path d="M10 50 L150 50" fill="none" stroke="#a02010" stroke-width="6" stroke-dasharray="2 10" stroke-linecap="round"/>
  <path d="M10 110 L40 75 L70 100 L100 75 L130 110" fill="none" stroke="#108030" stroke-width="3" stroke-dasharray="10 4 2 4" stroke-linejoin="bevel"/>
  <rect x="110" y="80" width="40" height="25" fill="none" stroke="#000000" stroke-width="2" stroke-dasharray="6 3"/>
</svg>
EOF

for drawing in shapes arcs dash; do
  inkscape "$work/$drawing.svg" --export-type=emf --export-filename="ink_$drawing.emf" 2>/dev/null
  [ "$drawing" = dash ] || inkscape "$work/$drawing.svg" --export-type=wmf --export-filename="ink_$drawing.wmf" 2>/dev/null
  inkscape "$work/$drawing.svg" --export-type=png --export-background=white --export-background-opacity=1 \
    --export-filename="$work/ink_$drawing.png" 2>/dev/null
  convert "$work/ink_$drawing.png" -alpha off -strip PNG24:"ink_$drawing.png"
done

for drawing in shapes text; do
  for kind in emf wmf png; do
    soffice --headless --convert-to "$kind" "$work/$drawing.svg" --outdir "$work/lo" > /dev/null 2>&1
  done
  cp "$work/lo/$drawing.emf" "lo_$drawing.emf"
  # The page less LibreOffice's border (see above).
  size=$(identify -format '%wx%h' "$work/lo/$drawing.png")
  w=$(( ${size%x*} - 12 )); h=$(( ${size#*x} - 12 ))
  convert "$work/lo/$drawing.png" -crop "${w}x${h}+6+6" +repage -background white -flatten -alpha off -strip \
    PNG24:"lo_$drawing.png"
done
cat > "$work/accents.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="240" height="150" viewBox="0 0 240 150">
  <rect x="0" y="0" width="240" height="150" fill="#ffffff"/>
  <polygon points="150,10 230,10 230,60 150,60" fill="#2050d0"/>
  <polygon points="160,140 195,75 230,140" fill="#20a040"/>
  <text x="10" y="40" font-family="DejaVu Sans" font-size="28" fill="#000000">ÄÖü é</text>
  <text x="10" y="85" font-family="DejaVu Sans" font-size="28" fill="#000000">Hill</text>
  <text x="10" y="130" font-family="DejaVu Sans" font-size="28" font-weight="bold" fill="#000000">Hill</text>
  <text x="80" y="130" font-family="DejaVu Sans" font-size="28" font-style="italic" fill="#000000">Hill</text>
</svg>
EOF
inkscape "$work/accents.svg" --export-type=wmf --export-filename=ink_accents.wmf 2>/dev/null
inkscape "$work/accents.svg" --export-type=png --export-background=white --export-background-opacity=1 \
  --export-filename="$work/ink_accents.png" 2>/dev/null
convert "$work/ink_accents.png" -alpha off -strip PNG24:ink_accents.png
soffice --headless --convert-to wmf "$work/accents.svg" --outdir "$work/lo" > /dev/null 2>&1
cp "$work/lo/shapes.wmf" lo_shapes.wmf
cp "$work/lo/accents.wmf" lo_accents.wmf

# LibreOffice's render of its placeable WMF of text: the box (at its units per inch, 96 dpi) cut
# out of the middle of the A4 page it draws the picture on.
lo_wmf_reference() {
  local name=$1
  soffice --headless --convert-to png "$name.wmf" --outdir "$work/render" > /dev/null 2>&1
  read -r w h x y < <(python3 - "$name.wmf" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
left, top, right, bottom, inch = struct.unpack_from('<hhhhH', d, 6)
w, h = (right - left) * 96 / inch, (bottom - top) * 96 / inch
print(round(w), round(h), round((210 / 25.4 * 96 - w) / 2), round((297 / 25.4 * 96 - h) / 2))
PY
)
  convert "$work/render/$name.png" -crop "${w}x${h}+${x}+${y}" +repage -background white -flatten -alpha off -strip \
    PNG24:"${name}_wmf.png"
}
lo_wmf_reference lo_accents
# The standard metafile inside LibreOffice's WMF, without its placeable header: a metafile that
# states no size of its own.
tail -c +23 lo_shapes.wmf > lo_bare.wmf
convert -density 96 lo_bare.wmf -background white -flatten -alpha off -strip PNG24:lo_bare_wmf.png

# A small plot with a title, axis labels, tick labels, a key and a dotted grid (along x only, to
# keep the file small: every dot is a move and a line record).
cat > "$work/plot.gp" <<'EOF'
set title "Damped wave"
set xlabel "time (s)"
set ylabel "amplitude"
set grid xtics
set key top right
set samples 30
set xrange [0:10]
set yrange [-1:1]
set xtics 5
set ytics 1
plot exp(-x/4)*cos(2*x) title "signal" lw 2
EOF
gnuplot -e 'set terminal emf size 280,200; set output "gp_plot.emf"' "$work/plot.gp"
gnuplot -e "set terminal pngcairo size 280,200; set output '$work/gp_plot.png'" "$work/plot.gp"
convert "$work/gp_plot.png" -background white -flatten -alpha off -strip PNG24:gp_plot.png
