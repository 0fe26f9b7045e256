#!/usr/bin/python3
"""Writes small DNG files (16-bit uncompressed CFA, RGGB and GBRG, with a capture time) and
stores what LibRaw's own tools make of them: dcraw_emu -4 (AHD, linear 16-bit), dcraw_emu -h -4
(half size) and unprocessed_raw (the CFA values). Needs python3-numpy and libraw-bin.

Run from this folder: ./make_dng_fixtures.py
"""
import os
import shutil
import struct
import subprocess
import tempfile

import numpy as np

WIDTH, HEIGHT = 32, 24
DATE = b"2024:03:05 21:14:07\0"
PATTERNS = {"rggb": bytes([0, 1, 1, 2]), "gbrg": bytes([1, 2, 0, 1])}

SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}


def values_bytes(kind, values):
    if kind in (BYTE, ASCII):
        return bytes(values)
    if kind == SHORT:
        return struct.pack("<%dH" % len(values), *values)
    if kind == LONG:
        return struct.pack("<%dI" % len(values), *values)
    packed = b""
    for numerator, denominator in values:
        packed += struct.pack("<ii" if kind == SRATIONAL else "<II", numerator, denominator)
    return packed


def dng(samples, pattern):
    pixels = samples.astype("<u2").tobytes()
    entries = [
        (254, LONG, [0]),
        (256, LONG, [WIDTH]),
        (257, LONG, [HEIGHT]),
        (258, SHORT, [16]),
        (259, SHORT, [1]),
        (262, SHORT, [32803]),
        (271, ASCII, b"Velmorix\0"),
        (272, ASCII, b"Fixture\0"),
        (273, LONG, [0]),  # strip offset, set below
        (277, SHORT, [1]),
        (278, LONG, [HEIGHT]),
        (279, LONG, [len(pixels)]),
        (284, SHORT, [1]),
        (306, ASCII, DATE),
        (33421, SHORT, [2, 2]),
        (33422, BYTE, pattern),
        (50706, BYTE, [1, 4, 0, 0]),
        (50707, BYTE, [1, 1, 0, 0]),
        (50708, ASCII, b"Velmorix Fixture\0"),
        (50717, LONG, [65535]),
        (50721, SRATIONAL, [(1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1), (1, 1)]),
        (50728, RATIONAL, [(1, 2), (1, 1), (7, 10)]),
        (50778, SHORT, [21]),
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    extra = b""
    strip_at = None
    fields = []
    for tag, kind, values in entries:
        data = values_bytes(kind, values)
        count = len(values)
        fields.append([tag, kind, count, data])
    # Out-of-line values first, then the pixels.
    for field in fields:
        if len(field[3]) > 4:
            offset = extra_at + len(extra)
            extra += field[3] + (b"\0" if len(field[3]) % 2 else b"")
            field[3] = struct.pack("<I", offset)
    strip_at = extra_at + len(extra)
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(fields))
    for tag, kind, count, data in fields:
        if tag == 273:
            data = struct.pack("<I", strip_at)
        out += struct.pack("<HHI", tag, kind, count) + data.ljust(4, b"\0")
    out += struct.pack("<I", 0)
    return out + extra + pixels


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = np.random.default_rng(22)
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    for name, pattern in PATTERNS.items():
        samples = 4000 + 900 * x + 500 * y + rng.integers(0, 2000, size=(HEIGHT, WIDTH))
        # A brighter colour under each filter, so that the planes differ.
        samples += 3000 * (np.array(list(pattern)).reshape(2, 2)[y % 2, x % 2])
        path = os.path.join(here, name + ".dng")
        with open(path, "wb") as f:
            f.write(dng(samples, pattern))
        with tempfile.TemporaryDirectory() as work:
            copy = os.path.join(work, name + ".dng")
            shutil.copy(path, copy)
            for suffix, options in (("full", ["-4"]), ("half", ["-h", "-4"])):
                target = os.path.join(here, "%s_%s.ppm" % (name, suffix))
                subprocess.run(["dcraw_emu", *options, "-Z", target, copy], check=True)
                assert os.path.exists(target), target
            subprocess.run(["unprocessed_raw", "-q", copy], check=True)
            shutil.copy(copy + ".pgm", os.path.join(here, name + "_cfa.pgm"))


if __name__ == "__main__":
    main()
