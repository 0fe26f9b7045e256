#pragma once
// The pixel editor's rules apart from its widgets: the value texts of the cells, the typed text
// read back, the luminance set on a colour pixel and the pixels a brush covers.
#include "core/uRectEx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TQImage;

// "12.34568m", "1.5g", "---" from 1e15, five significant decimals below 10 ("0.50000").
std::string FormatPixelValue(double value);
// An empty text is 0; a final "m" or "g" multiplies by 1e6 or 1e9.
double ParsePixelText(std::string_view text);
// Scales red, green and blue so that 0.59 G + 0.30 R + 0.11 B becomes v (all three v when it is 0 or less).
void SetPixelLuminance(TQImage& image, int x, int y, double v);
// The pixels of a brush of size n at (x, y): the n x n square from (x - (n-1) div 2, y - (n-1) div 2),
// for a circle only those within n/2 of the centre (the pixel for odd n, its corner + (0.5, 0.5) for even).
std::vector<TPointI> BrushPixels(int x, int y, int size, bool square);

// Cell sizes of the zoom levels 0..5 (width by height).
struct TCellSize {
    int Width = 0;
    int Height = 0;
};
inline constexpr int kPixelZoomLevels = 6;
TCellSize CellSizeOfZoom(int level);
// Each channel (a w + b (256 - w)) div 256 with w = round(256 weight) clamped to 0..256; 0x00RRGGBB.
uint32_t BlendColour(uint32_t a, uint32_t b, double weight);
// The display colour of a pixel lightened by the zoom level (darkened in negative display).
uint32_t CellColour(uint32_t base, int zoom, bool negative);

// The cells' digit font: "0".."9", "-", ".", "m", "g" and blank, 5 x 9 pixels each (row 0 at the
// top) with a coverage of 0..3; none for other characters.
struct TPixelGlyph {
    int Advance = 0;
    uint8_t Coverage[9][5] = {};
};
const TPixelGlyph* PixelGlyph(char c);
// The width of a text by the advances of its glyphs (characters without one count nothing).
int GlyphTextWidth(std::string_view text);
// Draws the text into a buffer of 32-bit pixels (row 0 at the top, stride in pixels):
// centred in the cell box, (cell height - 9) div 2 above its bottom; coverage 2 and 3 darken a
// pixel by 32 and 255 (lighten by 48 and 128 in negative display), saturating.
void DrawGlyphText(uint32_t* pixels, int stride, int left, int top, int width, int height, std::string_view text,
                   bool negative);

// Typing into the cursor cell: at most 9 characters of "-.0123456789mg", "-" only first, one ".",
// nothing after "m" or "g"; a comma counts as a point. False when the character is refused.
bool AddTypedChar(std::string& text, char c);
