#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick and writes them beside this script.
# The outputs are committed and embedded at build time; run this only to change a picture.
# Needs the packages imagemagick and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# No time stamps or other varying chunks, so that a re-run gives the same bytes.
png=(-strip -define png:exclude-chunks=date,time,tIME -define png:compression-level=9)

# The mark: a blue rounded square with a white feed arrow over three "lines" of a job.
mark() { # size output
  local s=$1 r=$(( $1 / 6 )) w=$(( $1 - 1 ))
  convert -size "${s}x${s}" xc:none \
    -fill '#1d5fa8' -draw "roundrectangle 0,0 $w,$w $r,$r" \
    -stroke white -strokewidth "$(( s / 12 > 1 ? s / 12 : 1 ))" \
    -draw "line $(( s * 3 / 16 )),$(( s * 5 / 16 )) $(( s * 13 / 16 )),$(( s * 5 / 16 ))" \
    -draw "line $(( s * 3 / 16 )),$(( s / 2 )) $(( s * 10 / 16 )),$(( s / 2 ))" \
    -draw "line $(( s * 3 / 16 )),$(( s * 11 / 16 )) $(( s * 8 / 16 )),$(( s * 11 / 16 ))" \
    -stroke none -fill '#f4b400' \
    -draw "polygon $(( s * 10 / 16 )),$(( s * 9 / 16 )) $(( s * 14 / 16 )),$(( s * 11 / 16 )) $(( s * 10 / 16 )),$(( s * 13 / 16 ))" \
    "${png[@]}" "PNG32:$2"
}
mark 16 appicon16.png
mark 32 appicon32.png
mark 48 appicon48.png
mark 48 dialog.png

# Menu images, 16 x 16.
convert -size 16x16 xc:none -fill '#e8b23a' -stroke '#8a6414' \
  -draw "polygon 1,4 6,4 7,5 14,5 14,13 1,13" -fill '#f6d47a' -draw "polygon 2,7 15,7 13,13 1,13" \
  "${png[@]}" PNG32:load.png
convert -size 16x16 xc:none -fill '#202020' -stroke '#606060' -draw "rectangle 0,2 15,13" \
  -stroke '#5ff05f' -draw "line 3,5 6,8" -draw "line 6,8 3,11" -draw "line 8,11 12,11" \
  "${png[@]}" PNG32:console.png
convert -size 16x16 xc:none -fill '#707070' -stroke '#404040' \
  -draw "polygon 7,0 9,0 9,3 12,2 13,4 11,6 15,7 15,9 11,10 13,12 12,14 9,12 9,15 7,15 7,12 4,14 3,12 5,10 1,9 1,7 5,6 3,4 4,2 7,3" \
  -fill none -stroke '#404040' -draw "circle 8,8 8,10" \
  "${png[@]}" PNG32:settings.png
convert -size 16x16 xc:none -fill '#1d5fa8' -draw "circle 7.5,7.5 7.5,0" \
  -fill white -draw "rectangle 7,6 8,12" -draw "rectangle 7,3 8,4" \
  "${png[@]}" PNG32:about.png

# Logo, 300 x 44: the mark and the program's name.
convert -size 300x44 xc:none \( -size 40x40 xc:none \) -geometry +2+2 -composite \
  \( dialog.png -resize 40x40 \) -geometry +2+2 -composite \
  -font "$font" -pointsize 30 -fill '#1d5fa8' -annotate +50+33 'Feedwell' \
  -pointsize 11 -fill '#505050' -annotate +206+33 'job sender' \
  "${png[@]}" PNG32:logo.png

# Badge, 121 x 36: the makers' name on a dark plate.
convert -size 121x36 xc:none -fill '#303841' -draw "roundrectangle 0,0 120,35 6,6" \
  -font "$font" -pointsize 15 -fill white -gravity center -annotate +0+0 'DORVANE' \
  "${png[@]}" PNG32:badge.png

# Splash, 308 x 93, a 24-bit uncompressed Windows bitmap.
convert -size 308x93 gradient:'#1d5fa8-#0d2f58' \
  \( dialog.png -resize 64x64 \) -geometry +14+14 -composite \
  -font "$font" -pointsize 30 -fill white -annotate +92+48 'Feedwell' \
  -pointsize 12 -fill '#d0dcea' -annotate +94+70 'Dorvane job sender - starting...' \
  -alpha off -type TrueColor -compress None BMP3:splash.bmp
