#!/usr/bin/python3
"""Reference planes for the order-statistic filter tests, made with scipy.ndimage.

Every file is raw little-endian float32, row 0 first (the plane's bottom row), width x height
as named below. The inputs mix integral values (many ties) with uniform ones.
"""
import math
import pathlib

import numpy as np
from scipy import ndimage

HERE = pathlib.Path(__file__).parent


def plane(rng, width, height):
    ties = rng.integers(0, 50, size=(height, width)).astype(np.float32)
    smooth = (rng.random((height, width)) * 1000 - 300).astype(np.float32)
    return np.where(rng.random((height, width)) < 0.5, ties, smooth).astype(np.float32)


def disc(size):
    h = size // 2
    foot = np.zeros((2 * h + 1, 2 * h + 1), dtype=bool)
    for i in range(-h, h + 1):
        half = round(h * math.sqrt(1 - (abs(i) / (h + 0.25)) ** 2))
        foot[i + h, h - half:h + half + 1] = True
    return foot


def save(name, values):
    values.astype("<f4").tofile(HERE / name)


def main():
    rng = np.random.default_rng(20261215)
    small = plane(rng, 37, 29)
    big = plane(rng, 113, 107)
    save("small_37x29.f32", small)
    save("big_113x107.f32", big)
    for size in (1, 3, 5, 15):
        save(f"square_{size}.f32", ndimage.median_filter(small, size=size, mode="mirror"))
    for size in (3, 5, 15):
        save(f"disc_{size}.f32", ndimage.median_filter(small, footprint=disc(size), mode="mirror"))
    save("square_99.f32", ndimage.median_filter(big, size=99, mode="mirror"))
    save("disc_99.f32", ndimage.median_filter(big, footprint=disc(99), mode="mirror"))
    for size in (3, 5, 9):
        save(f"erode_{size}.f32", ndimage.grey_erosion(small, size=(size, size), mode="nearest"))
        save(f"dilate_{size}.f32", ndimage.grey_dilation(small, size=(size, size), mode="nearest"))


if __name__ == "__main__":
    main()
