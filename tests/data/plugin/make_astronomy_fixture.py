#!/usr/bin/python3
"""Writes astronomy.values: ERFA's sidereal time (gmst82), precession angles (prec76, applied as a
rotation) and hour-angle conversions (hd2ae, ae2hd) for random cases from 1900 to 2100, the
references of the plug-in's astronomy tests. Needs Debian's python3-erfa and numpy."""
import math
import os

import erfa
import numpy as np

rng = np.random.default_rng(20261215)
J2000 = 2451545.0
JD1900, JD2100 = 2415020.5, 2488069.5
lines = ["# kind and inputs, then ERFA's answers; angles in degrees"]

def jd():
    return float(rng.uniform(JD1900, JD2100))

for _ in range(40):
    j = jd()
    lines.append("gmst %.17g %.17g" % (j, math.degrees(erfa.gmst82(j, 0.0))))

for _ in range(40):
    j0, j1 = jd(), jd()
    ra, dec = float(rng.uniform(0, 360)), float(rng.uniform(-89, 89))
    zeta, z, theta = erfa.prec76(j0, 0.0, j1, 0.0)
    # The rotation Rz(-z) Ry(theta) Rz(-zeta) applied to the unit vector.
    v = erfa.s2c(math.radians(ra), math.radians(dec))
    m = erfa.ir()
    m = erfa.rz(-zeta, m)
    m = erfa.ry(theta, m)
    m = erfa.rz(-z, m)
    a, d = erfa.c2s(erfa.rxp(m, v))
    lines.append("prec %.17g %.17g %.17g %.17g %.17g %.17g" % (ra, dec, j0, j1, math.degrees(erfa.anp(a)), math.degrees(d)))

for _ in range(40):
    j = jd()
    ha, dec = float(rng.uniform(-180, 180)), float(rng.uniform(-85, 85))
    lat = float(rng.uniform(-80, 80))
    az, el = erfa.hd2ae(math.radians(ha), math.radians(dec), math.radians(lat))
    lines.append("hd2ae %.17g %.17g %.17g %.17g %.17g %.17g" % (j, ha, dec, lat, math.degrees(az), math.degrees(el)))

for _ in range(40):
    j = jd()
    az, el = float(rng.uniform(0, 360)), float(rng.uniform(-80, 85))
    lat = float(rng.uniform(-80, 80))
    ha, dec = erfa.ae2hd(math.radians(az), math.radians(el), math.radians(lat))
    lines.append("ae2hd %.17g %.17g %.17g %.17g %.17g %.17g" % (j, az, el, lat, math.degrees(ha), math.degrees(dec)))

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "astronomy.values"), "w") as out:
    out.write("\n".join(lines) + "\n")
