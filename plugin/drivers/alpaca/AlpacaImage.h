#pragma once
// A camera's image array as an Alpaca server answers it: the binary ImageBytes form (a 44-byte
// little-endian header, then the elements) or the JSON form ({"Type", "Rank", "Value": [[...]]}).
// Both hold the pixels by column: x outer, y inner. Read into 16-bit pixels, rows top first; a
// colour (rank 3) frame gives its first plane.
#include "plugin/drivers/common/CameraLink.h"

#include <string>

// False and the reason for a broken answer or a device error in it.
bool ReadAlpacaImage(const std::string& body, TCameraFrame& frame, std::string& error);
