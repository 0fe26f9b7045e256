#pragma once
// A camera's image array as an Alpaca server answers it: the binary ImageBytes form (a 44-byte
// little-endian header, then the elements) or the JSON form ({"Type", "Rank", "Value": [[...]]}).
// Both hold the pixels by column: x outer, y inner. Read into 16-bit pixels, rows top first; a
// colour (rank 3, up to 4 planes) frame gives its first plane. The JSON is read straight into the
// frame, never into a document of its own.
#include "plugin/drivers/common/CameraLink.h"

#include <string>

inline constexpr int kAlpacaLargestSide = 65535;

// False and the reason for a broken answer, a device error in it, or a frame wider or taller than
// the exposure asked for (maxWidth x maxHeight), refused before its pixels take any memory.
bool ReadAlpacaImage(const std::string& body, TCameraFrame& frame, std::string& error,
                     int maxWidth = kAlpacaLargestSide, int maxHeight = kAlpacaLargestSide);
