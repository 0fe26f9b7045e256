#!/usr/bin/python3
"""The plate solution of a Digitized Sky Survey scan as its header cards carry it, and the sky
positions astropy (through WCSLIB's reading of those cards) gives for pixels of the scan.

The coefficients are of the size a POSS-II plate has (67.2"/mm, 25.28-micron pixels); the cut-out
lies 4 cm from the plate centre, where the polynomial's higher terms move stars by arcseconds.
Writes dss_plate.values:
    size <width> <height>
    card <key> <value>             (numbers; PLTDECSN as text)
    pixel <x> <y> <ra> <dec>       (0-based pixels, degrees)
Run with Debian's /usr/bin/python3.
"""
import os

from astropy.io import fits
from astropy.wcs import WCS

WIDTH, HEIGHT = 600, 500
CARDS = dict(PLTRAH=5, PLTRAM=34, PLTRAS=31.94, PLTDECSN="+", PLTDECD=22, PLTDECM=0, PLTDECS=52.2,
             PLTSCALE=67.2, XPIXELSZ=25.2839, YPIXELSZ=25.2839, PPO1=0, PPO2=0, PPO3=177500, PPO4=0, PPO5=0,
             PPO6=177500, CNPIX1=5200, CNPIX2=8300)
AMDX = [67.18, 0.0123, -150.2, 3.1e-5, -2.0e-5, 1.5e-5, -4.1e-5, -2.4e-5, 4.0e-7, -2.2e-5, 1.1e-6, 6.5e-6,
        -1.1e-9] + [0] * 7
AMDY = [67.19, -0.0130, -180.7, -1.9e-5, 3.0e-5, -1.2e-5, -3.2e-5, -2.2e-5, 1.8e-6, -2.4e-5, -3.3e-7, -4.1e-6,
        1.5e-9] + [0] * 7


def main():
    header = fits.Header()
    header["SIMPLE"], header["BITPIX"], header["NAXIS"] = True, 16, 2
    header["NAXIS1"], header["NAXIS2"] = WIDTH, HEIGHT
    for key, value in CARDS.items():
        header[key] = value
    for i, (x, y) in enumerate(zip(AMDX, AMDY)):
        header["AMDX%d" % (i + 1)], header["AMDY%d" % (i + 1)] = x, y
    wcs = WCS(header)
    lines = ["size %d %d" % (WIDTH, HEIGHT)]
    lines += ["card %s %s" % (key, header[key]) for key in header if key.startswith(("PLT", "PPO", "CNPIX",
                                                                                     "XPIX", "YPIX", "AMD"))]
    for x in (0, 150, 299.5, 450, 599):
        for y in (0, 125, 249.5, 375, 499):
            ra, dec = wcs.all_pix2world([[x, y]], 0)[0]
            lines.append("pixel %g %g %.9f %.9f" % (x, y, ra, dec))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dss_plate.values"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
