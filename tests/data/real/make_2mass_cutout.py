#!/usr/bin/python3
"""A 30' x 22.5' cut-out (360 x 270 pixels of 5") of the real 2MASS J mosaic of the Galactic centre
(astropy-data's galactic_center/gc_2mass_j.fits, copied into ../shared/data/real/): the stored
16-bit samples and their BSCALE/BZERO as they are, the WCS moved with the cut (CRPIX less the
corner). Run with Debian's /usr/bin/python3, giving the mosaic's path.
"""
import os
import sys

from astropy.io import fits

X0, Y0, WIDTH, HEIGHT = 360, 75, 360, 270


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1]
    with fits.open(source, do_not_scale_image_data=True) as hdus:
        header = hdus[0].header.copy()
        data = hdus[0].data[Y0:Y0 + HEIGHT, X0:X0 + WIDTH].copy()
    header["CRPIX1"] -= X0
    header["CRPIX2"] -= Y0
    header["COMMENT"] = "Cut-out x %d..%d, y %d..%d of gc_2mass_j.fits (0-based)" % (X0, X0 + WIDTH - 1, Y0,
                                                                                  Y0 + HEIGHT - 1)
    header["NAXIS1"], header["NAXIS2"] = WIDTH, HEIGHT
    # Written by hand: astropy drops BSCALE and BZERO of raw integers it is given.
    body = data.astype(">i2").tobytes()
    with open(os.path.join(here, "gc_2mass_j_30arcmin.fits"), "wb") as out:
        out.write(header.tostring().encode("ascii"))
        out.write(body + bytes(-len(body) % 2880))


if __name__ == "__main__":
    main()
