#!/usr/bin/python3
"""Makes the source files of the tests that save what was opened, with astropy.

saved_blank16.fits     BITPIX 16 scaled by BSCALE 0.5 and BZERO 100, with a BLANK card (no pixel
                       holds the blank value)
saved_checksum.fits    BITPIX 16 with the CHECKSUM and DATASUM cards astropy computes
saved.values           what astropy reads from them, as float32: one line per file,
                       "name<TAB>width<TAB>height<TAB>values..." (row 0 upward, then column)
"""
import os
import numpy as np
from astropy.io import fits

here = os.path.dirname(os.path.abspath(__file__))
y, x = np.mgrid[0:6, 0:9]

blank = fits.PrimaryHDU((x * 1201 - y * 3001 + 7).astype(np.int16), do_not_scale_image_data=True)
blank.header['BSCALE'] = 0.5
blank.header['BZERO'] = 100.0
blank.header['BLANK'] = -32768
blank.writeto(os.path.join(here, 'saved_blank16.fits'), overwrite=True)

fits.PrimaryHDU((x * 500 - y * 70).astype(np.int16)).writeto(
    os.path.join(here, 'saved_checksum.fits'), overwrite=True, checksum=True)

with open(os.path.join(here, 'saved.values'), 'w') as out:
    for name in ('saved_blank16.fits', 'saved_checksum.fits'):
        with fits.open(os.path.join(here, name)) as hdul:
            data = np.asarray(hdul[0].data, dtype=np.float64).astype(np.float32)
        values = '\t'.join(repr(float(v)) for v in data.ravel())
        out.write('%s\t%d\t%d\t%s\n' % (name, data.shape[1], data.shape[0], values))
