#!/usr/bin/env bash
# Draws Tamsary's pictures with ImageMagick and writes them beside this script: the product logo and
# the splash picture at the display scales 100, 125, 150 and 200 per cent, and the notice shown
# while the fonts for importing PostScript are prepared. The outputs are committed and compiled in;
# run this only to change a picture. Needs the packages imagemagick and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")"
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
regular=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
# No time stamps or other varying chunks, so that a re-run gives the same bytes.
png=(-strip -define png:exclude-chunks=date,time,tIME -define png:compression-level=9)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The mark, 600 x 600: a teal plate with a tool path cut into it, ending at an orange cutter.
convert -size 600x600 xc:none \
  -fill '#0f6e7a' -draw "roundrectangle 0,0 599,599 110,110" \
  -fill none -stroke white -strokewidth 56 -draw "polyline 150,450 150,150 450,150 450,330 300,330" \
  -stroke none -fill '#f28c28' -draw "circle 300,330 300,400" \
  "$work/mark.png"

# Logo, drawn at 1600 x 648 (the shape of every size) and scaled to each.
convert -size 1600x648 xc:none \( "$work/mark.png" -resize 520x520 \) -geometry +40+64 -composite \
  \( -size 920x340 -background none -font "$bold" -fill '#263238' -gravity west label:'Plenor' \) \
  -gravity northwest -geometry +620+154 -composite \
  "$work/logo.png"
for size in 200x81 250x101 300x121 400x161; do
  convert "$work/logo.png" -filter Lanczos -resize "$size!" "${png[@]}" "PNG32:logo-$size.png"
done

# Splash, drawn at 2000 x 1000: a dark plate with rounded corners, the mark, the name and a path.
convert -size 2000x1000 gradient:'#13808d-#08343a' \
  \( -size 2000x1000 xc:black -fill white -draw "roundrectangle 0,0 1999,999 90,90" \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  \( "$work/mark.png" -resize 360x360 \) -geometry +170+200 -composite \
  \( -size 1100x300 -background none -font "$bold" -fill white -gravity west label:'Plenor' \) \
  -gravity northwest -geometry +620+230 -composite \
  -stroke '#f28c28' -strokewidth 14 -draw "line 170,760 700,760" -draw "line 700,760 700,820" \
  -draw "line 700,820 1300,820" -draw "line 1300,820 1300,760" -draw "line 1300,760 1830,760" \
  "$work/splash.png"
for size in 500x250 625x313 750x375 1000x500; do
  convert "$work/splash.png" -filter Lanczos -resize "$size!" "${png[@]}" "PNG32:splash-$size.png"
done

# The font notice, 502 x 251 and opaque.
convert -size 502x251 xc:'#f4f6f8' -fill none -stroke '#0f6e7a' -strokewidth 2 -draw "rectangle 1,1 500,249" \
  -stroke none \( "$work/mark.png" -resize 56x56 \) -geometry +24+24 -composite \
  -font "$bold" -pointsize 20 -fill '#263238' -annotate +96+60 'Preparing fonts' \
  \( -size 454x130 -background '#f4f6f8' -font "$regular" -pointsize 15 -fill '#37474f' \
     caption:'The fonts for importing PostScript are being prepared for the first time. This takes between 30 seconds and 6 minutes, and happens only once.' \) \
  -geometry +24+100 -composite \
  -alpha off "${png[@]}" PNG24:font-notice-502x251.png
