#!/usr/bin/python3
# Images of the histogram text export and numpy's counts of them: histo_u16.fits (16-bit,
# unsigned through BZERO) and histo_float.fits (32-bit floats with exact halves and values at
# both ends of the counted range), each with the expected export (.txt, CR LF lines): the
# counts np.bincount(np.rint(v)) of the values -0.5 < v < 1000000.5.
import numpy as np
from astropy.io import fits

rng = np.random.default_rng(125)


def export(values, name):
    v = values.astype(np.float64).ravel()
    v = v[(v > -0.5) & (v < 1000000.5)]
    counts = np.bincount(np.rint(v).astype(np.int64), minlength=1)
    lines = ["ADU - Count"] + ["%d %d" % (b, c) for b, c in enumerate(counts) if c > 0]
    with open(name, "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("ascii"))


u16 = rng.integers(0, 65536, (32, 64)).astype(np.uint16)
u16[0, :8] = [0, 0, 1, 65535, 65535, 32768, 32767, 4095]
fits.PrimaryHDU(u16).writeto("histo_u16.fits", overwrite=True)
export(u16, "histo_u16.txt")

f32 = rng.uniform(-10, 3000, (25, 40)).astype(np.float32)
edges = [-0.5, -0.49, 0.5, 1.5, 2.5, 3.5, 999999.5, 1000000.5, 1000000.25, 1000001, -7, 1e7, 12.5, 13.5, 0.0]
f32[0, :len(edges)] = edges
fits.PrimaryHDU(f32).writeto("histo_float.fits", overwrite=True)
export(f32, "histo_float.txt")
