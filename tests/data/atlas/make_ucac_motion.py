#!/usr/bin/python3
"""Makes ucac_motion.values, astropy's positions at J2020 of stars given at J2000 with the proper
motions that UCAC2, UCAC3 and UCAC4 zone files store (run from this folder; needs
python3-astropy).

Each row: catalogue (2, 3 or 4), RA and Dec at J2000 (milliarcseconds), the stored motions in RA
and Dec (tenths of a milliarcsecond per year), then RA and Dec at J2020 (degrees). UCAC2 stores
the RA motion without the cos Dec factor, UCAC3 and UCAC4 with it.
"""
import math
import warnings

import astropy.units as u
from astropy.coordinates import SkyCoord
from astropy.time import Time

STARS = [  # RA, Dec (mas), motions (0.1 mas/yr)
    (162000000, 0, 1000, -500),
    (162000000, 216000000, 1000, 250),
    (162000000, 306000000, 1000, -800),
    (1295990000, 216000000, 3000, 0),
]


def main():
    rows = []
    for catalogue in (2, 3, 4):
        for ra, dec, pm_ra, pm_dec in STARS:
            cos_dec = math.cos(math.radians(dec / 3.6e6))
            pm_ra_cosdec = pm_ra / 10 * (cos_dec if catalogue == 2 else 1)
            star = SkyCoord(ra=ra / 3.6e6 * u.deg, dec=dec / 3.6e6 * u.deg, pm_ra_cosdec=pm_ra_cosdec * u.mas / u.yr,
                            pm_dec=pm_dec / 10 * u.mas / u.yr, obstime=Time("J2000"), frame="icrs")
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # no distance: the star is taken as far away
                moved = star.apply_space_motion(new_obstime=Time("J2020"))
            rows.append(f"{catalogue} {ra} {dec} {pm_ra} {pm_dec} {moved.ra.deg:.12f} {moved.dec.deg:.12f}")
    with open("ucac_motion.values", "w") as out:
        out.write("# catalogue ra_mas dec_mas pm_ra pm_dec ra_2020_deg dec_2020_deg (astropy apply_space_motion)\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
