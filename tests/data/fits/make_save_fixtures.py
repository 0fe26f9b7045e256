#!/usr/bin/python3
"""Makes the fixtures of the save tests: files as other programs write them, saved again by the
program, whose sky solution must survive (or stay absent).

save_pc.fits           64 x 48 image whose rotated, flipped TAN solution astropy wrote in its own
                       form: CDELTi with PCi_j, plus CUNIT, LONPOLE, LATPOLE, RADESYS ...
save_blank_ctype.fits  64 x 48 image with blank CTYPE1/CTYPE2 and linear CDELT/CRPIX/CRVAL keys:
                       no sky solution for astropy
save.values            "name<TAB>x<TAB>y<TAB>ra<TAB>dec": 0-based pixels of save_pc.fits and
                       astropy's sky position of each
"""
import os
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

here = os.path.dirname(os.path.abspath(__file__))
W, H = 64, 48
y, x = np.mgrid[0:H, 0:W]
data = (1000 + 10 * x + y).astype(np.uint16)

w = WCS(naxis=2)
w.wcs.ctype = ['RA---TAN', 'DEC--TAN']
w.wcs.crval = [83.8221, -5.3911]
w.wcs.crpix = [30.5, 20.25]
w.wcs.cdelt = [-1.2 / 3600, 1.2 / 3600]
r = np.radians(35)
w.wcs.pc = [[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]]
hdu = fits.PrimaryHDU(data, header=w.to_header())
hdu.header['OBJECT'] = 'M 42'
hdu.writeto(os.path.join(here, 'save_pc.fits'), overwrite=True)

blank = fits.PrimaryHDU(data)
for key, value in [('CTYPE1', ''), ('CTYPE2', ''), ('CRPIX1', 1.0), ('CRPIX2', 1.0), ('CRVAL1', 0.0),
                   ('CRVAL2', 0.0), ('CDELT1', 1.0), ('CDELT2', 1.0)]:
    blank.header[key] = value
blank.writeto(os.path.join(here, 'save_blank_ctype.fits'), overwrite=True)
assert not WCS(blank.header).has_celestial

back = WCS(fits.getheader(os.path.join(here, 'save_pc.fits')))
with open(os.path.join(here, 'save.values'), 'w') as out:
    for px, py in [(0, 0), (63, 0), (0, 47), (63, 47), (29.5, 19.25), (12.25, 40.5)]:
        ra, dec = back.wcs_pix2world([[px, py]], 0)[0]
        out.write('save_pc.fits\t%r\t%r\t%r\t%r\n' % (px, py, float(ra), float(dec)))
