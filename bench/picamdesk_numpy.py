#!/usr/bin/python3
"""Times numpy on the camera panel's frame work of picamdesk_frame.cpp: a 4096 x 4096 16-bit
frame, dark subtraction, flat field, copy into a float plane (made beforehand, or fresh as the
host makes one for each frame) and the automatic levels. Like the C++ side it works in single
precision, into buffers made beforehand but for the fresh copy, and prints the fastest of several
single calls."""
import timeit

import numpy as np

SIDE = 4096
rng = np.random.default_rng(62)
frame = rng.integers(0, 65536, (SIDE, SIDE), dtype=np.uint16)
dark = (rng.integers(0, 65536, (SIDE, SIDE)) // 16).astype(np.uint16)
flat = rng.integers(20000, 40001, (SIDE, SIDE)).astype(np.uint16)
mean = flat.mean()


scaled = np.empty((SIDE, SIDE), dtype=np.float32)
divisor = np.empty((SIDE, SIDE), dtype=np.float32)
plane = np.empty((SIDE, SIDE), dtype=np.float32)
result = np.empty((SIDE, SIDE), dtype=np.uint16)


def subtract_dark():
    np.subtract(frame, dark, out=result)
    result[frame <= dark] = 0
    return result


def flat_field():
    # mean * frame / (flat + 0.001), clamped to 65535, + 0.5, truncated: the C++ steps in float32.
    np.multiply(frame, np.float32(mean), out=scaled)
    np.add(flat, np.float32(0.001), out=divisor)
    np.divide(scaled, divisor, out=scaled)
    np.minimum(scaled, np.float32(65535), out=scaled)
    np.add(scaled, np.float32(0.5), out=scaled)
    np.copyto(result, scaled, casting="unsafe")
    return result


def copy_plane():
    np.copyto(plane, frame)
    return plane


def copy_fresh_plane():
    fresh = np.empty((SIDE, SIDE), dtype=np.float32)
    np.copyto(fresh, frame)
    return fresh


def levels():
    pixels = frame.size
    n = min(pixels, 4000)
    idx = (np.arange(n) * (pixels / (n + 1))).astype(np.int64)
    s = np.sort(frame.ravel()[idx].astype(np.int64))
    a, b = s[int(n * 0.333)], s[int(n * 0.666)]
    e = max(1, (b - a) // 2)
    return max(a - 6 * e, s[0]), min(b + 12 * e, s[-1])


for name, work in (("dark", subtract_dark), ("flat", flat_field), ("copy", copy_plane), ("copy fresh", copy_fresh_plane),
                    ("levels", levels)):
    best = min(timeit.repeat(work, number=1, repeat=15))
    print(f"{name}: {best * 1000:.2f} ms")
