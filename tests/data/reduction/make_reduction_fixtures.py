#!/usr/bin/python3
"""Reference data of the astrometry and photometry dialog tests, made with astropy.

Two fields of a rotated TAN projection, tangent point at pixel (w/2, h/2) (origin 0): one at RA
150 deg, one across 0h. Each file lists the reference stars ("S x y ra dec", sky positions by
all_pix2world, origin 0) and the pixels checked through the converter ("C x y ra dec").
Pixel positions are quarter pixels, exact in single precision. Also writes the ".apo" and ".ppo"
files that saving known numbers must give byte for byte.
"""
import math
import os

import numpy as np
from astropy.wcs import WCS

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 1000, 800
STARS = [(73.25, 91.5), (912.75, 64.0), (488.5, 402.25), (130.0, 733.75), (861.25, 702.5),
         (301.5, 250.75), (640.0, 555.25), (455.75, 688.0), (777.5, 301.25)]
CHECKS = [(0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1), (WIDTH / 2, HEIGHT / 2)]


def field(name, ra0, dec0, scale_arcsec, rotation_deg):
    w = WCS(naxis=2)
    w.wcs.ctype = ["RA---TAN", "DEC--TAN"]
    w.wcs.crval = [ra0, dec0]
    w.wcs.crpix = [WIDTH / 2 + 1, HEIGHT / 2 + 1]
    s = scale_arcsec / 3600.0
    c, n = math.cos(math.radians(rotation_deg)), math.sin(math.radians(rotation_deg))
    # RA grows to the left of the picture, as on the sky seen from the ground.
    w.wcs.cd = np.array([[-s * c, s * n], [s * n, s * c]])
    with open(os.path.join(HERE, name), "w") as f:
        f.write("# %s: RA %.4f Dec %.4f, %.2f arcsec/pixel, rotation %.1f deg, size %d x %d\n"
                % (name, ra0, dec0, scale_arcsec, rotation_deg, WIDTH, HEIGHT))
        for tag, points in (("S", STARS), ("C", CHECKS)):
            for x, y in points:
                ra, dec = w.all_pix2world([[x, y]], 0)[0]
                f.write("%s %r %r %.12f %.12f\n" % (tag, float(x), float(y), ra % 360.0, dec))


def number(v):
    mantissa, exponent = ("%.14E" % v).split("E")
    return ("%sE%s%04d" % (mantissa, exponent[0], abs(int(exponent)))).rjust(23)


def write_numbers(name, title, values):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write((title + "\r\n").encode())
        for v in values:
            f.write((number(v) + "\r\n").encode())


field("field_ra150.txt", 150.0, 20.0, 1.25, 30.0)
field("field_across0h.txt", 0.05, 5.0, 1.25, -20.0)
write_numbers("known.apo", "Velmorix astrometric file",
              [2.6179938779914944, 0.3490658503988659, -5.2e-06, 3.0e-06, 1.0, 0.0, -12345.678, 1e-300])
write_numbers("known.ppo", "Velmorix photometric file", [24.0, -2.5 / math.log(10)])
