#pragma once
// A frame as INDI cameras send it: a FITS file, plain (".fits") or tile-compressed by fpack
// (".fits.fz"), read from memory by the program's own checked FITS reader; the first image of two
// or more axes, as 16-bit pixels (the first plane of a colour frame), and its DATE-OBS.
#include "plugin/drivers/common/CameraLink.h"

#include <cstdint>
#include <string>

// What the BLOB says of itself and what the exposure asked for.
struct TFitsBlobClaim {
    std::string Format;      // ".fits" or ".fits.fz"
    int64_t Size = 0;        // the decoded length of a plain file; the uncompressed file of a .fits.fz
    int MaxWidth = 65535, MaxHeight = 65535;
};

// False and the reason when the bytes hold no image that reads, are not the length they claim
// (a frame cut or damaged on its way), or hold a frame larger than the exposure asked for, which
// is refused before its pixels take any memory.
bool ReadFitsBlob(const void* bytes, size_t size, const TFitsBlobClaim& claim, TCameraFrame& frame,
                  std::string& error);

inline constexpr const char* kFrameCameDamaged = "The camera's frame came damaged";
