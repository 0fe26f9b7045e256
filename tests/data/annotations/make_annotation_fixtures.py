#!/usr/bin/python3
"""Makes the annotation header fixture with astropy (run from any folder).

annotations.lines   stored annotation lines, UTF-8, one a line
annotations.fits    a header-only FITS file written by astropy that carries those lines as
                    "COMMENT {ANNOTATE " cards: 61 characters of the line each, "_" in column 80
                    where the line goes on and "}" where it ends

With --check FILE it prints instead the annotation lines astropy finds in the COMMENT cards of
FILE, to check a file written by the program.
"""
import os
import sys
from astropy.io import fits

here = os.path.dirname(os.path.abspath(__file__))
PIECE = 61

# The stored form written out by hand: kind, text section (percent-encoded text, font, size,
# style, position), then X1 Y1 X2 Y2 text colour, shape colour, width, sections, transparency.
LINES = [
    "06>M 42[Arial#10 0 0] 100 100 200 150 14211256 14211256 2 1 0",
    "00>Orion Nebula, M 42 (caf%E9) [NGC 1976] 100%25%0D%0Anext line[DejaVu Sans#12 1 3] 120 80 260 190 16711680 65280 3 1 25",
    "03 -10 5 300 5 14211256 255 1 10 0",
    "05>>[Arial#10 0 0] 10 10 60 40 14211256 14211256 2 1 0",
]


def cards_of(line):
    pieces = [line[i:i + PIECE] for i in range(0, len(line), PIECE)] or [""]
    values = []
    for n, piece in enumerate(pieces):
        last = "}" if n == len(pieces) - 1 else "_"
        values.append(("{ANNOTATE " + piece).ljust(71) + last)
    return values


def make():
    header = fits.Header()
    header["OBJECT"] = "M 42"
    for line in LINES:
        for value in cards_of(line):
            header.add_comment(value)
    fits.PrimaryHDU(header=header).writeto(os.path.join(here, "annotations.fits"), overwrite=True)
    with open(os.path.join(here, "annotations.lines"), "w", encoding="utf-8") as out:
        out.write("\n".join(LINES) + "\n")


def check(path):
    line = ""
    for value in fits.getheader(path)["COMMENT"]:
        if not value.startswith("{ANNOTATE "):
            continue
        line += value[10:10 + PIECE].ljust(PIECE) if value.endswith("_") else value[10:10 + PIECE]
        if value.endswith("}"):
            print(line.rstrip())
            line = ""


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        check(sys.argv[2])
    else:
        make()
