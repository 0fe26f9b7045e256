#!/usr/bin/python3
"""Makes data/UgcPositions.inc, the J2000 positions of UGC 1..12921 that the plug-in compiles in.
Run by hand from the source tree:

    tools/make_ugc_data.py

Needs Debian's stellarium-data (its deep-sky catalogue, format version 3.16). The output is the
same on every run. data/README.md names the source and its licence.
"""
import gzip
import math
import os
import struct

CATALOGUE = "/usr/share/stellarium/nebulae/default/catalog.dat"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# VELMORIX_DATA_OUT: another folder for the output (the check that a new run gives the same bytes).
OUTPUT = os.path.join(os.environ.get("VELMORIX_DATA_OUT") or os.path.join(ROOT, "data"), "UgcPositions.inc")

UGC_COUNT = 12921
# Kept as the plug-in has always had them.
FIXED = {1: (115, 5992), 2: (116, 16174), 3: (124, 6802), 12921: (112, 27814)}

# The catalogue's record after the designation numbers' block: which of its 29 four-byte fields
# are strings (a byte length, then UTF-16), and where the UGC number sits.
STRING_FIELDS = {14, 17, 18, 19, 20, 21, 22, 23}
NUMBER_FIELDS = 29
UGC_FIELD = 13


class Reader:
    """Big-endian stream of a Qt data stream."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def u32(self):
        value = struct.unpack_from(">I", self.data, self.pos)[0]
        self.pos += 4
        return value

    def f64(self, count=1):
        values = struct.unpack_from(">%dd" % count, self.data, self.pos)
        self.pos += 8 * count
        return values

    def text(self):
        size = self.u32()
        if size == 0xFFFFFFFF:
            return None
        value = self.data[self.pos:self.pos + size].decode("utf-16-be")
        self.pos += size
        return value


def read_catalogue():
    """UGC number -> (RA, Dec) in degrees; a number listed more than once keeps its first record."""
    reader = Reader(gzip.open(CATALOGUE).read())
    version, edition = reader.text(), reader.text()
    if version != "3.16":
        raise SystemExit("unexpected catalogue version %s (%s)" % (version, edition))
    positions, expected = {}, 1
    while reader.pos < len(reader.data):
        if reader.u32() != expected:
            raise SystemExit("record %d out of step" % expected)
        expected += 1
        ra, dec, _, _ = reader.f64(4)  # radians, B and V magnitudes
        reader.u32()  # object type
        reader.text()  # morphological type
        reader.f64(2)  # axes
        reader.u32()  # orientation
        reader.f64(6)  # redshift, parallax, distance and their errors
        fields = [reader.text() if k in STRING_FIELDS else reader.u32() for k in range(NUMBER_FIELDS)]
        ugc = fields[UGC_FIELD]
        if ugc and ugc not in positions:
            positions[ugc] = (math.degrees(ra), math.degrees(dec))
    return positions


def code(value, scale):
    return int(math.floor(value / scale * 32400 + 0.5))


def main():
    positions = read_catalogue()
    lines, missing = [], []
    for n in range(1, UGC_COUNT + 1):
        if n in FIXED:
            ra_code, dec_code = FIXED[n]
        elif n in positions:
            ra, dec = positions[n]
            # RA beyond 180 degrees is stored negative so that it fits 16 bits.
            ra_code = code(ra - 360 if ra > 180 else ra, 180)
            dec_code = code(dec, 90)
        else:
            ra_code, dec_code = 0, 0
            missing.append(n)
        lines.append("{%d, %d}," % (ra_code, dec_code))
    with open(OUTPUT, "w") as out:
        out.write("// Made by tools/make_ugc_data.py; UGC n is line n + 2: {RA, Dec} as code / 32400 * 180 or 90\n")
        out.write("// degrees. Numbers the source lacks are {0, 0}.\n")
        out.write("\n".join(lines) + "\n")
    print("%d numbers, missing %s" % (UGC_COUNT, missing))


if __name__ == "__main__":
    main()
