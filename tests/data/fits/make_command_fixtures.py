#!/usr/bin/python3
"""Makes the reference values of the image command tests from the astropy-written fixtures.

commands.values  "kind<TAB>file<TAB>width<TAB>height<TAB>values..." with the values as float32,
                 row 0 upward, then column:
                 flip  the image turned by 180 degrees (numpy's flip over both axes)
                 grey  the colour image made grey: 0.59 green + 0.30 red + 0.11 blue
"""
import os
import numpy as np
from astropy.io import fits

here = os.path.dirname(os.path.abspath(__file__))


def read(name):
    with fits.open(os.path.join(here, name)) as f:
        return f[0].data.astype(np.float64)


def line(kind, name, data):
    h, w = data.shape
    values = '\t'.join(repr(float(v)) for v in data.astype(np.float32).ravel())
    return f'{kind}\t{name}\t{w}\t{h}\t{values}\n'


grey = read('image_bitpix16.fits')
red, green, blue = read('image_rgb16.fits')
with open(os.path.join(here, 'commands.values'), 'w') as out:
    out.write(line('flip', 'image_bitpix16.fits', np.flip(grey)))
    out.write(line('grey', 'image_rgb16.fits', 0.59 * green + 0.30 * red + 0.11 * blue))
