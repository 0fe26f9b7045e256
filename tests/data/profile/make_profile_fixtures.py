#!/usr/bin/env python3
"""Writes the profile fixtures: a small float image written by astropy, the graph texts of one
of its rows and one of its columns, and scipy's bilinear samples along a diagonal line.

Run from this folder: python3 make_profile_fixtures.py (Debian's python3-astropy, python3-scipy).
"""
import math

import numpy as np
from astropy.io import fits
from scipy import ndimage

WIDTH, HEIGHT = 32, 24
ROW, COLUMN = 7, 11
LINE = (3, 2, 27, 19)  # x1, y1, x2, y2

y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
# Quarter steps: every value has a short exact decimal form.
data = (1000 + 37 * x - 23 * y + 0.25 * ((x * 7 + y * 13) % 17) + 40 * ((x - 16) ** 2 + (y - 12) ** 2 < 30)).astype(
    np.float32)
fits.PrimaryHDU(data).writeto("profile.fits", overwrite=True)
read = fits.getdata("profile.fits").astype(np.float64)


def graph_text(values):
    return "; Velmorix graph file\r\n" + "".join("%.15g\r\n" % v for v in values)


with open("profile_row%d.txt" % ROW, "w", newline="") as out:
    out.write(graph_text(read[ROW, :]))
with open("profile_column%d.txt" % COLUMN, "w", newline="") as out:
    out.write(graph_text(read[:, COLUMN]))

x1, y1, x2, y2 = LINE
dx, dy = x2 - x1, y2 - y1
length = math.sqrt(dx * dx + dy * dy)
k = np.arange(round(length) + 1)
xs = x1 + k * dx / length
ys = y1 + k * dy / length
samples = ndimage.map_coordinates(read, [ys, xs], order=1)
with open("profile_line.values", "w") as out:
    out.write("# x1 y1 x2 y2, then k x y value of map_coordinates(order=1)\n")
    out.write("%d %d %d %d\n" % LINE)
    for i in range(len(k)):
        out.write("%d %.17g %.17g %.17g\n" % (k[i], xs[i], ys[i], samples[i]))
