#!/usr/bin/python3
"""A small "PlateSolve.db" written from the documented record layout with Python's struct module,
not with the program's encoder, and the stars a query must return from it.

Record: little-endian uint32, one per star, sorted by right ascension, no header.
    bits 0-20  declination code c: dec = c * 0.0001 - 90 degrees
    bits 21-23 right-ascension step: code = previous code + step (0.00008 degrees a code)
    bits 24-30 magnitude code m: magnitude * 10 = m + 40
    bit  31    unused (set on some records here: readers must ignore it)
Gaps of more than 7 codes are bridged by records at declination code 2000000 (110 degrees), beyond
any declination a query takes. The stars lie between right ascension 0.05 and 0.95 degrees and
declination 0.05 and 0.95 degrees, so the file stays small (the codes run up to 1 degree only).

Writes PlateSolve.db and platesolve.values, one line per query:
    query <height> <width> <dec> <ra> <count>
followed by <count> lines "star <ra> <dec> <mag10> <x> <y>" in file order, x and y the documented
orthographic offsets from the query centre in degrees. Stars are kept at least 0.01 degrees from
the query edges, where rounding could fall either way. Run with Debian's /usr/bin/python3.
"""
import math
import random
import struct

RA_CODE = 0.00008
FILLER_DEC = 2000000


def offsets(ra0, dec0, ra, dec):
    a0, d0, a, d = (math.radians(v) for v in (ra0, dec0, ra, dec))
    x = -math.cos(d) * math.sin(a - a0)
    y = math.sin(d) * math.cos(d0) - math.cos(d) * math.sin(d0) * math.cos(a - a0)
    return math.degrees(x), math.degrees(y)


def position(star):
    ra_code, dec_code, mag_code = star
    return ra_code * RA_CODE, dec_code * 0.0001 - 90, mag_code + 40


QUERIES = [(1.0, 1.0, 0.5, 0.5), (0.5, 0.5, 0.3, 0.3), (0.4, 0.6, 0.7, 0.6)]


def near_an_edge(star):
    ra, dec, _ = position(star)
    for height, width, dec0, ra0 in QUERIES:
        x, y = offsets(ra0, dec0, ra, dec)
        if min(abs(abs(x) - width / 2), abs(abs(y) - height / 2)) < 0.01:
            return True
    return False


rng = random.Random(70)
stars = []  # (ra code, dec code, mag code)
while len(stars) < 120:
    ra = rng.uniform(0.05, 0.95)
    dec = rng.uniform(0.05, 0.95)
    mag10 = rng.randint(40, 167)
    star = (round(ra / RA_CODE), round((dec + 90) / 0.0001), mag10 - 40)
    if not near_an_edge(star):
        stars.append(star)
# Two stars on one right-ascension code: a step of 0.
stars.append((stars[0][0], stars[0][1] + 25, 60))
stars.sort(key=lambda s: s[0])

records = []
code = 0
for i, (ra_code, dec_code, mag_code) in enumerate(stars):
    while ra_code - code > 7:
        records.append(FILLER_DEC | 7 << 21 | 127 << 24)
        code += 7
    record = dec_code | (ra_code - code) << 21 | mag_code << 24
    if i % 3 == 0:
        record |= 1 << 31
    records.append(record)
    code = ra_code

with open("PlateSolve.db", "wb") as f:
    f.write(b"".join(struct.pack("<I", r) for r in records))

lines = []
for height, width, dec0, ra0 in QUERIES:
    limit = round((13 - math.log2(width * height)) * 10)
    found = []
    for star in stars:
        ra, dec, mag10 = position(star)
        x, y = offsets(ra0, dec0, ra, dec)
        if mag10 <= limit and abs(x) <= width / 2 and abs(y) <= height / 2:
            found.append("star %.9f %.9f %d %.9f %.9f" % (ra, dec, mag10, x, y))
    lines.append("query %g %g %g %g %d" % (height, width, dec0, ra0, len(found)))
    lines += found

with open("platesolve.values", "w") as f:
    f.write("\n".join(lines) + "\n")
print(len(records), "records,", len(stars), "stars")
