#!/usr/bin/python3
"""Makes tan_astropy.values, astropy's gnomonic (TAN) projection of sky points about chart
centres (run from this folder; needs python3-astropy and numpy).

Each row: centre RA, centre Dec, point RA, point Dec (degrees), then the tangent-plane x and y in
plane units (radians at the centre); rows reach up to 59 degrees from the centre.
"""
import numpy as np
from astropy.wcs import WCS

CENTRES = [(0.0, 0.0), (90.0, 0.0), (83.8, -5.4), (359.9, 45.0), (10.7, 41.3), (200.0, -89.0),
           (266.4, -29.0), (120.0, 89.5)]


def main():
    rng = np.random.default_rng(6101)
    rows = []
    for ra0, dec0 in CENTRES:
        wcs = WCS(naxis=2)
        wcs.wcs.ctype = ["RA---TAN", "DEC--TAN"]
        wcs.wcs.crval = [ra0, dec0]
        wcs.wcs.crpix = [0.0, 0.0]
        wcs.wcs.cdelt = [1.0, 1.0]
        # Points at distances up to 59 degrees in all directions from the centre.
        distance = np.radians(np.concatenate([[0.0, 1e-6, 0.5, 30.0, 59.0], rng.uniform(0, 59, 15)]))
        bearing = rng.uniform(0, 2 * np.pi, distance.size)
        d0, a0 = np.radians(dec0), np.radians(ra0)
        dec = np.arcsin(np.sin(d0) * np.cos(distance) + np.cos(d0) * np.sin(distance) * np.cos(bearing))
        ra = a0 + np.arctan2(np.sin(bearing) * np.sin(distance) * np.cos(d0),
                             np.cos(distance) - np.sin(d0) * np.sin(dec))
        ra_deg = np.degrees(ra) % 360.0
        dec_deg = np.degrees(dec)
        x, y = wcs.wcs_world2pix(ra_deg, dec_deg, 1)
        for r, d, px, py in zip(ra_deg, dec_deg, np.radians(x), np.radians(y)):
            rows.append(f"{ra0:.17g} {dec0:.17g} {r:.17g} {d:.17g} {px:.17g} {py:.17g}")
    with open("tan_astropy.values", "w") as out:
        out.write("# centre_ra centre_dec ra dec x y (astropy TAN; degrees, plane in radians)\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
