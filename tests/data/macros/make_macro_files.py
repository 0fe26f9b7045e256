#!/usr/bin/env python3
"""Writes the macro files of the macro slot tests with Python's struct module.

macros.ini: four slots of 1, 100, 0 and 3 records. count150.ini: slot 1 of one record, then a
count of 150 followed by two slots of 2 and 1 records, which the reader takes as slots 3 and 4.
A record: eight float64 parameters, int32 code, int32 ask flag, int32 n, n UTF-16LE units.
"""
import struct
from pathlib import Path

NOT_GIVEN = 1e30


def record(code, params, ask=0, text="void"):
    units = text.encode("utf-16-le")
    p = list(params) + [NOT_GIVEN] * (8 - len(params))
    return struct.pack("<8d3i", *p, code, ask, len(units) // 2) + units


def slot(records):
    return struct.pack("<i", len(records)) + b"".join(records)


here = Path(__file__).parent
first = [record(47, [3.5, -2.0])]                      # "Shift"
hundred = [record(i % 13, [float(i)]) for i in range(100)]
three = [record(73, [20, 10]), record(58, [], text="a*2+\u00e9"), record(61, [], 1, "/tmp/dark.fit")]
(here / "macros.ini").write_bytes(slot(first) + slot(hundred) + slot([]) + slot(three))
(here / "count150.ini").write_bytes(slot(first) + struct.pack("<i", 150) + slot(three[:2]) + slot(first))
