/*
 * Holds the push button's own pictures as character maps and turns the one asked for into a
 * raster. The raster starts out filled with the background colour, and the picture is drawn over
 * it in one palette shared by all maps. Characters without a palette entry, "." among them, leave
 * the background showing.
 */
#include "views/controls/ButtonGlyphs.h"

#include "views/controls/ControlPicture.h"

namespace {

// Capitals draw the dark outline and small letters the lighter inside. Row 2 has G at columns 12
// and 13, so pixels (12, 2) and (13, 2) become 0x006000.
constexpr TPictureRows OkRows = {
    "................", "................", "............GG..", "...........GgG..", "..........GgG...",
    ".........GgG....", "..G.....GgG.....", ".GgG...GgG......", "..GgG.GgG.......", "...GgGgG........",
    "....GgG.........", ".....G..........", "................", "................", "................",
    "................"};
constexpr TPictureRows CancelRows = {
    "................", "................", "...RR......RR...", "...RrR....RrR...", "....RrR..RrR....",
    ".....RrRRrR.....", "......RrrR......", "......RrrR......", ".....RrRRrR.....", "....RrR..RrR....",
    "...RrR....RrR...", "...RR......RR...", "................", "................", "................",
    "................"};
// The last row must begin with "." here as in the other maps, because the bottom-left pixel has to
// carry the transparent colour.
constexpr TPictureRows HelpRows = {
    "................", ".....BBBBB......", "....BbbbbbB.....", "...Bbb...bbB....", "...BB....bbB....",
    ".........bbB....", "........bbB.....", ".......bbB......", "......bbB.......", "......bbB.......",
    "......BBB.......", "................", "......bbB.......", "......bbB.......", "......BBB.......",
    "................"};

} // namespace

// A new picture needs its rows, a branch here and a palette entry for each new letter; a letter
// without one is silently skipped.
TControlRaster BuiltInGlyph(TBitmapKind kind) {
    const TPictureRows* rows = kind == TBitmapKind::Ok       ? &OkRows
                               : kind == TBitmapKind::Cancel ? &CancelRows
                               : kind == TBitmapKind::Help   ? &HelpRows
                                                             : nullptr;
    if (!rows) return TControlRaster(0, 0);
    TControlRaster glyph(16, 16, BuiltInGlyphBackground);
    // Platform colours: dark and light green, red, blue.
    const std::array<TPictureColour, 6> palette{{{'G', 0x006000},
                                                 {'g', 0x20C020},
                                                 {'R', 0x000080},
                                                 {'r', 0x2020E0},
                                                 {'B', 0x800000},
                                                 {'b', 0xE06020}}};
    DrawPicture(glyph, *rows, palette, 0, 0);
    return glyph;
}
