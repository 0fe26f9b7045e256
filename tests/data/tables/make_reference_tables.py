#!/usr/bin/python3
"""Prints the reference values that tests keep inline, in the form the tests hold them:

- tests/core/Img32Test.cpp, Img32Gamma: the 8-bit to 12-bit linear-light table
  round((i / 255) ** 2.2 * 4095) and its inverse round((j / 4095) ** (1 / 2.2) * 255);
- tests/core/VisuTest.cpp, Visu.PowerAndArcTables: display levels of the power family
  (255 * (i / 4095) ** ((t / 10) ** 2)) and of the circular-arc family (the arc of the unit circle
  from 135 + a to 135 - a degrees, a = round(-2.2 t)), in double precision;
  Visu.GaussianLevels: the normal-quantile level 127.5 + 42.5 z((k + 0.5) / 1024) at k = 767;
- tests/core/StringsTest.cpp, Strings.DatesGiveTheJulianDatesOfAstropy: Julian dates of UTC
  times from astropy.time.

Python rounds halves to even, as the program does. Run with Debian's /usr/bin/python3 and
python3-astropy: ./make_reference_tables.py
"""
import math
from statistics import NormalDist

from astropy.time import Time


def gamma_tables():
    linear = [0, 1, 10, 64, 128, 186, 200, 254, 255]
    gamma = [0, 1, 2, 100, 1000, 2047, 3071, 4094, 4095]
    print("Img32Gamma linear:", ", ".join("{%d, %d}" % (i, round((i / 255) ** 2.2 * 4095)) for i in linear))
    print("Img32Gamma gamma: ", ", ".join("{%d, %d}" % (j, round((j / 4095) ** (1 / 2.2) * 255)) for j in gamma))


def visu_level(t, i):
    if t > 0:
        return 255 * math.exp((math.log(i) - math.log(4095)) * (t / 10) ** 2)
    a = math.radians(round(-2.2 * t))
    start, end = math.radians(135) + a, math.radians(135) - a
    u = math.cos(start) + (i / 4095) * (math.cos(end) - math.cos(start))
    r = 255 * (math.sqrt(1 - u * u) - math.sin(start)) / (math.sin(end) - math.sin(start))
    return min(max(r, 0), 255)


def visu_tables():
    cases = [(5, 1), (5, 2048), (15, 1024), (15, 3072), (20, 2048), (20, 4094),
             (-1, 1024), (-1, 2048), (-10, 1), (-10, 3072), (-20, 1), (-20, 2048)]
    print("Visu levels:", ", ".join("{%d, %d, %.4f}" % (t, i, visu_level(t, i)) for t, i in cases))
    print("Visu Gaussian level 767: %.4f" % (127.5 + 42.5 * NormalDist().inv_cdf(767.5 / 1024)))


def julian_dates():
    for iso in ["2015-10-22T20:30:00", "2022-10-15T12:00:00", "1999-12-31T00:00:00", "2015-10-22T13:27:55",
                "2000-01-01T12:00:00"]:
        print("Julian date %s: %.17g" % (iso, Time(iso, scale="utc").jd))


gamma_tables()
visu_tables()
julian_dates()
