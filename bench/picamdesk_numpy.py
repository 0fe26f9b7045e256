#!/usr/bin/python3
"""Times numpy on the camera panel's frame work of picamdesk_frame.cpp: a 4096 x 4096 16-bit
frame, dark subtraction, flat field, copy into a float plane and the automatic levels."""
import timeit

import numpy as np

SIDE = 4096
rng = np.random.default_rng(62)
frame = rng.integers(0, 65536, (SIDE, SIDE), dtype=np.uint16)
dark = (rng.integers(0, 65536, (SIDE, SIDE)) // 16).astype(np.uint16)
flat = rng.integers(20000, 40001, (SIDE, SIDE)).astype(np.uint16)
mean = flat.mean()


def subtract_dark():
    return np.where(frame > dark, frame - dark, 0).astype(np.uint16)


def flat_field():
    return np.clip(np.rint(mean * frame / (flat + 0.001)), 0, 65535).astype(np.uint16)


def copy_plane():
    return frame.astype(np.float32)


def levels():
    pixels = frame.size
    n = min(pixels, 4000)
    idx = (np.arange(n) * (pixels / (n + 1))).astype(np.int64)
    s = np.sort(frame.ravel()[idx].astype(np.int64))
    a, b = s[int(n * 0.333)], s[int(n * 0.666)]
    e = max(1, (b - a) // 2)
    return max(a - 6 * e, s[0]), min(b + 12 * e, s[-1])


for name, work in (("dark", subtract_dark), ("flat", flat_field), ("copy", copy_plane), ("levels", levels)):
    best = min(timeit.repeat(work, number=1, repeat=7))
    print(f"{name}: {best * 1000:.1f} ms")
