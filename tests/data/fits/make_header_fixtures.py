#!/usr/bin/python3
"""Makes the header fixtures of the FITS header tests with astropy (run from any folder).

astropy_header.fits      a two-block header written by astropy over a 4 x 3 int16 image
astropy_header.values    what astropy reads from it: "KEY<TAB>type<TAB>value" lines, and
                         "#datastart<TAB>bytes" for the offset of the data
crota_cases.values       CDELT1 CDELT2 CROTA2 and the CD matrix wcslib derives from them
"""
import os
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

here = os.path.dirname(os.path.abspath(__file__))

hdu = fits.PrimaryHDU(np.arange(12, dtype=np.int16).reshape(3, 4))
h = hdu.header
h['OBJECT'] = ('M 31', 'target')
h['OBSERVER'] = "O'Brien"
h['EMPTYSTR'] = ''
h['DATE-OBS'] = '2015-10-22T13:27:55'
h['EXPTIME'] = (30.0, '[s] exposure / with slash')
h['CCD-TEMP'] = -12.5
h['GAIN'] = 1.5
h['XBINNING'] = 2
h['SMALLVAL'] = 0.0005
h['TINYNEG'] = -2.5e-7
h['BIGVAL'] = 1e10
h['THIRD'] = 1.0 / 3
h['FLAG'] = True
h['SITELAT'] = '+45 30 00.000'
h.append(fits.Card.fromstring('CDELT1  = -2.7777778D-04 / written with a D exponent'))
h['HISTORY'] = 'made by make_header_fixtures.py'
h['COMMENT'] = 'a comment card'
h.append(fits.Card('', ''), bottom=True)
for i in range(30):
    h['KEY%03d' % i] = i * 0.25
h['LASTKEY'] = 'after the first block'
path = os.path.join(here, 'astropy_header.fits')
hdu.writeto(path, overwrite=True, output_verify='silentfix')

with fits.open(path) as hdul:
    header = hdul[0].header
    datastart = hdul.fileinfo(0)['datLoc']
    with open(os.path.join(here, 'astropy_header.values'), 'w') as out:
        out.write('#datastart\t%d\n' % datastart)
        for card in header.cards:
            if card.keyword in ('', 'COMMENT', 'HISTORY'):
                continue
            v = card.value
            kind = 'bool' if isinstance(v, bool) else 'int' if isinstance(v, int) else \
                'float' if isinstance(v, float) else 'str'
            text = repr(v) if kind == 'float' else str(v)
            out.write('%s\t%s\t%s\n' % (card.keyword, kind, text))

with open(os.path.join(here, 'crota_cases.values'), 'w') as out:
    for cdelt1, cdelt2, crota2 in [(-0.0003, 0.0003, 17.5), (0.0003, 0.0003, 17.5),
                                   (-0.001, 0.0012, -35.0), (0.0005, 0.0005, 0.0),
                                   (-0.0002, 0.0002, 80.0)]:
        w = WCS(naxis=2)
        w.wcs.ctype = ['RA---TAN', 'DEC--TAN']
        w.wcs.cdelt = [cdelt1, cdelt2]
        w.wcs.crota = [0, crota2]
        w.wcs.set()
        cd = np.diag(w.wcs.cdelt) @ w.wcs.get_pc()
        out.write(' '.join(repr(float(x)) for x in
                           [cdelt1, cdelt2, crota2, cd[0, 0], cd[0, 1], cd[1, 0], cd[1, 1]]) + '\n')
