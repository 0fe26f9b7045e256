#!/usr/bin/python3
"""Makes chart_astropy.values: where astropy's gnomonic (TAN) projection puts fixture stars on a
646 x 400 star chart about RA 83.8, Dec -5.4 with a field of 2 degrees (run from this folder; needs
python3-astropy and numpy).

Scale s = 60 / field * height pixels per plane unit; X = width div 2 - round(x s), Y = height div 2
- round(y s). Each row: RA, Dec (degrees), then X, Y of the plain chart and X, Y of the chart turned
by 30 degrees (plane x' = x cos + y sin, y' = -x sin + y cos) and flipped (X = width - X).
"""
import numpy as np
from astropy.wcs import WCS

CENTRE = (83.8, -5.4)
FIELD, WIDTH, HEIGHT = 2.0, 646, 400
ROTATION = np.radians(30.0)


def main():
    wcs = WCS(naxis=2)
    wcs.wcs.ctype = ["RA---TAN", "DEC--TAN"]
    wcs.wcs.crval = list(CENTRE)
    wcs.wcs.crpix = [0.0, 0.0]
    wcs.wcs.cdelt = [1.0, 1.0]
    rng = np.random.default_rng(6109)
    # Stars up to 0.7 degrees from the centre, so both charts keep them on the box.
    distance = np.radians(np.concatenate([[0.0, 0.3], rng.uniform(0.05, 0.7, 10)]))
    bearing = rng.uniform(0, 2 * np.pi, distance.size)
    d0, a0 = np.radians(CENTRE[1]), np.radians(CENTRE[0])
    dec = np.arcsin(np.sin(d0) * np.cos(distance) + np.cos(d0) * np.sin(distance) * np.cos(bearing))
    ra = a0 + np.arctan2(np.sin(bearing) * np.sin(distance) * np.cos(d0),
                         np.cos(distance) - np.sin(d0) * np.sin(dec))
    ra_deg, dec_deg = np.degrees(ra) % 360.0, np.degrees(dec)
    x, y = wcs.wcs_world2pix(ra_deg, dec_deg, 1)
    x, y = np.radians(x), np.radians(y)
    s = 60.0 / FIELD * HEIGHT
    rx = x * np.cos(ROTATION) + y * np.sin(ROTATION)
    ry = -x * np.sin(ROTATION) + y * np.cos(ROTATION)
    rows = []
    for r, d, px, py, qx, qy in zip(ra_deg, dec_deg, x, y, rx, ry):
        plain = (WIDTH // 2 - round(px * s), HEIGHT // 2 - round(py * s))
        turned = (WIDTH - (WIDTH // 2 - round(qx * s)), HEIGHT // 2 - round(qy * s))
        rows.append(f"{r:.17g} {d:.17g} {plain[0]} {plain[1]} {turned[0]} {turned[1]}")
    with open("chart_astropy.values", "w") as out:
        out.write("# ra dec X Y X_turned_flipped Y_turned_flipped (astropy TAN, 646 x 400, field 2)\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
