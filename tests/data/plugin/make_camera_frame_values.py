#!/usr/bin/python3
"""Reads camera_frame.fits (the header of a camera frame as the panel builds it, kept byte for
byte by CameraFrameFileTest) with astropy and writes the cards astropy finds, with astropy's own
Julian date of DATE-OBS, to camera_frame.values. Needs Debian's python3-astropy."""
import os
import warnings

from astropy.io import fits
from astropy.time import Time

here = os.path.dirname(os.path.abspath(__file__))
with warnings.catch_warnings():
    warnings.simplefilter("error")
    with fits.open(os.path.join(here, "camera_frame.fits")) as hdus:
        hdus.verify("exception")
        header = hdus[0].header
with open(os.path.join(here, "camera_frame.values"), "w") as out:
    for key in ("EXPTIME", "EXPOSURE", "TEMPERAT", "OBJECT", "FILTER", "DATE-OBS", "DATE-LOC", "JD"):
        out.write("%s %r\n" % (key, header[key]))
    out.write("astropy-jd %.9f\n" % Time(header["DATE-OBS"], format="isot", scale="utc").jd)
