#!/usr/bin/env python3
"""Writes sobel.values: random float32 planes and scipy's Sobel gradient magnitude of each.

The magnitude is 0.5 * hypot(sobel along axis 0, sobel along axis 1), both by
scipy.ndimage.sobel with mode "mirror" (d c b | a b c d | c b a, the edge not repeated), in
double precision. For every plane: a line "width height", the plane row by row (row 0 first),
then the magnitude in the same order.
"""
import numpy as np
from scipy import ndimage

SIZES = ((23, 17), (5, 4), (3, 3))

rng = np.random.default_rng(2136)

def rows(values):
    return "\n".join(" ".join(f"{v:.9g}" for v in row) for row in values)

with open("sobel.values", "w") as out:
    for width, height in SIZES:
        plane = rng.uniform(-500, 1500, (height, width)).astype(np.float32)
        p = plane.astype(np.float64)
        magnitude = 0.5 * np.hypot(ndimage.sobel(p, axis=0, mode="mirror"), ndimage.sobel(p, axis=1, mode="mirror"))
        out.write(f"{width} {height}\n{rows(plane)}\n{rows(magnitude)}\n")
