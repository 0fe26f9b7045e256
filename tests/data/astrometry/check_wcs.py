#!/usr/bin/python3
"""Reads the world coordinate system of a FITS file with astropy (wcslib) and compares it with a
true TAN solution over a grid of pixels spanning the image.

Arguments: file crval1 crval2 crpix1 crpix2 cd1_1 cd1_2 cd2_1 cd2_2 columns rows
(the truth in FITS terms, degrees and 1-based pixels). Prints one line
    mean <arcsec> max <arcsec> shift <dx> <dy> rms <arcsec>
with the mean, largest and rms separation over the grid and the mean pixel offset of the file's
solution from the truth. Run with Debian's /usr/bin/python3 and python3-astropy.
"""
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning

warnings.simplefilter("ignore", FITSFixedWarning)

path = sys.argv[1]
crval1, crval2, crpix1, crpix2, cd11, cd12, cd21, cd22 = (float(v) for v in sys.argv[2:10])
columns, rows = int(sys.argv[10]), int(sys.argv[11])

with fits.open(path) as hdul:
    header = hdul[0].header
    width, height = header["NAXIS1"], header["NAXIS2"]
    written = WCS(header, naxis=2)

truth = WCS(naxis=2)
truth.wcs.ctype = ["RA---TAN", "DEC--TAN"]
truth.wcs.crval = [crval1, crval2]
truth.wcs.crpix = [crpix1, crpix2]
truth.wcs.cd = [[cd11, cd12], [cd21, cd22]]

x, y = np.meshgrid(np.linspace(0, width - 1, columns), np.linspace(0, height - 1, rows))
x, y = x.ravel(), y.ravel()
ra1, dec1 = (np.radians(v) for v in truth.all_pix2world(x, y, 0))
ra2, dec2 = (np.radians(v) for v in written.all_pix2world(x, y, 0))
# Haversine separation, exact at small angles.
s = np.sin((dec2 - dec1) / 2) ** 2 + np.cos(dec1) * np.cos(dec2) * np.sin((ra2 - ra1) / 2) ** 2
separation = np.degrees(2 * np.arcsin(np.sqrt(s))) * 3600
px, py = written.all_world2pix(np.degrees(ra1), np.degrees(dec1), 0)
print("mean %.4f max %.4f shift %.4f %.4f rms %.4f" % (separation.mean(), separation.max(), (px - x).mean(),
                                                    (py - y).mean(), np.sqrt((separation ** 2).mean())))
