#!/bin/sh
# Makes the picture fixtures with ImageMagick 6 (convert). Top row: red, green, blue;
# bottom row: white, black at alpha 128, grey at alpha 0.
set -e
cd "$(dirname "$0")"
convert -size 3x2 xc:'rgba(0,0,0,0)' -alpha set \
  -fill 'rgba(255,0,0,1)' -draw 'point 0,0' -fill 'rgba(0,255,0,1)' -draw 'point 1,0' \
  -fill 'rgba(0,0,255,1)' -draw 'point 2,0' -fill 'rgba(255,255,255,1)' -draw 'point 0,1' \
  -fill 'rgba(0,0,0,0.50196)' -draw 'point 1,1' -fill 'rgba(128,128,128,0)' -draw 'point 2,1' \
  -define png:color-type=6 -define png:bit-depth=8 PNG32:rgba-3x2.png
# 24-bit BMP (rows of 9 bytes padded to 12) and 8-bit grey PNG of the same pixels.
convert rgba-3x2.png -alpha off -type TrueColor BMP3:rgb-3x2.bmp
convert rgba-3x2.png -alpha off -colorspace Gray -depth 8 PNG8:gray-3x2.png
