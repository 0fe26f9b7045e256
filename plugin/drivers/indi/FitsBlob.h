#pragma once
// A frame as INDI cameras send it: a FITS file, plain (".fits") or tile-compressed by fpack
// (".fits.fz"), read from memory through cfitsio; the first image of two or more axes, as
// 16-bit pixels (the first plane of a colour frame), and its DATE-OBS.
#include "plugin/drivers/common/CameraLink.h"

#include <string>

// False and the reason when the bytes hold no image that reads.
bool ReadFitsBlob(const void* bytes, size_t size, TCameraFrame& frame, std::string& error);
