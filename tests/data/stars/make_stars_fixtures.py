#!/usr/bin/python3
"""Fixtures of the star list and statistics windows. Run here with Debian's /usr/bin/python3,
python3-astropy and python3-numpy.

stars_tan.fits: a 128 x 96 float image (sky 100, noise 5) with three Gaussian stars (FWHM 3) and
a TAN solution (CD keys) whose equator crosses the image, so the lower stars lie at Dec -00 ...
photometry_13.txt: a photometry table whose one line holds 13 numbers: the lowest star as the
target and the brightest as a comparison of magnitude 11.25; photometry_12.txt: the same line less
its magnitude. stars_tan.values: "star <x> <y>" the 0-based pixels of target and comparison.

separations.values: "pair <ra1> <dec1> <ra2> <dec2> <arcsec>" with astropy's SkyCoord.separation;
two of the pairs lie across 0h and the same two moved by 180 degrees.

stats_rgb.fits: a 40 x 30 colour image (red, green, blue planes) of integers 0..999 with a
repeated minimum and maximum; stats.values: numpy's statistics of its luminance
(0.59 G + 0.30 R + 0.11 B in float32) over the whole image, a rectangle, a mask (a disc) and both:
"<region> <n> <min> <minx> <miny> <max> <maxx> <maxy> <mean> <sum> <std> <background>", min and max
the first in row order (row 0 first) over all three planes, background the element (m-1)//2 of
the sorted sample of the window's rule. Pixel values are read back by astropy (x = column,
y = FITS row, row 0 at the bottom).
"""
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
from astropy.coordinates import SkyCoord
import astropy.units as u

rng = np.random.default_rng(34)

# Star field with a TAN solution.
W, H = 128, 96
yy, xx = np.mgrid[0:H, 0:W]
img = 100 + rng.normal(0, 5, (H, W))
STARS = [(30.25, 20.5, 40000.0), (90.5, 70.25, 90000.0), (64.0, 48.0, 25000.0)]
sigma = 3 / 2.3548
for x, y, flux in STARS:
    img += flux / (2 * np.pi * sigma ** 2) * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * sigma ** 2))
w = WCS(naxis=2)
w.wcs.ctype = ["RA---TAN", "DEC--TAN"]
w.wcs.crval = [150.0, 0.0]
w.wcs.crpix = [W / 2 + 1, H / 2 + 1]
s = 2.0 / 3600
w.wcs.cd = [[-s, 0], [0, s]]
# CD keys written out, all four: astropy leaves zero PC elements out.
header = fits.Header()
for key, value in (("CTYPE1", "RA---TAN"), ("CTYPE2", "DEC--TAN"), ("CRPIX1", W / 2 + 1), ("CRPIX2", H / 2 + 1),
                   ("CRVAL1", 150.0), ("CRVAL2", 0.0), ("CD1_1", -s), ("CD1_2", 0.0), ("CD2_1", 0.0), ("CD2_2", s)):
    header[key] = value
fits.PrimaryHDU(img.astype(np.float32), header=header).writeto("stars_tan.fits", overwrite=True)


def hms(ra):
    h = ra / 15
    return "%02d %02d %06.3f" % (int(h), int((h * 60) % 60), (h * 3600) % 60)


def dms(dec):
    sign = "-" if dec < 0 else "+"
    a = abs(dec)
    return "%s%02d %02d %05.2f" % (sign, int(a), int((a * 60) % 60), (a * 3600) % 60)


target, comparison = STARS[0], STARS[1]
(ra_t, dec_t), (ra_c, dec_c) = [w.all_pix2world([[p[0], p[1]]], 0)[0] for p in (target, comparison)]
assert dec_t < 0 and dec_t > -1
line13 = "%s %s   %s %s 11.25" % (hms(ra_t), dms(dec_t), hms(ra_c), dms(dec_c))
line12 = "%s %s   %s %s" % (hms(ra_t), dms(dec_t), hms(ra_c), dms(dec_c))
for name, line in (("photometry_13.txt", line13), ("photometry_12.txt", line12)):
    with open(name, "w", newline="") as f:
        f.write("Velmorix Photometry table\r\nobject 1\r\n" + line + "\r\n")
with open("stars_tan.values", "w") as f:
    for p in (target, comparison):
        f.write("star %.17g %.17g\n" % (p[0], p[1]))

PAIRS = [
    (10.684708, 41.26875, 83.633083, 22.0145),
    (359.95, 12.0, 0.04, 12.03),
    (179.95, 12.0, 180.04, 12.03),
    (0.02, -45.0, 359.97, -44.98),
    (180.02, -45.0, 179.97, -44.98),
]
with open("separations.values", "w") as f:
    for ra1, dec1, ra2, dec2 in PAIRS:
        sep = SkyCoord(ra1 * u.deg, dec1 * u.deg).separation(SkyCoord(ra2 * u.deg, dec2 * u.deg))
        f.write("pair %.17g %.17g %.17g %.17g %.17g\n" % (ra1, dec1, ra2, dec2, sep.arcsec))

# Statistics of a colour image.
SW, SH = 40, 30
planes = rng.integers(5, 995, (3, SH, SW)).astype(np.float32)
for p, x, y in ((1, 7, 3), (0, 30, 3), (2, 12, 20)):  # minima 0 in two planes of row 3: the first is (7, 3)
    planes[p, y, x] = 0
for p, x, y in ((2, 25, 9), (1, 5, 22)):
    planes[p, y, x] = 999
fits.PrimaryHDU(planes).writeto("stats_rgb.fits", overwrite=True)
red, green, blue = [fits.getdata("stats_rgb.fits")[i].astype(np.float64) for i in range(3)]
lum = (0.59 * green + 0.30 * red + 0.11 * blue).astype(np.float32)

RECT = (6, 33, 2, 24)  # x1, x2, y1, y2, inclusive
CX, CY, R = 30, 20, 9  # disc mask, partly outside the rectangle: (x - CX)^2 + (y - CY)^2 <= R^2
disc = (xx[:SH, :SW] - CX) ** 2 + (yy[:SH, :SW] - CY) ** 2 <= R * R
inrect = np.zeros((SH, SW), bool)
inrect[RECT[2]:RECT[3] + 1, RECT[0]:RECT[1] + 1] = True
whole = np.ones((SH, SW), bool)


def first(values, sel, pick):
    best, bx, by = None, 0, 0
    for y in range(SH):
        for x in range(SW):
            if sel[y, x] and (best is None or pick(values[y, x], best)):
                best, bx, by = values[y, x], x, y
    return best, bx, by


def background(sel):
    vals = [lum[y, x] for y in range(SH) for x in range(SW) if sel[y, x]]
    n = len(vals)
    step = min(5000 / n, 1)
    sample = np.zeros(5001, np.float32)
    for i, v in enumerate(vals):
        sample[int(np.round(i * step))] = v
    m = min(len(vals) // 2 * 2, 5000)
    return float(np.sort(sample[:m])[(m - 1) // 2]) if m >= 2 else 0.0


with open("stats.values", "w") as f:
    for name, sel in (("image", whole), ("rect", inrect), ("mask", disc), ("both", inrect & disc)):
        allplanes = [(p, planes[p]) for p in (1, 0, 2)]
        mn = min((first(v, sel, lambda a, b: a < b) for _, v in allplanes), key=lambda t: t[0])
        mx = max((first(v, sel, lambda a, b: a > b) for _, v in allplanes), key=lambda t: t[0])
        l = lum[sel].astype(np.float64)
        n = int(sel.sum())
        mean = l.sum() / n
        std = np.sqrt(max(0.0, (l * l).sum() / n - mean * mean))
        bg = background(sel) if name != "image" else float("nan")
        f.write("%s %d %.9g %d %d %.9g %d %d %.17g %.17g %.17g %.9g\n"
                % (name, n, mn[0], mn[1], mn[2], mx[0], mx[1], mx[2], mean, l.sum(), std, bg))
