#pragma once
// Pictures in TImg32 rasters: loading any raster format through the picture decoder, and drawing
// one raster onto another at its own size or scaled (bilinear), with per-pixel transparency in the
// fourth byte (0 opaque, 255 clear) and an overall opacity.
#include "core/Img32.h"

#include <string>

// Type from the file's content, else from its name. False for a file the decoder cannot identify
// or read; the raster then keeps its contents.
bool LoadImg32Picture(TImg32& raster, const std::string& path);

// Each of the four bytes (a x (256 - w) + b x w) shr 8, w 0..256.
uint32_t LerpPixels(uint32_t a, uint32_t b, int w);
uint32_t LerpPixelsSSE(uint32_t a, uint32_t b, int w);
// Sample at (x, y) in pixels; positions outside read the nearest border pixels.
uint32_t GetPixelBilinear(const TImg32& raster, bool useSSE, double x, double y);

// The source centred at (cx, cy) at its own size.
void DrawImg32(const TImg32& source, TImg32& destination, int cx, int cy, double opacity, bool useSSE);
// The source centred at (cx, cy) scaled by scale (nothing when scale is not positive).
void DrawImg32Scaled(const TImg32& source, TImg32& destination, int cx, int cy, double opacity, double scale,
                     bool useSSE);
