#!/usr/bin/python3
"""Reference of the FITS writer on images of 1100 x 1000 pixels (more samples than one write
buffer holds, so the writer's loop runs several times), with NaN, infinities, halves and values
beyond the narrower sample types.

For each case astropy writes the file the program should write (the sample type the program
chooses from the range of the finite values; NaN stored as 0; halves rounded to even) and reads
it back. Writes large_written.values:
    case <name> <pattern> <real> <code> <bzero> <data bytes> <crc32>
        pattern: the base values, as the test makes them (x column, y row from 0):
            p8  (37x + 11y) mod 256
            p16 (59x + 61y) mod 65536 - 32768
            p17 (59x + 61y) mod 65536
            p32 1000003x - 999983y, rounded to float32
            pr  (x - 550) / 4 + y / 8
        real: 1 when the image is flagged real-float
        code: the sample type the program chooses: 8, 16, 17 (16 bits with BZERO 32768), 32, 33
              (32-bit float)
        data bytes and crc32 (zlib) of the data section after the header, padding included
    set <x> <y> <value>      a pixel given this value before saving
    pixel <x> <y> <value>    what astropy reads at that pixel of the written file
Run with Debian's /usr/bin/python3 and python3-astropy.
"""
import io
import zlib

import numpy as np
from astropy.io import fits

W, H = 1100, 1000
y, x = np.mgrid[0:H, 0:W].astype(np.int64)
PATTERNS = {
    "p8": ((37 * x + 11 * y) % 256).astype(np.float32),
    "p16": ((59 * x + 61 * y) % 65536 - 32768).astype(np.float32),
    "p17": ((59 * x + 61 * y) % 65536).astype(np.float32),
    "p32": (1000003 * x - 999983 * y).astype(np.float32),
    "pr": ((x - 550) / 4 + y / 8).astype(np.float32),
}
NAN, INF = float("nan"), float("inf")
# Samples of one write buffer (1 MiB) for 1, 2 and 4 byte samples, as (x, y) of the first sample
# of the next buffer.
BOUNDARIES = [divmod(1048576 // b, W)[::-1] for b in (1, 2, 4)]

CASES = [
    # name, pattern, real, code, pixels set
    ("byte", "p8", 0, 8, [(5, 7, NAN), (6, 7, 254.5), (7, 7, 0.5), (8, 7, 1.5), (9, 7, 253.5)]),
    ("int16", "p16", 0, 16, [(1099, 999, NAN), (3, 0, -0.5), (4, 0, -1.5), (5, 0, 32766.5)]),
    ("uint16", "p17", 0, 17, [(687, 476, NAN), (688, 476, NAN), (2, 2, 65534.5), (3, 2, 0.5)]),
    ("int32", "p32", 0, 32, [(0, 0, NAN), (1, 0, -2147483648.0), (2, 0, 2147483520.0)]),
    # Beyond 8 bits: a negative value asks for 16 bits, one above 32767 with it for 32.
    ("widened16", "p8", 0, 16, [(3, 3, 256.0), (4, 3, NAN)]),
    ("widened32", "p8", 0, 32, [(0, 0, -1.0), (1099, 999, 40000.0)]),
    ("beyond32", "p8", 0, 33, [(0, 0, 3e9), (1, 0, NAN)]),
    # An infinity is beyond every integer type.
    ("infinite", "p8", 0, 33, [(10, 10, INF), (11, 10, -INF), (12, 10, NAN)]),
    ("real", "pr", 1, 33, [(0, 0, NAN), (1, 0, INF), (2, 0, -INF), (3, 0, 3.4028234663852886e38),
                            (4, 0, 1e-45), (5, 0, -0.0)]),
]

lines = []
for name, pattern, real, code, pixels in CASES:
    v = PATTERNS[pattern].copy()
    for px, py, value in pixels:
        v[py, px] = value
    stored = np.where(np.isnan(v), 0, np.rint(v))
    if code == 8:
        data = stored.astype(np.uint8)
    elif code == 16:
        data = stored.astype(np.int16)
    elif code == 17:
        data = stored.astype(np.uint16)  # astropy stores it with BZERO 32768
    elif code == 32:
        data = stored.astype(np.int32)
    else:
        data = v
    out = io.BytesIO()
    fits.PrimaryHDU(data).writeto(out)
    raw = out.getvalue()
    header_bytes = len(fits.PrimaryHDU(data).header.tostring())
    header_bytes += -header_bytes % 2880
    section = raw[header_bytes:]
    with fits.open(io.BytesIO(raw)) as hdul:
        hdu = hdul[0]
        assert hdu.header["BITPIX"] == {8: 8, 16: 16, 17: 16, 32: 32, 33: -32}[code]
        bzero = hdu.header.get("BZERO", 0)
        back = hdu.data
        probes = [(px, py) for px, py, _ in pixels] + [(0, 0), (W - 1, H - 1)]
        for bx, by in BOUNDARIES:
            probes += [(bx - 1, by) if bx > 0 else (W - 1, by - 1), (bx, by)]
        lines.append("case %s %s %d %d %d %d %d" % (name, pattern, real, code, bzero, len(section),
                                                    zlib.crc32(section)))
        lines += ["set %d %d %r" % (px, py, float(value)) for px, py, value in pixels]
        seen = set()
        for px, py in probes:
            if (px, py) not in seen:
                seen.add((px, py))
                lines.append("pixel %d %d %r" % (px, py, float(back[py, px])))

with open("large_written.values", "w") as f:
    f.write("\n".join(lines) + "\n")
