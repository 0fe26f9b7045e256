#!/usr/bin/python3
"""Two solved, overlapping 160 x 120 fields and astropy's sky positions of pixels of their mosaic.

Field B shows field A's sky moved: B's pixel (xb, yb) is A's pixel (xb - 100, yb + 6), so the
reference points A (20, 50) and B (120, 44) are the same star. The mosaic places A at (100, 0) and
B at (0, 6); its sky is A's WCS at the mosaic pixel minus A's place.

Writes mosaic_fields.values:
    field <name> <crpix1> <crpix2> <crval1> <crval2> <cd1_1> <cd1_2> <cd2_1> <cd2_2>
    mark <name> <x> <y>
    place <name> <x> <y>
    sky <X> <Y> <ra> <dec>        (mosaic pixels, 0-based, row 0 at the bottom)
Run with Debian's /usr/bin/python3 and python3-astropy.
"""
import numpy as np
from astropy.wcs import WCS

scale = 2.0 / 3600.0
r = np.radians(15.0)
cd = np.array([[-scale * np.cos(r), -scale * np.sin(r)],
               [-scale * np.sin(r), scale * np.cos(r)]])
crval = [56.75, 24.1]
crpix_a = np.array([80.5, 60.5])
crpix_b = crpix_a + [100, -6]
place_a = (100, 0)

def wcs(crpix):
    w = WCS(naxis=2)
    w.wcs.ctype = ["RA---TAN", "DEC--TAN"]
    w.wcs.crval = crval
    w.wcs.crpix = crpix
    w.wcs.cd = cd
    return w

a, b = wcs(crpix_a), wcs(crpix_b)
lines = []
for name, crpix in (("a", crpix_a), ("b", crpix_b)):
    lines.append("field %s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g"
                 % (name, crpix[0], crpix[1], crval[0], crval[1], cd[0, 0], cd[0, 1], cd[1, 0], cd[1, 1]))
lines += ["mark a 20 50", "mark b 120 44", "place a 100 0", "place b 0 6"]
# The marks are one star in both fields.
ra_a, dec_a = a.all_pix2world([20], [50], 0)
ra_b, dec_b = b.all_pix2world([120], [44], 0)
assert abs(ra_a[0] - ra_b[0]) < 1e-12 and abs(dec_a[0] - dec_b[0]) < 1e-12
pixels = [(120.0, 50.0), (0.0, 0.0), (259.0, 125.0), (198.4, 57.0), (30.25, 100.5), (150.0, 10.0)]
for X, Y in pixels:
    ra, dec = a.all_pix2world([X - place_a[0]], [Y - place_a[1]], 0)
    lines.append("sky %.17g %.17g %.17g %.17g" % (X, Y, ra[0], dec[0]))
with open("mosaic_fields.values", "w") as f:
    f.write("\n".join(lines) + "\n")
