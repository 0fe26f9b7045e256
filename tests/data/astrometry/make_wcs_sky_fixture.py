#!/usr/bin/python3
"""World coordinates beyond the equatorial tangent plane, read by astropy (WCSLIB): headers with
galactic, ecliptic and equatorial axes in ten projections, and for pixels of each the longitude
and latitude in the axes' own frame and the ICRS right ascension and declination.

Writes wcs_sky.values:
    field <name> <width> <height> <fit>   fit 1: small enough for the linear solution to be tested
    card <key> <value>                    CTYPE values as text, the rest numbers
    pixel <x> <y> <lon> <lat> <ra> <dec>  0-based pixels, degrees;
The ecliptic is the mean ecliptic and equinox of J2000 (BarycentricMeanEcliptic), the galactic frame
astropy's Galactic. Run with Debian's /usr/bin/python3.
"""
import os

import astropy.units as u
import numpy as np
from astropy.coordinates import BarycentricMeanEcliptic, Galactic, SkyCoord
from astropy.io import fits
from astropy.wcs import WCS

FIELDS = [
    # A galactic-plane mosaic in plate carree, as the infrared surveys make them.
    ("glon_car", 400, 300, 1, dict(CTYPE1="GLON-CAR", CTYPE2="GLAT-CAR", CRPIX1=200.5, CRPIX2=150.5,
                                    CRVAL1=0.0, CRVAL2=0.0, CDELT1=-0.005, CDELT2=0.005)),
    # The reference point off the equator: the native pole is no longer the frame's pole.
    ("glon_car_offset", 300, 300, 1, dict(CTYPE1="GLON-CAR", CTYPE2="GLAT-CAR", CRPIX1=120, CRPIX2=170,
                                           CRVAL1=30.0, CRVAL2=5.0, CDELT1=-0.004, CDELT2=0.004)),
    ("glon_tan_cd", 500, 400, 1, dict(CTYPE1="GLON-TAN", CTYPE2="GLAT-TAN", CRPIX1=250, CRPIX2=200,
                                       CRVAL1=120.0, CRVAL2=-30.0, CD1_1=-0.0008, CD1_2=0.0003, CD2_1=0.0003,
                                       CD2_2=0.0008)),
    ("elon_sin", 300, 200, 1, dict(CTYPE1="ELON-SIN", CTYPE2="ELAT-SIN", CRPIX1=150, CRPIX2=100, CRVAL1=80.0,
                                    CRVAL2=20.0, CDELT1=-0.003, CDELT2=0.003, CROTA2=25.0)),
    ("ra_zea_pole", 400, 400, 1, dict(CTYPE1="RA---ZEA", CTYPE2="DEC--ZEA", CRPIX1=200, CRPIX2=200,
                                       CRVAL1=40.0, CRVAL2=86.0, CDELT1=-0.004, CDELT2=0.004)),
    ("ra_stg", 300, 300, 1, dict(CTYPE1="RA---STG", CTYPE2="DEC--STG", CRPIX1=150, CRPIX2=150, CRVAL1=350.0,
                                  CRVAL2=-40.0, CDELT1=-0.005, CDELT2=0.005, PC1_1=0.9, PC1_2=-0.1, PC2_1=0.1,
                                  PC2_2=0.9)),
    ("ra_arc", 300, 300, 1, dict(CTYPE1="RA---ARC", CTYPE2="DEC--ARC", CRPIX1=150, CRPIX2=150, CRVAL1=10.0,
                                  CRVAL2=60.0, CDELT1=-0.005, CDELT2=0.005)),
    ("glon_mer", 360, 240, 0, dict(CTYPE1="GLON-MER", CTYPE2="GLAT-MER", CRPIX1=180, CRPIX2=120, CRVAL1=0.0,
                                    CRVAL2=0.0, CDELT1=-0.25, CDELT2=0.25)),
    ("glon_cea", 360, 240, 0, dict(CTYPE1="GLON-CEA", CTYPE2="GLAT-CEA", CRPIX1=180, CRPIX2=120, CRVAL1=0.0,
                                    CRVAL2=0.0, CDELT1=-0.25, CDELT2=0.25, PV2_1=0.8)),
    ("glon_sfl", 360, 180, 0, dict(CTYPE1="GLON-SFL", CTYPE2="GLAT-SFL", CRPIX1=180.5, CRPIX2=90.5,
                                    CRVAL1=0.0, CRVAL2=0.0, CDELT1=-1.0, CDELT2=1.0)),
    ("glon_ait", 360, 180, 0, dict(CTYPE1="GLON-AIT", CTYPE2="GLAT-AIT", CRPIX1=180.5, CRPIX2=90.5,
                                    CRVAL1=0.0, CRVAL2=0.0, CDELT1=-1.0, CDELT2=1.0)),
]


def icrs(frame, lon, lat):
    if frame == "GLON":
        c = SkyCoord(l=lon * u.deg, b=lat * u.deg, frame=Galactic())
    elif frame == "ELON":
        c = SkyCoord(lon=lon * u.deg, lat=lat * u.deg, frame=BarycentricMeanEcliptic())
    else:
        c = SkyCoord(ra=lon * u.deg, dec=lat * u.deg, frame="icrs")
    c = c.icrs
    return c.ra.deg, c.dec.deg


def main():
    lines = []
    for name, width, height, fit, cards in FIELDS:
        header = fits.Header()
        header["NAXIS"], header["NAXIS1"], header["NAXIS2"] = 2, width, height
        for key, value in cards.items():
            header[key] = value
        wcs = WCS(header)
        lines.append("field %s %d %d %d" % (name, width, height, fit))
        lines += ["card %s %s" % (key, value) for key, value in cards.items()]
        for fx in (0, 0.13, 0.5, 0.77, 1):
            for fy in (0, 0.31, 0.5, 0.9, 1):
                x, y = fx * (width - 1), fy * (height - 1)
                lon, lat = wcs.all_pix2world([[x, y]], 0)[0]
                if not (np.isfinite(lon) and np.isfinite(lat)):
                    continue
                ra, dec = icrs(cards["CTYPE1"][:4], lon, lat)
                lines.append("pixel %.3f %.3f %.10f %.10f %.10f %.10f" % (x, y, lon % 360, lat, ra, dec))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "wcs_sky.values"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
