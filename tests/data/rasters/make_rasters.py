#!/usr/bin/python3
"""Makes the raster fixtures with Pillow (Debian python3-pil) and ImageMagick 6 (convert),
and the JPEG references with djpeg (libjpeg-turbo-progs).

Pixel values, (x, y) with y counted from the top row:
  grey 8-bit  4 x 3:  G8(x, y)  = 20 * x + 70 * y + 5
  grey 16-bit 4 x 3:  G16(x, y) = 257 * G8(x, y) + 3 * x
  RGB 8-bit   4 x 3:  R = 10 x + 60 y + 1, G = 200 - 30 x - 7 y, B = 5 x y + 3
  RGB 16-bit  4 x 3:  each channel 257 * its 8-bit value + y
PNG grey 16-bit with alpha 3 x 2: grey rows (0, 1000, 65535), (256, 4660, 30000);
  alpha rows (65535, 32768, 0), (1, 255, 40000).
"""
import os
import struct
import subprocess

from PIL import Image, PngImagePlugin, TiffImagePlugin

os.chdir(os.path.dirname(os.path.abspath(__file__)))
W, H = 4, 3


def g8(x, y): return 20 * x + 70 * y + 5
def g16(x, y): return 257 * g8(x, y) + 3 * x
def rgb8(x, y): return (10 * x + 60 * y + 1, 200 - 30 * x - 7 * y, 5 * x * y + 3)
def rgb16(x, y): return tuple(257 * c + y for c in rgb8(x, y))


def raw(values, fmt):
    return b"".join(struct.pack(fmt, v) for v in values)


def pixels(f):
    return [f(x, y) for y in range(H) for x in range(W)]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def magick(*args):
    subprocess.run(["convert", *args], check=True)


# Raw inputs for ImageMagick (big-endian 16-bit samples), removed at the end.
write("g8.raw", bytes(pixels(g8)))
write("g16.raw", raw(pixels(g16), ">H"))
write("rgb8.raw", bytes(c for p in pixels(rgb8) for c in p))
write("rgb16.raw", raw([c for p in pixels(rgb16) for c in p], ">H"))

# TIFF: uncompressed, one row per strip, both byte orders.
for order, tag in (("lsb", "ii"), ("msb", "mm")):
    for kind, depth, fmt in (("gray", 8, "g8"), ("gray", 16, "g16"), ("rgb", 8, "rgb8"), ("rgb", 16, "rgb16")):
        magick("-endian", "MSB", "-size", f"{W}x{H}", "-depth", str(depth), f"{kind}:{fmt}.raw",
               "-define", f"tiff:endian={order}", "-compress", "none", "-define", "tiff:rows-per-strip=1",
               f"tiff_{fmt}_{tag}.tif")

# TIFF with tags written by Pillow: date, exposure 1/8000 s, a description; an LZW twin of the
# RGB fixture with a description.
tiff = Image.new("L", (W, H))
tiff.putdata(pixels(g8))
info = TiffImagePlugin.ImageFileDirectory_v2()
info[270] = "Orion\tnebula"
info[306] = "2015:10:22 13:27:55"
info[33434] = TiffImagePlugin.IFDRational(1, 8000)
tiff.save("tiff_tags.tif", tiffinfo=info, compression="raw")
lzw = Image.new("RGB", (W, H))
lzw.putdata(pixels(rgb8))
lzw.save("tiff_rgb8_lzw.tif", compression="tiff_lzw", tiffinfo={270: "Velmorix LZW fixture"})

# TGA: both origins, grey and colour, an ID field on the top-left ones, a colour-mapped one.
grey = Image.new("L", (W, H))
grey.putdata(pixels(g8))
colour = Image.new("RGB", (W, H))
colour.putdata(pixels(rgb8))
for image, name in ((grey, "gray"), (colour, "rgb"), (colour.convert("RGBA"), "rgba")):
    image.save(f"tga_{name}_bottom.tga", rle=False, orientation=-1)
    image.save(f"tga_{name}_top.tga", rle=False, orientation=1, id_section=b"Velmorix fixture")
grey.convert("P").save("tga_mapped.tga", rle=False, orientation=1)

# PNG: 16-bit grey, 16-bit grey with alpha, palettes of 2-bit, 8-bit and inverted 1-bit entries,
# 1-bit grey, an interlaced RGB twin of a plain one, and several text chunks.
write("ga16.raw", raw([0, 65535, 1000, 32768, 65535, 0, 256, 1, 4660, 255, 30000, 40000], ">H"))
magick("-endian", "MSB", "-size", "3x2", "-depth", "16", "graya:ga16.raw",
       "-define", "png:color-type=4", "-define", "png:bit-depth=16", "PNG:png_graya16.png")
g16image = Image.new("I;16", (W, H))
g16image.putdata(pixels(g16))
g16image.save("png_gray16.png")
palette4 = Image.new("P", (W, H))
palette4.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250])
palette4.putdata([(x + y) % 4 for y in range(H) for x in range(W)])
palette4.save("png_palette2.png")
palette256 = Image.new("P", (W, H))
palette256.putpalette([v for i in range(256) for v in (i, 255 - i, i // 2)])
palette256.putdata([g8(x, y) for y in range(H) for x in range(W)])
palette256.save("png_palette8.png")
inverted = Image.new("P", (W, H))
inverted.putpalette([255, 255, 255, 0, 0, 0])
inverted.putdata([(x + y) % 2 for y in range(H) for x in range(W)])
inverted.save("png_palette1.png")
bilevel = Image.new("1", (W, H))
bilevel.putdata([255 * ((x + 2 * y) % 3 == 0) for y in range(H) for x in range(W)])
bilevel.save("png_gray1.png")
colour.save("png_rgb8.png")
magick("png_rgb8.png", "-interlace", "PNG", "PNG24:png_interlaced.png")
magick("png_rgb8.png", "GIF:gif_rgb8.gif")
texts = PngImagePlugin.PngInfo()
texts.add_text("Comment", "made for Velmorix")
texts.add_text("FITS_HEADER", "SIMPLE  =                    T\nBITPIX  =                    8\n"
               "OBJECT  = 'M 42    '\nEXPTIME =                 12.5\nLASTCARD= 'no line end'")
texts.add_text("FITS_HEADER", "OBJECT  = 'second chunk'\n")
grey.save("png_texts.png", pnginfo=texts)

# JPEG: colour with EXIF (DateTimeOriginal, ExposureTime 1/8000, a description) and grey;
# djpeg's decoding of each is the reference.
gradient = Image.new("RGB", (24, 16))
gradient.putdata([(10 * x, 15 * y, (x * y) % 256) for y in range(16) for x in range(24)])
exif = Image.Exif()
exif[0x010E] = "Moon\r\nat dusk"
exif[0x0132] = "2015:10:21 10:00:00"
exif[0x8769] = {0x9003: "2015:10:22 13:27:55", 0x829A: TiffImagePlugin.IFDRational(1, 8000)}
gradient.save("jpeg_exif.jpg", quality=90, exif=exif)
gradient.convert("L").save("jpeg_gray.jpg", quality=90)
subprocess.run(["djpeg", "-outfile", "jpeg_exif.ppm", "jpeg_exif.jpg"], check=True)
subprocess.run(["djpeg", "-outfile", "jpeg_gray.pgm", "jpeg_gray.jpg"], check=True)

for name in ("g8.raw", "g16.raw", "rgb8.raw", "rgb16.raw", "ga16.raw"):
    os.remove(name)
