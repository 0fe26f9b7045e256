#include "views/PixelEditRules.h"

#include "core/ImaColor.h"
#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

std::string FormatPixelValue(double value) {
    const std::string sign = value < 0 ? "-" : "";
    const double a = std::fabs(value);
    if (a >= 1e7) {
        if (a < 1e9) return sign + FormatGeneral(a / 1e6, 7) + "m";
        if (a < 1e15) return sign + FormatGeneral(a / 1e9, 7) + "g";
        return sign + "---";
    }
    if (a >= 100000 || a == std::trunc(a)) return sign + FormatGeneral(a, 7);
    const int decimals = a < 10 ? 5 : a < 100 ? 4 : a < 1000 ? 3 : a < 10000 ? 2 : 1;
    return sign + FormatFixedWidth(a, decimals, 6);
}

double ParsePixelText(std::string_view text) {
    std::string t(text.empty() ? "0" : text);
    if (t.back() == 'm') t.replace(t.size() - 1, 1, "e6");
    else if (t.back() == 'g') t.replace(t.size() - 1, 1, "e9");
    return StrToFloatLocale(t);
}

void SetPixelLuminance(TQImage& image, int x, int y, double v) {
    float r = 0, g = 0, b = 0;
    image.GetPixelRGB(x, y, r, g, b);
    const double l = 0.59 * g + 0.30 * r + 0.11 * b;
    if (l > 0) {
        const double k = v / l;
        image.SetPixelRGB(x, y, static_cast<float>(r * k), static_cast<float>(g * k), static_cast<float>(b * k));
    } else {
        const auto f = static_cast<float>(v);
        image.SetPixelRGB(x, y, f, f, f);
    }
}

std::vector<TPointI> BrushPixels(int x, int y, int size, bool square) {
    std::vector<TPointI> pixels;
    const int x0 = x - (size - 1) / 2, y0 = y - (size - 1) / 2;
    const double offset = size % 2 == 0 ? 0.5 : 0;
    const double cx = x + offset, cy = y + offset;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const int px = x0 + i, py = y0 + j;
            if (square || std::hypot(px - cx, py - cy) <= size / 2.0) pixels.push_back({px, py});
        }
    return pixels;
}

TCellSize CellSizeOfZoom(int level) {
    constexpr TCellSize kSizes[kPixelZoomLevels] = {{6, 6}, {10, 10}, {16, 15}, {42, 15}, {46, 19}, {46, 45}};
    return kSizes[std::clamp(level, 0, kPixelZoomLevels - 1)];
}

uint32_t BlendColour(uint32_t a, uint32_t b, double weight) {
    const int w = std::clamp(static_cast<int>(std::nearbyint(256 * weight)), 0, 256);
    uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        result |= static_cast<uint32_t>((ca * w + cb * (256 - w)) / 256) << shift;
    }
    return result;
}

uint32_t CellColour(uint32_t base, int zoom, bool negative) {
    constexpr double kNormal[4] = {1, 0.9, 0.7, 1.0 / 3};
    constexpr double kNegative[4] = {1, 0.95, 0.8, 0.5};
    const int i = std::clamp(zoom, 0, 3);
    return negative ? BlendColour(base, 0x000000, kNegative[i]) : BlendColour(base, 0xFFFFFF, kNormal[i]);
}

namespace {

// '#' full ink (3), '+' part (2), anything else none.
struct TGlyphArt {
    char Char;
    int Advance;
    const char* Rows[9];
};
constexpr TGlyphArt kGlyphArt[] = {
    {'0', 5, {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### ", "     ", "     "}},
    {'1', 3, {" # ", "## ", " # ", " # ", " # ", " # ", "###", "   ", "   "}},
    {'2', 5, {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####", "     ", "     "}},
    {'3', 5, {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### ", "     ", "     "}},
    {'4', 5, {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # ", "     ", "     "}},
    {'5', 5, {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### ", "     ", "     "}},
    {'6', 5, {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### ", "     ", "     "}},
    {'7', 4, {"####", "   #", "  + ", "  # ", " #  ", " #  ", " #  ", "    ", "    "}},
    {'8', 5, {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### ", "     ", "     "}},
    {'9', 5, {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### ", "     ", "     "}},
    {'-', 3, {"   ", "   ", "   ", "###", "   ", "   ", "   ", "   ", "   "}},
    {'.', 3, {"   ", "   ", "   ", "   ", "   ", "   ", " # ", "   ", "   "}},
    {'m', 5, {"     ", "     ", "## # ", "# # #", "# # #", "# # #", "# # #", "     ", "     "}},
    {'g', 5, {"     ", "     ", " ####", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {' ', 1, {" ", " ", " ", " ", " ", " ", " ", " ", " "}},
};

const TPixelGlyph* BuildGlyphs() {
    static TPixelGlyph glyphs[std::size(kGlyphArt)];
    for (std::size_t g = 0; g < std::size(kGlyphArt); ++g) {
        glyphs[g].Advance = kGlyphArt[g].Advance;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; kGlyphArt[g].Rows[y][x] != 0; ++x) {
                const char c = kGlyphArt[g].Rows[y][x];
                glyphs[g].Coverage[y][x] = c == '#' ? 3 : c == '+' ? 2 : 0;
            }
    }
    return glyphs;
}

uint32_t Shade(uint32_t pixel, int amount) {
    uint32_t result = pixel & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const int v = std::clamp(static_cast<int>((pixel >> shift) & 0xFF) + amount, 0, 255);
        result |= static_cast<uint32_t>(v) << shift;
    }
    return result;
}

} // namespace

const TPixelGlyph* PixelGlyph(char c) {
    static const TPixelGlyph* glyphs = BuildGlyphs();
    for (std::size_t g = 0; g < std::size(kGlyphArt); ++g)
        if (kGlyphArt[g].Char == c) return &glyphs[g];
    return nullptr;
}

int GlyphTextWidth(std::string_view text) {
    int width = 0;
    for (char c : text)
        if (const TPixelGlyph* glyph = PixelGlyph(c)) width += glyph->Advance;
    return width;
}

void DrawGlyphText(uint32_t* pixels, int stride, int left, int top, int width, int height, std::string_view text,
                   bool negative) {
    int x = left + (width - GlyphTextWidth(text)) / 2;
    const int glyphTop = top + height - (height - 9) / 2 - 9;
    for (char c : text) {
        const TPixelGlyph* glyph = PixelGlyph(c);
        if (!glyph) continue;
        for (int gy = 0; gy < 9; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                const int coverage = glyph->Coverage[gy][gx];
                const int px = x + gx, py = glyphTop + gy;
                if (coverage < 2 || px < left || px >= left + width || py < top || py >= top + height) continue;
                uint32_t& p = pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(px)];
                p = negative ? Shade(p, coverage == 3 ? 128 : 48) : Shade(p, coverage == 3 ? -255 : -32);
            }
        x += glyph->Advance;
    }
}

bool AddTypedChar(std::string& text, char c) {
    if (c == ',') c = '.';
    const bool accepted = c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'g' || c == 'm';
    if (!accepted || text.size() >= 9 || text.find_first_of("mg") != std::string::npos) return false;
    if (c == '-' && !text.empty()) return false;
    if (c == '.') {
        if (text.find('.') != std::string::npos) return false;
        if (text.empty()) text = "0";
        else if (text == "-") text = "-0";
    }
    text += c;
    return true;
}
