#!/usr/bin/python3
"""Writes usnob_reply.txt, a reply of the online USNO-B1 service in its "ascii table" layout, and
usnob_epoch2020.values, astropy's positions of its stars moved to epoch 2020 by their proper motions."""
import warnings

import astropy.units as u
from astropy.coordinates import SkyCoord
from astropy.time import Time

# zone, number, RA, Dec (degrees), pmRA*cos(Dec), pmDec (mas/yr), B1, B2 (blank: no value)
STARS = [
    (1231, 123456, 283.391234, 33.105678, -12, 8, "14.56", "15.10"),
    (1230, 98765, 283.402100, 33.011000, 250, -130, "12.03", "12.40"),
    (1232, 7, 283.350005, 33.200500, 0, 0, "17.80", "     "),
    (1229, 4400001, 283.499999, 32.950001, -600, 400, " 9.91", "10.02"),
]


def line(star):
    zone, number, ra, dec, pmra, pmde, b1, b2 = star
    return "USNO-B1.0=%04d-%07d %010.6f %+010.6f %6d %6d %s %s" % (zone, number, ra, dec, pmra, pmde, b1, b2)


def main():
    rows = [line(s).ljust(84) for s in STARS]
    header = ["#", "#   VizieR Astronomical Server", "#RESOURCE=yCat_1284", "#Name: I/284",
              "#Title: The USNO-B1.0 Catalog (Monet+ 2003)", "",
              "USNO-B1.0    RAJ2000    DEJ2000      pmRA   pmDE B1mag B2mag".ljust(84),
              "             deg        deg       mas/yr mas/yr   mag   mag".ljust(84),
              "-" * 84]
    with open("usnob_reply.txt", "w", newline="\n") as f:
        f.write("\n".join(header + rows) + "\n\n#END#\n")
    with open("usnob_epoch2020.values", "w") as f:
        f.write("# RA Dec (degrees) at epoch 2020 of the stars of usnob_reply.txt, in order\n")
        for zone, number, ra, dec, pmra, pmde, b1, b2 in STARS:
            c = SkyCoord(ra=ra * u.deg, dec=dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr,
                         pm_dec=pmde * u.mas / u.yr, distance=1e6 * u.pc, obstime=Time("J2000"))
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                m = c.apply_space_motion(new_obstime=Time("J2020"))
            f.write("%.9f %.9f\n" % (m.ra.deg, m.dec.deg))


main()
