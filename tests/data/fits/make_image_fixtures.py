#!/usr/bin/python3
"""Makes the FITS image fixtures of the reader, writer and solution tests with astropy.

image_*.fits     small images written by astropy: every BITPIX, scaled integers (BZERO/BSCALE),
                 three planes, four planes, and NAXIS3 1
image.values     what astropy reads from them, as float32: one line per file,
                 "name<TAB>width<TAB>height<TAB>planes<TAB>values..." in file order
                 (plane, then row 0 upward, then column)
written_*.fits   the files astropy writes for the pixel patterns of the writer tests, with the
                 sample type the program should choose; the tests compare their data bytes
wcs_*.fits       2 x 2 images whose headers hold a TAN solution: CD keys (two), CDELT with
                 CROTA2, CDELT with PCi_j
wcs.values       "name<TAB>x<TAB>y<TAB>ra<TAB>dec": 0-based pixels and astropy's sky position
sep-image.values for the copied sep-image.fits: "size<TAB>width<TAB>height", "sum<TAB>s" and
                 "pixel<TAB>x<TAB>y<TAB>value" lines as astropy reads them
"""
import os
import numpy as np
from astropy.io import fits
from astropy.wcs import WCS

here = os.path.dirname(os.path.abspath(__file__))
W, H = 5, 4
y, x = np.mgrid[0:H, 0:W]


def write(name, data, **keys):
    hdu = fits.PrimaryHDU(data)
    for k, v in keys.items():
        hdu.header[k] = v
    hdu.writeto(os.path.join(here, name), overwrite=True)
    return hdu


def write_scaled(name, raw, dtype, bscale, bzero):
    # Stored integers written as they are, with the scaling keys astropy applies on reading.
    hdu = fits.PrimaryHDU(raw.astype(dtype), do_not_scale_image_data=True)
    hdu.header['BSCALE'] = bscale
    hdu.header['BZERO'] = bzero
    hdu.writeto(os.path.join(here, name), overwrite=True)


images = {
    'image_bitpix8.fits': (x * 60 + y * 13).astype(np.uint8),
    'image_bitpix16.fits': (x * 15000 - y * 11000 - 1).astype(np.int16),
    'image_bitpix32.fits': (x * 500000000 - y * 700000000 + 12345).astype(np.int32),
    'image_bitpix64.fits': (x * 3 ** 30 - y * 2 ** 50 + 7).astype(np.int64),
    'image_bitpix-32.fits': (x * 0.25 - y * 1.5e3 + 1e-3).astype(np.float32),
    'image_bitpix-64.fits': (x / 3.0 - y * 1e10 + np.pi).astype(np.float64),
    'image_uint16.fits': (x * 16000 + y * 123).astype(np.uint16),
    'image_rgb16.fits': np.stack([x + y, 2 * x - 3 * y, 300 + y * 7]).astype(np.int16),
    'image_4planes.fits': np.stack([x * 0.5, y * 0.25, x - y, x * y + 9]).astype(np.float32),
    'image_1plane.fits': (x * 3 + y * 100)[np.newaxis].astype(np.int16),
}
for name, data in images.items():
    write(name, data)
write_scaled('image_int8.fits', (x * 50 + y * 7), np.uint8, 1, -128)
write_scaled('image_scaled16.fits', (x * 1001 - y * 777), np.int16, 0.5, 10.25)
write_scaled('image_scaled32.fits', (x * 100003 - y * 30001), np.int32, 2.5, -100)

with open(os.path.join(here, 'image.values'), 'w') as out:
    for name in sorted(n for n in os.listdir(here) if n.startswith('image_')):
        with fits.open(os.path.join(here, name)) as hdul:
            data = np.asarray(hdul[0].data, dtype=np.float64).astype(np.float32)
        planes = data.shape[0] if data.ndim == 3 else 1
        values = '\t'.join(repr(float(v)) for v in data.ravel())
        out.write('%s\t%d\t%d\t%d\t%s\n' % (name, data.shape[-1], data.shape[-2], planes, values))

# The writer tests fill 7 x 5 images with these patterns (x column, y row).
y, x = np.mgrid[0:5, 0:7]
fits.PrimaryHDU(((x * 37 + y * 11) % 256).astype(np.uint8)).writeto(
    os.path.join(here, 'written_8.fits'), overwrite=True)
fits.PrimaryHDU((x * 1000 - y * 3000).astype(np.int16)).writeto(
    os.path.join(here, 'written_16.fits'), overwrite=True)
fits.PrimaryHDU((x * 9000 + y * 100).astype(np.uint16)).writeto(
    os.path.join(here, 'written_17.fits'), overwrite=True)
fits.PrimaryHDU((x * 100000 - y * 7).astype(np.int32)).writeto(
    os.path.join(here, 'written_32.fits'), overwrite=True)
fits.PrimaryHDU((x * 0.25 - y * 1.5).astype(np.float32)).writeto(
    os.path.join(here, 'written_33.fits'), overwrite=True)
fits.PrimaryHDU(np.stack([x + y, 2 * x, 300 + y]).astype(np.int16)).writeto(
    os.path.join(here, 'written_rgb.fits'), overwrite=True)


def wcs_file(name, cards):
    hdu = fits.PrimaryHDU(np.zeros((2, 2), dtype=np.uint8))
    for k, v in cards:
        hdu.header[k] = v
    hdu.writeto(os.path.join(here, name), overwrite=True)
    return WCS(hdu.header)


def cd_cards(crval, crpix, scale, angle, flip):
    r = np.radians(angle)
    s1 = scale if flip else -scale
    return [('CTYPE1', 'RA---TAN'), ('CTYPE2', 'DEC--TAN'), ('CRVAL1', crval[0]), ('CRVAL2', crval[1]),
            ('CRPIX1', crpix[0]), ('CRPIX2', crpix[1]),
            ('CD1_1', s1 * np.cos(r)), ('CD1_2', -scale * np.sin(r)),
            ('CD2_1', s1 * np.sin(r)), ('CD2_2', scale * np.cos(r))]


cases = {
    'wcs_cd.fits': cd_cards((150.1, 2.2), (512.5, 384.25), 2 / 3600, 30, False),
    'wcs_cd_wrap.fits': cd_cards((0.3, 60.5), (1024, 1024), 20 / 3600, -110, True),
    'wcs_crota.fits': [('CTYPE1', 'RA---TAN'), ('CTYPE2', 'DEC--TAN'), ('CRVAL1', 83.8), ('CRVAL2', -5.4),
                       ('CRPIX1', 300.0), ('CRPIX2', 200.5), ('CDELT1', -0.0005), ('CDELT2', 0.0005),
                       ('CROTA2', 25.0)],
}
pc = WCS(naxis=2)
pc.wcs.ctype = ['RA---TAN', 'DEC--TAN']
pc.wcs.crval = [210.0, -60.0]
pc.wcs.crpix = [100.0, 150.0]
pc.wcs.cdelt = [-0.001, 0.001]
r = np.radians(140)
pc.wcs.pc = [[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]]
cases['wcs_pc.fits'] = list(pc.to_header().items())

points = [(0, 0), (10.5, 20.25), (511.5, 383.25), (1000, 50), (-200, 800), (2047, 2047), (1500, -300)]
with open(os.path.join(here, 'wcs.values'), 'w') as out:
    for name, cards in cases.items():
        w = wcs_file(name, cards)
        for px, py in points:
            ra, dec = w.wcs_pix2world([[px, py]], 0)[0]
            out.write('%s\t%r\t%r\t%r\t%r\n' % (name, px, py, float(ra), float(dec)))

with fits.open(os.path.join(here, 'sep-image.fits')) as hdul:
    data = np.asarray(hdul[0].data, dtype=np.float64)
with open(os.path.join(here, 'sep-image.values'), 'w') as out:
    out.write('size\t%d\t%d\n' % (data.shape[1], data.shape[0]))
    out.write('sum\t%r\n' % float(data.sum()))
    for px, py in [(0, 0), (255, 0), (0, 255), (128, 17), (200, 250)]:
        out.write('pixel\t%d\t%d\t%r\n' % (px, py, float(data[py, px])))
