#pragma once
// The built-in 16 x 16 glyphs of the push button; the pixels left free hold the transparent
// colour, which is also the bottom-left pixel.
#include "views/controls/ControlRaster.h"

#include <cstdint>

enum class TBitmapKind { None, Custom, Ok, Cancel, Help };

constexpr uint32_t BuiltInGlyphBackground = 0xFF00FF;
// An empty raster for None and Custom.
TControlRaster BuiltInGlyph(TBitmapKind kind);
