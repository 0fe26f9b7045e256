#!/usr/bin/python3
# The monochrome image of the zoom window tests and numpy's statistics of the area they show:
# zoom_field.fits (64 x 48, 16-bit, a star on a noisy sky) and zoom_field.values (one line per
# area: left, bottom, width, height, then minimum, maximum, mean and population deviation).
import numpy as np
from astropy.io import fits

rng = np.random.default_rng(33)
h, w = 48, 64
y, x = np.mgrid[0:h, 0:w]
sky = 1000 + rng.normal(0, 25, (h, w))
star = 20000 * np.exp(-((x - 30) ** 2 + (y - 21) ** 2) / (2 * 1.8 ** 2))
data = np.rint(sky + star).astype(np.int16)
fits.PrimaryHDU(data).writeto("zoom_field.fits", overwrite=True)

# Areas as the tests place them: (left, bottom, width, height), rows counted from the first FITS row.
areas = [(24, 16, 12, 10), (0, 0, 12, 10)]
with open("zoom_field.values", "w") as out:
    for left, bottom, width, height in areas:
        a = data[bottom:bottom + height, left:left + width].astype(np.float64)
        out.write("%d %d %d %d %r %r %r %r\n" % (left, bottom, width, height, a.min(), a.max(), a.mean(), a.std()))
