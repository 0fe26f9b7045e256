#pragma once
// The arithmetic of the image window without any widget: window sizes for an image and a zoom,
// the zoom that fits, the caption, the key codes of the keyboard, the selection steps of the
// keys, and the geometry and colours of the overlays (grid, marks, star rings, north-east mark).
#include "core/uRectEx.h"
#include "engine/StarList.h"

#include <Qt>

#include <cstdint>
#include <string>
#include <vector>

struct TClientSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TClientSize&) const = default;
};

// The window's place at a cascade step (30 pixels right and down per step, from 10, 10), moved
// back up and left as far as the window of that size needs to stay inside the area.
struct TWindowPlace {
    int Left = 0;
    int Top = 0;
    bool operator==(const TWindowPlace&) const = default;
};
TWindowPlace CascadePlace(int step, int width, int height, int areaWidth, int areaHeight);

// The client area of a new window: the image at the zoom plus a margin of 8 and the status
// panel, within the main window's client area less the cascade offset, at least 166 x 124.
TClientSize GuiClientSize(int imageWidth, int imageHeight, int scale48, int statusHeight, int mdiWidth,
                          int mdiHeight, int cascadeIndex);
// The client area fitted to the image from the window's place (left, top) on.
TClientSize FittedClientSize(int imageWidth, int imageHeight, int scale48, int statusHeight, int mdiWidth,
                             int mdiHeight, int left, int top);
// The largest zoom level (at least -7) that shows the whole image in the client area.
int FitToWindowLevel(int clientWidth, int clientHeight, int statusHeight, int imageWidth, int imageHeight);
// Whether the image at the scale, with its margins, is smaller than the client area both ways.
bool ImageSmallerThanClient(int imageWidth, int imageHeight, int scale48, int statusHeight, int clientWidth,
                            int clientHeight);
// The width of the status text in a status panel of that width.
int StatusLabelWidth(int panelWidth);
// The number of the window, then "  [percent%]" unless at 1:1.
std::string ZoomCaption(const std::string& numberedName, int level);

// Key codes of the image window's keys.
enum : int {
    kKeyEnter = 13,
    kKeyEnd = 35,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyB = 66,
    kKeyMenu = 93,
    kKeyNumpad2 = 98,
    kKeyNumpad4 = 100,
    kKeyNumpad5 = 101,
    kKeyNumpad6 = 102,
    kKeyNumpad8 = 104,
    kKeyMultiply = 106,
    kKeyAdd = 107,
    kKeySubtract = 109,
    kKeyDecimal = 110,
    kKeyF9 = 120,
};
// The code of a Qt key, the keypad telling digits and signs of the number block apart; 0 for a
// key the window does not know.
int KeyCodeOf(int qtKey, bool keypad);
// The ss* state of keyboard modifiers and mouse buttons.
uint32_t ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// The step of a scroll bar under Shift: a fifth of the box (with Ctrl a thirtieth) plus 4.
int ShiftedBarStep(int boxSize, bool ctrl);

// The 49 x 49 selection at the centre of an image (not yet clipped).
TRectEx CentreSelection(int width, int height);
// The selection grown (or shrunk) by 5 on every side and kept inside the image. Shrinking needs at
// least 11 pixels in both directions; false when nothing changes.
bool GrowSelection(TRectEx& rect, int width, int height);
bool ShrinkSelection(TRectEx& rect, int width, int height);

// The image cursor of a mask tool (1 ellipse 8, 2 path 11, 3 fill 9, 4 move 10, other rectangle 7);
// 0 for the brush, which shows its own marker instead.
int MaskToolCursor(int tool);

// Half the length of a mark's arms in screen pixels.
int MarkArmLength(int level);

// A grid line in image pixels; First: the colour of the first line of its direction.
struct TGridLine {
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    bool First = false;
    bool operator==(const TGridLine&) const = default;
};
// The vertical lines, then the horizontal ones; each centre line has a gap of 8 pixels.
std::vector<TGridLine> GridLines(int width, int height, double gridX, double gridY);

// Platform colours (0x00BBGGRR) of a star's inner ring and outer rings.
struct TStarColors {
    uint32_t Inner = 0;
    uint32_t Outer = 0;
    bool operator==(const TStarColors&) const = default;
};
TStarColors StarMarkColors(const TStarItem& star, bool negativePalette);

// Where a star's mark goes; the rings are circles of these radii about (CentreX, CentreY) with
// their bounding boxes Extra pixels larger to the right and below.
struct TStarMark {
    bool Visible = false;
    bool Strokes = false; // four diagonal strokes instead of rings
    int CentreX = 0;
    int CentreY = 0;
    int Extra = 0;
    std::vector<int> OuterRadii;
    int InnerRadius = 0;
};
// screenX, screenY: the centroid on the paint box.
TStarMark StarMarkGeometry(const TStarItem& star, int screenX, int screenY, int boxWidth, int boxHeight, int level,
                           bool ringsOnlyZoomed, bool drawR2, bool drawR3);
