#!/usr/bin/env python3
"""Writes bayer.values: a random mosaic of whole numbers and OpenCV's bilinear colour of it.

The mosaic's row 0 is the array's first row. For each of the four Bayer codes of the demosaic
(0 BGGR, 1 RGGB, 2 GRBG, 3 GBRG, named by the first two rows of each 2 x 2 cell) cv2.cvtColor
with the matching COLOR_Bayer*2BGR conversion gives the colour, rounded by OpenCV to whole
numbers. The file holds "width height", the mosaic row by row, then per code a line "pattern p"
and the red, green and blue planes row by row.
"""
import cv2
import numpy as np

WIDTH, HEIGHT = 12, 10
CODES = (cv2.COLOR_BayerBGGR2BGR, cv2.COLOR_BayerRGGB2BGR, cv2.COLOR_BayerGRBG2BGR, cv2.COLOR_BayerGBRG2BGR)

rng = np.random.default_rng(2155)
mosaic = rng.integers(0, 4000, (HEIGHT, WIDTH)).astype(np.uint16)

def rows(values):
    return "\n".join(" ".join(str(int(v)) for v in row) for row in values)

with open("bayer.values", "w") as out:
    out.write(f"{WIDTH} {HEIGHT}\n{rows(mosaic)}\n")
    for pattern, code in enumerate(CODES):
        bgr = cv2.cvtColor(mosaic, code)
        out.write(f"pattern {pattern}\n{rows(bgr[:, :, 2])}\n{rows(bgr[:, :, 1])}\n{rows(bgr[:, :, 0])}\n")
