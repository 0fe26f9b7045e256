#!/usr/bin/python3
"""Makes the fixture of the host callback's sky requests, with astropy.

plugin_sky.values  for wcs_cd.fits (see make_image_fixtures.py), as a plug-in sends its values:
                   "pixel<TAB>x100<TAB>y100<TAB>ra<TAB>dec": a pixel in hundredths (0-based) and
                   astropy's sky position of it (all_pix2world, origin 0), degrees;
                   "sky<TAB>ra1e6<TAB>dec1e6<TAB>x<TAB>y": a sky position in millionths of a
                   degree and astropy's pixel of it (all_world2pix, origin 0)
The last pixel is the image centre, where a script's image.ra and image.dec look.
"""
import os
from astropy.io import fits
from astropy.wcs import WCS

here = os.path.dirname(os.path.abspath(__file__))
with fits.open(os.path.join(here, 'wcs_cd.fits')) as hdul:
    w = WCS(hdul[0].header)

pixels = [(0, 0), (1050, 2025), (51150, 38325), (100000, 5000), (-20000, 80000), (204700, 204700),
          (150000, -30000), (1, 99999), (100, 100)]
skies = [(150100000, 2200000), (150452799, 2157651), (149957463, 1903967), (150326783, 2598121),
         (149000000, 2500000), (150200000, 1800000)]
with open(os.path.join(here, 'plugin_sky.values'), 'w') as out:
    for px, py in pixels:
        ra, dec = w.all_pix2world([[px / 100, py / 100]], 0)[0]
        out.write('pixel\t%d\t%d\t%r\t%r\n' % (px, py, float(ra), float(dec)))
    for ra, dec in skies:
        x, y = w.all_world2pix([[ra / 1e6, dec / 1e6]], 0)[0]
        out.write('sky\t%d\t%d\t%r\t%r\n' % (ra, dec, float(x), float(y)))
