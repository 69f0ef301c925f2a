#!/usr/bin/env bash
# Redraws the shipped pictures (splash, about and update banners) into data/res/images.
# Needs ImageMagick and the DejaVu fonts.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/data/res/images"
F=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
R=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
GRADIENT='#12b3a0-#3a2e95'

bars=""; x=300
for h in 40 70 110 85 140 100 60 120 90 50 75 35; do
  bars="$bars roundrectangle $x,$((270-h)) $((x+10)),270 5,5"; x=$((x+17))
done
convert -size 520x300 -define gradient:angle=135 gradient:"$GRADIENT" \
  \( -size 520x300 xc:none -fill 'rgba(255,255,255,0.16)' -draw "$bars" \) -composite \
  -fill 'rgba(255,255,255,0.10)' -draw "circle 470,40 470,150" \
  -fill white -draw "circle 78,92 78,50" -fill '#2a6fa0' -font $F -pointsize 52 -annotate +60+112 '♪' \
  -fill white -font $F -pointsize 58 -annotate +140+115 'Tunewell' \
  \( -size 520x300 xc:none -fill white -draw "roundrectangle 0,0 519,299 26,26" \) -compose DstIn -composite \
  "$out/splash.png"
convert -size 373x96 -define gradient:angle=135 gradient:"$GRADIENT" \
  -fill 'rgba(255,255,255,0.12)' -draw "circle 350,10 350,90" \
  -fill white -draw "circle 48,48 48,20" -fill '#2a6fa0' -font $F -pointsize 36 -annotate +36+62 '♪' \
  -fill white -font $F -pointsize 34 -annotate +92+58 'Tunewell' \
  -fill 'rgba(255,255,255,0.85)' -font $R -pointsize 13 -annotate +94+80 'Songs from the web, saved as MP3' \
  "$out/about.png"
convert -size 373x65 -define gradient:angle=135 gradient:"$GRADIENT" \
  -fill white -draw "circle 34,32 34,12" -fill '#2a6fa0' -font $F -pointsize 26 -annotate +25+42 '♪' \
  -fill white -font $F -pointsize 24 -annotate +66+34 'Tunewell Update' \
  -fill 'rgba(255,255,255,0.85)' -font $R -pointsize 12 -annotate +67+52 'Checking for a newer version' \
  "$out/update.png"

# The spin boxes' arrows of the skins, in each skin's muted text colour.
pictures="$(dirname "$out")/../skins/pictures"
mkdir -p "$pictures"
for skin in daylight:'#5b6170' midnight:'#aab2bf'; do
  name=${skin%%:*}; colour=${skin#*:}
  convert -size 10x6 xc:none -fill "$colour" -draw "polygon 0,5.5 5,0.5 10,5.5" "$pictures/$name-up.png"
  convert -size 10x6 xc:none -fill "$colour" -draw "polygon 0,0.5 5,5.5 10,0.5" "$pictures/$name-down.png"
done
