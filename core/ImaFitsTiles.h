#pragma once
// Tile-compressed FITS images (a binary table of compressed tiles, ZIMAGE = T), decoded with every
// length bounded: the table's columns and descriptors inside the unit, each tile's output known
// before it is allocated and no larger than the image's plane. RICE_1, GZIP_1 and GZIP_2 of
// integer samples (and of floats stored without quantizing) are read; others are refused.
#include "core/ImaFitsBuffer.h"
#include "core/ImaFitsTo16.h"

// The first plane of the tiled image into out (width x height values), scaled by convert.
bool ReadTiledImage16(std::string_view file, const TFitsImageUnit& image, const TSampleTo16& convert, uint16_t* out,
                      TFitsBufferError& error);
