#!/usr/bin/python3
"""Writes planet_places.values: pyephem's places of the Sun and the planets (run from this folder).

Needs Debian's python3-ephem. Each body is computed for a date alone (no observer: the centre
of the Earth) with the epoch pinned to J2000, so a_ra and a_dec are the astrometric geocentric
place in the J2000 frame (light time, no aberration, nutation or refraction).
Rows: body jd(UT) ra dec (degrees) distance (AU) magnitude, at 36 dates spread over 1900-2100.
"""
import math

import ephem

BODIES = ["Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"]
DUBLIN_JD = 2415020.0  # ephem.Date counts days from 1899 December 31, 12 h


def main():
    dates = [2415021.0 + k * 2086.7 + 0.137 * k for k in range(36)]
    with open("planet_places.values", "w") as out:
        out.write("# body jd(UT) ra dec distance magnitude: pyephem %s, geocentric astrometric J2000\n"
                  % ephem.__version__)
        for name in BODIES:
            for jd in dates:
                body = getattr(ephem, name)()
                body.compute(ephem.Date(jd - DUBLIN_JD), epoch=ephem.J2000)
                out.write("%-8s %.6f %.9f %.9f %.9f %.2f\n" % (
                    name, jd, math.degrees(body.a_ra), math.degrees(body.a_dec), body.earth_distance, body.mag))


if __name__ == "__main__":
    main()
