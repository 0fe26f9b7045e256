/*
 * Computes window sizes, zoom levels, key codes, selection steps and overlay geometry from plain
 * numbers, without touching a widget. Zoom is passed around as a scale in 48ths, so 48 leaves a
 * length unchanged and 24 halves it, and the size functions share one scaling helper so that they
 * agree on rounding. The functions keep no state: results come back by value, except that the two
 * selection steps change their rectangle in place and report whether they did. Grid lines come out
 * in image pixels, star marks in paint box pixels.
 */
#include "views/MainChildRules.h"

#include "core/LibNumText.h"
#include "views/DocumentViews.h"
#include "views/ImaPanelRules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// The product is formed in 64 bits, since pixels times scale could overflow an int; the division
// then cuts off the fraction.
int ScaledSize(int pixels, int scale48) { return static_cast<int>(int64_t{pixels} * scale48 / 48); }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// One direction of the grid: the centre line in two pieces, then pairs about it.
void AddGridDirection(std::vector<TGridLine>& lines, int along, int across, double cells, bool vertical) {
    const auto add = [&](int at, int from, int to, bool first) {
        lines.push_back(vertical ? TGridLine{at, from, at, to, first} : TGridLine{from, at, to, at, first});
    };
    const int centre = Round(along / 2.0);
    add(centre, 0, across / 2 - 4, true);
    add(centre, across / 2 + 4, across, true);
    // The step is the size of one cell. For along = 100 and cells = 4 it is 25: the centre line
    // lies at 50, the first pair at 75 and 25, and the next position, 100, ends the loop.
    const double step = cells > 0 ? along / cells : 0;
    // A grid of no cells, or cells too small to advance, has only its centre lines.
    if (!(step > 0) || !std::isfinite(step)) return;
    for (double a = step;; a += step) {
        const int x = Round(along / 2.0 + a);
        // A line on the last pixel or beyond is left out together with its mirror image.
        if (x >= along - 1) break;
        add(x, 0, across, false);
        add(Round(along / 2.0 - a), 0, across, false);
    }
}

// KeypadOnly marks keys that count only on the number block; the same digit or sign on the main
// keyboard yields no code.
struct TKeyEntry {
    int QtKey;
    bool KeypadOnly;
    int Code;
};
constexpr std::array<TKeyEntry, 24> KeyTable{{
    {Qt::Key_Return, false, kKeyEnter},
    {Qt::Key_Enter, false, kKeyEnter},
    {Qt::Key_PageUp, false, kKeyPageUp},
    {Qt::Key_PageDown, false, kKeyPageDown},
    {Qt::Key_Left, false, kKeyLeft},
    {Qt::Key_Up, false, kKeyUp},
    {Qt::Key_Right, false, kKeyRight},
    {Qt::Key_Down, false, kKeyDown},
    // End and "B" reach the zoom window.
    {Qt::Key_End, false, kKeyEnd},
    {Qt::Key_B, false, kKeyB},
    {Qt::Key_Menu, false, kKeyMenu},
    {Qt::Key_F9, false, kKeyF9},
    {Qt::Key_2, true, kKeyNumpad2},
    {Qt::Key_4, true, kKeyNumpad4},
    {Qt::Key_5, true, kKeyNumpad5},
    {Qt::Key_6, true, kKeyNumpad6},
    {Qt::Key_8, true, kKeyNumpad8},
    // Numpad 5 without NumLock.
    {Qt::Key_Clear, true, kKeyNumpad5},
    {Qt::Key_Asterisk, true, kKeyMultiply},
    {Qt::Key_Plus, true, kKeyAdd},
    {Qt::Key_Minus, true, kKeySubtract},
    {Qt::Key_Period, true, kKeyDecimal},
    {Qt::Key_Comma, true, kKeyDecimal},
    {Qt::Key_Delete, true, kKeyDecimal},
}};
} // namespace

// The offset gives way when the window would stick out: step 3 asks for 100, but a window 800 wide
// in an area of 850 goes to 50. A window larger than the area goes to 0.
TWindowPlace CascadePlace(int step, int width, int height, int areaWidth, int areaHeight) {
    const int offset = step * 30 + 10;
    return {std::max(0, std::min(offset, areaWidth - width)), std::max(0, std::min(offset, areaHeight - height))};
}

// The minimum is applied last, so it wins over the available room, which itself never counts as
// less than 100. An image 1000 wide at scale 24 asks for 508; with a main window 1200 wide and
// cascade index 2 the room is 1096, so 508 stands.
TClientSize GuiClientSize(int imageWidth, int imageHeight, int scale48, int statusHeight, int mdiWidth,
                          int mdiHeight, int cascadeIndex) {
    const int roomWidth = std::max(mdiWidth - (cascadeIndex * 30 + 44), 100);
    const int roomHeight = std::max(mdiHeight - 70, 100);
    return {std::max(std::min(roomWidth, ScaledSize(imageWidth, scale48) + 8), 166),
            std::max(std::min(roomHeight, ScaledSize(imageHeight, scale48) + statusHeight + 8), 124)};
}

// Unlike GuiClientSize this sets no lower limit on the result: an image 20 wide at scale 48 gives
// a width of 28.
TClientSize FittedClientSize(int imageWidth, int imageHeight, int scale48, int statusHeight, int mdiWidth,
                             int mdiHeight, int left, int top) {
    const int roomWidth = std::max(mdiWidth - (left + 30), 50);
    const int roomHeight = std::max(mdiHeight - (top + 50), 70);
    return {std::min(roomWidth, ScaledSize(imageWidth, scale48) + 8),
            std::min(roomHeight, ScaledSize(imageHeight, scale48) + statusHeight + 8)};
}

int FitToWindowLevel(int clientWidth, int clientHeight, int statusHeight, int imageWidth, int imageHeight) {
    // The largest scale in 48ths that suits both directions. A client 807 wide and an image 1600
    // wide allow 800 * 48 / 1600 = 24. The lower bound of 1 on the image size prevents a division
    // by zero.
    const int a = std::min((clientWidth - 7) * 48 / std::max(imageWidth, 1),
                           (clientHeight - statusHeight - 7) * 48 / std::max(imageHeight, 1));
    // If even the smallest level is too large for the client area, that level is still returned.
    int level = MinZoomLevel;
    for (int l = MinZoomLevel; l <= MaxZoomLevel; ++l)
        if (ZoomScale48(l) <= a) level = l;
    return level;
}

bool ImageSmallerThanClient(int imageWidth, int imageHeight, int scale48, int statusHeight, int clientWidth,
                            int clientHeight) {
    return ScaledSize(imageWidth, scale48) + 8 < clientWidth &&
           ScaledSize(imageHeight, scale48) + statusHeight + 8 < clientHeight;
}

// Rounded down to a multiple of 4: a panel of 300 gives 295 and then 292. The result stays within
// 0 to 500.
int StatusLabelWidth(int panelWidth) { return std::clamp(panelWidth - 5, 0, 500) / 4 * 4; }

std::string ZoomCaption(const std::string& numberedName, int level) {
    if (level == 0) return numberedName;
    return numberedName + "  [" + FormatInt(ZoomPercent(level)) + "%]";
}

int KeyCodeOf(int qtKey, bool keypad) {
    for (const TKeyEntry& entry : KeyTable)
        if (entry.QtKey == qtKey && (keypad || !entry.KeypadOnly)) return entry.Code;
    return 0;
}

uint32_t ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    uint32_t shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (modifiers & Qt::AltModifier) shift |= ssAlt;
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

// A box of 600 gives 124, or 24 with Ctrl. The added 4 keeps the bar moving for tiny boxes.
int ShiftedBarStep(int boxSize, bool ctrl) { return (ctrl ? boxSize / 6 : boxSize) / 5 + 4; }

TRectEx CentreSelection(int width, int height) {
    return RectExInit(width / 2 - 24, width / 2 + 24, height / 2 - 24, height / 2 + 24);
}

namespace {
// Needs an image of at least one pixel each way, because std::clamp requires its upper bound not
// to lie below the lower one.
TRectEx ClippedToImage(TRectEx r, int width, int height) {
    r.Left = std::clamp(r.Left, 0, width - 1);
    r.Right = std::clamp(r.Right, 0, width - 1);
    r.Bottom = std::clamp(r.Bottom, 0, height - 1);
    r.Top = std::clamp(r.Top, 0, height - 1);
    return r;
}

bool Changed(const TRectEx& a, const TRectEx& b) {
    return a.Left != b.Left || a.Right != b.Right || a.Bottom != b.Bottom || a.Top != b.Top;
}
} // namespace

// Edges stop at the border one by one: in an image 100 wide, 3 to 95 becomes 0 to 99. A selection
// that already fills the image yields false.
bool GrowSelection(TRectEx& rect, int width, int height) {
    const TRectEx grown = ClippedToImage(RectExInflate(rect, 5, 5), width, height);
    if (!Changed(grown, rect)) return false;
    rect = grown;
    return true;
}

bool ShrinkSelection(TRectEx& rect, int width, int height) {
    // Each step takes 10 off both dimensions, so 11 is the smallest size that leaves a pixel.
    if (RectExWidth(rect) < 11 || RectExHeight(rect) < 11) return false;
    const TRectEx shrunk = ClippedToImage(RectExInflate(rect, -5, -5), width, height);
    if (!Changed(shrunk, rect)) return false;
    rect = shrunk;
    return true;
}

int MaskToolCursor(int tool) {
    switch (tool) {
    case 1: return 8;
    case 2: return 11;
    case 3: return 9;
    case 4: return 10;
    case 5: return 0;
    default: return 7;
    }
}

// Arms grow with the square root of the zoom, more slowly than the image: at 400 percent they are
// 10 pixels, not 20.
int MarkArmLength(int level) {
    if (level <= 0) return 5;
    return Round(5 * std::sqrt(ZoomPercent(level) / 100.0));
}

std::vector<TGridLine> GridLines(int width, int height, double gridX, double gridY) {
    std::vector<TGridLine> lines;
    AddGridDirection(lines, width, height, gridX, true);
    AddGridDirection(lines, height, width, gridY, false);
    return lines;
}

// The colour tells whether the star serves both measurements, neither or just one; a flag counts
// only together with its coordinates or magnitude. Reference matters only when neither applies. A
// negative palette removes the green part: 0xFFB800 becomes 0xFF0000.
TStarColors StarMarkColors(const TStarItem& star, bool negativePalette) {
    const bool astrometric = star.FlagA && star.HasCoords;
    const bool photometric = star.FlagP && star.HasMag;
    TStarColors c;
    if (astrometric && photometric)
        c = {0xFFB800, 0xC47800};
    else if (!astrometric && !photometric)
        c = star.Reference ? TStarColors{0xB080B0, 0x907090} : TStarColors{0x0090EF, 0x0060BF};
    else
        c = {0xA0B0A0, 0x607060};
    if (negativePalette) c = {c.Inner & 0xFF00FF, c.Outer & 0xFF00FF};
    return c;
}

TStarMark StarMarkGeometry(const TStarItem& star, int screenX, int screenY, int boxWidth, int boxHeight, int level,
                           bool ringsOnlyZoomed, bool drawR2, bool drawR3) {
    TStarMark mark;
    // Stars well outside the paint box return early with Visible still false, while the margin
    // keeps marks that reach in from just outside.
    if (screenX < -50 || screenY < -50 || screenX > boxWidth + 30 || screenY > boxHeight + 30) return mark;
    mark.Visible = true;
    mark.CentreX = screenX;
    mark.CentreY = screenY;
    if (level <= 0 && ringsOnlyZoomed) {
        mark.Strokes = true;
        return mark;
    }
    mark.CentreX -= 1;
    mark.CentreY -= 1;
    mark.Extra = level == 0 ? 3 : 2;
    const int s = ZoomScale48(level), r1 = star.R1, r2 = star.R2, r3 = star.R3;
    // Dividing by 96 rather than 48 halves the sizes into radii. At s = 48 with R1 = 9, R2 = 4 and
    // R3 = 6 the radii are 4, 8 and 11. R2 and R3 count towards the outer rings even when the ring
    // before is not drawn.
    mark.InnerRadius = s * r1 / 96;
    if (drawR2) mark.OuterRadii.push_back(s * (r1 + 2 * r2) / 96);
    if (drawR3) mark.OuterRadii.push_back(s * (r1 + 2 * r2 + r3) / 96);
    return mark;
}
