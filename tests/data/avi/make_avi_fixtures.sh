#!/bin/sh
# Makes the AVI fixtures of the frame reader tests with ffmpeg (run from any folder).
#   raw24.avi    3 frames 32 x 24, uncompressed 24-bit DIB (rawvideo bgr24)
#   raw32.avi    2 frames 20 x 10, uncompressed 32-bit DIB (rawvideo bgra)
#   pal8.avi     2 frames 18 x 12, uncompressed 8-bit DIB with its palette (rawvideo pal8)
#   mjpeg.avi    3 frames 32 x 24, Motion JPEG (4:4:4)
#   mjpeg420.avi 2 frames 32 x 24, Motion JPEG (4:2:0, as cameras write it)
#   yuy2.avi, uyvy.avi, i420.avi, yv12.avi, grey.avi
#                2 frames 32 x 24 each, raw YUV (packed 4:2:2, planar 4:2:0 in both chroma orders,
#                luminance only as Y800); yv12.avi holds the frames of i420.avi, its chroma
#                planes exchanged as that layout stores them
#   mpeg4.avi    2 frames 32 x 24, MPEG-4 part 2: a codec the reader does not decode
#   audio.avi    a sound stream only
#   *.bgr        the decoded frames one after the other, 24-bit B,G,R pixels, rows from the
#                top of the picture: ffmpeg's decoding, and for mjpeg420.avi djpeg's decoding of
#                each JPEG frame (ffmpeg upsamples the chroma of 4:2:0 its own way)
set -e
cd "$(dirname "$0")"
src="testsrc2=size=32x24:rate=5"
ff() { ffmpeg -v error -y -bitexact "$@"; }
ff -f lavfi -i "$src" -frames:v 3 -c:v rawvideo -pix_fmt bgr24 raw24.avi
ff -f lavfi -i "testsrc2=size=20x10:rate=5" -frames:v 2 -c:v rawvideo -pix_fmt bgra raw32.avi
ff -f lavfi -i "testsrc2=size=18x12:rate=5" -frames:v 2 -vf format=pal8 -c:v rawvideo pal8.avi
ff -f lavfi -i "$src" -frames:v 3 -c:v mjpeg -pix_fmt yuvj444p -q:v 2 mjpeg.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v mjpeg -pix_fmt yuvj420p -q:v 2 mjpeg420.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v rawvideo -pix_fmt yuyv422 yuy2.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v rawvideo -pix_fmt uyvy422 uyvy.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v rawvideo -pix_fmt yuv420p i420.avi
ff -f lavfi -i "$src" -frames:v 2 -vf format=yuv420p,shuffleplanes=0:2:1 -pix_fmt yuv420p -c:v rawvideo -vtag YV12 yv12.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v rawvideo -pix_fmt gray grey.avi
ff -f lavfi -i "$src" -frames:v 2 -c:v mpeg4 mpeg4.avi
ff -f lavfi -i "sine=frequency=440:sample_rate=8000" -t 0.05 -c:a pcm_u8 audio.avi
for name in raw24 raw32 pal8 mjpeg yuy2 uyvy i420 yv12 grey; do
    ff -i $name.avi -f rawvideo -pix_fmt bgr24 $name.bgr
done
work=$(mktemp -d)
ff -i mjpeg420.avi -c:v copy -f image2 "$work/frame%d.jpg"
: >mjpeg420.bgr
for jpeg in "$work"/frame1.jpg "$work"/frame2.jpg; do
    djpeg -ppm "$jpeg" >"$work/frame.ppm"
    ff -i "$work/frame.ppm" -f rawvideo -pix_fmt bgr24 "$work/frame.bgr"
    cat "$work/frame.bgr" >>mjpeg420.bgr
done
rm -r "$work"
