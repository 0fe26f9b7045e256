#!/usr/bin/env python3
"""Writes objects/qzdemo2.dat: the first 224 records of the deep-sky file, all empty but
NGC 224 (RA 00h42m44.3s, Dec +41d16m09s, magnitude 3), in the 16-byte record layout the
camera plug-in reads (RA and Dec as little-endian int32 millionths of a degree, the magnitude
in the low four bits of byte 15)."""
import os
import struct

RECORD = 16
records = bytearray(224 * RECORD)
ra = round((0 + 42 / 60 + 44.3 / 3600) * 15 * 1e6)
dec = round((41 + 16 / 60 + 9 / 3600) * 1e6)
at = 223 * RECORD
records[at:at + 8] = struct.pack("<ii", ra, dec)
records[at + 15] = 3
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "objects")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "qzdemo2.dat"), "wb") as out:
    out.write(records)
