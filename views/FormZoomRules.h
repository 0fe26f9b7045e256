#pragma once
// The zoom window's arithmetic without widgets: its magnification, the area it shows and where
// that sits in the window, the pointer mark, the ring tint, the centre after keys and drags, and
// its status texts.
#include <cstdint>
#include <string>
#include <vector>

struct TZoomPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TZoomPoint&) const = default;
};

// Small images need a larger factor to fill the window: 8 below 60 pixels on a side, 16 below 30.
int ZoomFactorForImage(int width, int height, int factor);
// Doubled up to 16, halved down to 2; beyond those the factor stays.
int ZoomFactorUp(int factor);
int ZoomFactorDown(int factor);

// The area in image pixels (4..320 each way) and the paint box that shows it, centred in the
// client above the status panel.
struct TZoomLayout {
    int AreaWidth = 4;
    int AreaHeight = 4;
    int BoxLeft = 0;
    int BoxTop = 0;
    int BoxWidth = 0;
    int BoxHeight = 0;
};
TZoomLayout ZoomLayout(int clientWidth, int clientHeight, int statusHeight, int factor);

// The lower-left pixel of an area centred on (x, y) and kept inside the image; an area larger
// than the image starts at 0 (the copy fills the outside with the outside value).
TZoomPoint ZoomAreaOrigin(int x, int y, int areaWidth, int areaHeight, int imageWidth, int imageHeight);

enum : int { zpNone = 0, zpCross = 1, zpDot = 2, zpCircle = 3, zpAnnulus = 4 };

// The pixels of the pointer mark at (px, py) of an area bitmap of that size (row 0 at the
// bottom): the cross leaves its centre free; only pixels inside the bitmap.
std::vector<TZoomPoint> ZoomPointerPixels(int mode, int px, int py, int width, int height);

// A pixel of the measured rings (0x00RRGGBB): red 192, green and blue at most 100 from the old
// green, or black over dark pixels.
uint32_t TintRingPixel(uint32_t rgb);

// The arrow keys move the centre by 1, or by 4 with Shift (up is +y); other keys keep it.
TZoomPoint ZoomCenterAfterKey(int key, uint32_t shift, TZoomPoint centre);
// The centre of a drag: the image follows the mouse (rows grow upwards, the screen downwards).
TZoomPoint ZoomDragCenter(TZoomPoint dragCentre, TZoomPoint dragStart, int x, int y, int factor);

// "min : max" padded to 15 characters, then background, mean and population deviation.
std::string ZoomStatisticsText(double minimum, double maximum, double background, double mean, double deviation);
// The aperture measurement: flux, the magnitude when photometry is on, summed signal and
// background, the flux and background rounded unless the data are real-valued.
struct TZoomMeasure {
    double Flux = 0;
    double Signal = 0;
    double Background = 0;
    bool RealData = false;
    bool WithMagnitude = false;
    double Magnitude = 0;
};
std::string ZoomMeasureText(const TZoomMeasure& measure);

// "Zoom [left,top][right,top row] file" of the printed area.
std::string ZoomPrintTitle(int areaLeft, int areaTop, int areaWidth, int areaHeight, const std::string& fileName);
