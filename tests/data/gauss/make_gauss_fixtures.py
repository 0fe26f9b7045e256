#!/usr/bin/env python3
"""Writes gauss.values: a small float32 plane and scipy's Gaussian smoothing of it.

scipy.ndimage.gaussian_filter with mode "reflect" (the edge pixel repeated, d c b a | a b c d)
and truncate 5, in double precision. Lines: "width height", the plane row by row (row 0 first),
then for every sigma a line "sigma s" followed by the smoothed plane in the same order.
"""
import numpy as np
from scipy import ndimage

WIDTH, HEIGHT = 23, 17
SIGMAS = (0.3, 0.8, 1.5, 2.0)

rng = np.random.default_rng(23)
plane = rng.uniform(0, 1000, (HEIGHT, WIDTH)).astype(np.float32)
plane[5, 3] = 20000       # a star near a corner, so the borders carry structure
plane[HEIGHT - 1, 12] = 15000  # and one on the top row

def rows(values):
    return "\n".join(" ".join(f"{v:.9g}" for v in row) for row in values)

with open("gauss.values", "w") as out:
    out.write(f"{WIDTH} {HEIGHT}\n{rows(plane)}\n")
    for sigma in SIGMAS:
        smoothed = ndimage.gaussian_filter(plane.astype(np.float64), sigma, mode="reflect", truncate=5.0)
        out.write(f"sigma {sigma}\n{rows(smoothed)}\n")
