#!/usr/bin/python3
"""Reads cards.fits (the header the plug-in's card writer builds, kept byte for byte by
FitsStrTest) with astropy and writes what astropy finds there to cards.values, so the file is
known to be one that astropy reads. Needs Debian's python3-astropy."""
import os
import warnings

from astropy.io import fits

here = os.path.dirname(os.path.abspath(__file__))
with warnings.catch_warnings():
    warnings.simplefilter("error")
    with fits.open(os.path.join(here, "cards.fits")) as hdus:
        hdus.verify("exception")
        header = hdus[0].header
        shape = hdus[0].data.shape
with open(os.path.join(here, "cards.values"), "w") as out:
    out.write("shape %d %d\n" % shape)
    for key in header:
        out.write("%s %r\n" % (key, header[key]))
