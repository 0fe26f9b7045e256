#!/usr/bin/python3
"""Reference sky positions of tangent-plane fields, computed by astropy's WCS (wcslib), and
separations of star pairs (separations.values: ra1 dec1 ra2 dec2 separation in radians).

Writes wcs_fields.values: per field a line
    field <width> <height> <crval1> <crval2> <cd1_1> <cd1_2> <cd2_1> <cd2_2>
followed by lines "star <x> <y> <ra> <dec>" (reference stars) and "check <x> <y> <ra> <dec>"
(pixels to compare after the fit). x, y are 0-based pixels (row 0 at the bottom, FITS order);
the reference pixel is (width/2, height/2). Pixels are multiples of 1/64 so that they are exact
in single precision. Run with Debian's /usr/bin/python3 and python3-astropy.
"""
import numpy as np
from astropy.wcs import WCS

FIELDS = [
    # width, height, crval1, crval2, scale (arcsec/pixel), rotation (deg), parity (-1 = east left)
    (3000, 2000, 150.0, 30.0, 1.5, 20.0, -1),
    (2048, 1536, 359.9, -12.5, 2.2, -135.0, -1),
    (1600, 1200, 42.0, 84.0, 9.0, 65.0, 1),
]

rng = np.random.default_rng(20240611)
lines = []
for width, height, ra0, dec0, scale, rot, parity in FIELDS:
    s = scale / 3600.0
    r = np.radians(rot)
    cd = np.array([[parity * s * np.cos(r), -s * np.sin(r)],
                   [parity * s * np.sin(r), s * np.cos(r)]])
    w = WCS(naxis=2)
    w.wcs.ctype = ["RA---TAN", "DEC--TAN"]
    w.wcs.crval = [ra0, dec0]
    w.wcs.crpix = [width / 2 + 1, height / 2 + 1]
    w.wcs.cd = cd
    lines.append("field %d %d %.17g %.17g %.17g %.17g %.17g %.17g"
                 % (width, height, ra0, dec0, cd[0, 0], cd[0, 1], cd[1, 0], cd[1, 1]))
    for kind, count in (("star", 12), ("check", 6)):
        x = np.round(rng.uniform(10, width - 10, count) * 64) / 64
        y = np.round(rng.uniform(10, height - 10, count) * 64) / 64
        ra, dec = w.all_pix2world(x, y, 0)
        for i in range(count):
            lines.append("%s %.17g %.17g %.17g %.17g" % (kind, x[i], y[i], ra[i], dec[i]))

with open("wcs_fields.values", "w") as f:
    f.write("\n".join(lines) + "\n")

# Separations of a few pairs, from astropy's SkyCoord (Vincenty formula).
from astropy.coordinates import SkyCoord
import astropy.units as u

PAIRS = [
    (10.684708, 41.26875, 83.633083, 22.0145),
    (279.234735, 38.783689, 101.287155, -16.716116),
    (0.0, 89.9, 180.0, 89.9),
    (359.999, -30.0, 0.001, -30.0),
    (120.0, 10.0, 300.0, -9.999),
]
with open("separations.values", "w") as f:
    for ra1, dec1, ra2, dec2 in PAIRS:
        sep = SkyCoord(ra1 * u.deg, dec1 * u.deg).separation(SkyCoord(ra2 * u.deg, dec2 * u.deg))
        f.write("%.17g %.17g %.17g %.17g %.17g\n" % (ra1, dec1, ra2, dec2, sep.radian))
