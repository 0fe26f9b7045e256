#include "views/FormZoomRules.h"

#include "core/LibNumText.h"
#include "views/DocumentViews.h"
#include "views/MainChildRules.h"

#include <algorithm>
#include <cmath>

int ZoomFactorForImage(int width, int height, int factor) {
    const int side = std::min(width, height);
    if (side < 30) return 16;
    if (side < 60) return 8;
    return factor;
}

int ZoomFactorUp(int factor) { return factor < 16 ? factor * 2 : factor; }

int ZoomFactorDown(int factor) { return factor > 2 ? factor / 2 : factor; }

TZoomLayout ZoomLayout(int clientWidth, int clientHeight, int statusHeight, int factor) {
    factor = std::max(factor, 1);
    TZoomLayout layout;
    layout.AreaWidth = std::clamp((clientWidth - 10) / factor, 4, 320);
    layout.AreaHeight = std::clamp((clientHeight - statusHeight - 10) / factor, 4, 320);
    layout.BoxWidth = layout.AreaWidth * factor;
    layout.BoxHeight = layout.AreaHeight * factor;
    layout.BoxLeft = (clientWidth - layout.BoxWidth) / 2;
    layout.BoxTop = (clientHeight - statusHeight - layout.BoxHeight) / 2;
    return layout;
}

TZoomPoint ZoomAreaOrigin(int x, int y, int areaWidth, int areaHeight, int imageWidth, int imageHeight) {
    return {std::max(std::min(x - areaWidth / 2, imageWidth - areaWidth), 0),
            std::max(std::min(y - areaHeight / 2, imageHeight - areaHeight), 0)};
}

std::vector<TZoomPoint> ZoomPointerPixels(int mode, int px, int py, int width, int height) {
    std::vector<TZoomPoint> marks;
    if (mode == zpDot) {
        marks.push_back({px, py});
    } else if (mode == zpCross) {
        for (int d : {2, 3}) {
            marks.push_back({px - d, py});
            marks.push_back({px + d, py});
            marks.push_back({px, py - d});
            marks.push_back({px, py + d});
        }
    }
    std::erase_if(marks, [&](TZoomPoint p) { return p.X < 0 || p.Y < 0 || p.X >= width || p.Y >= height; });
    return marks;
}

uint32_t TintRingPixel(uint32_t rgb) {
    const uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF;
    // Dark pixels (green and red as one 16-bit level up to 5119) give black rings.
    uint32_t level = 0;
    if (green * 256 + red > 5119) level = std::min<uint32_t>(100, green - 20);
    return 0xC00000u | (level << 8) | level;
}

TZoomPoint ZoomCenterAfterKey(int key, uint32_t shift, TZoomPoint centre) {
    const int step = (shift & ssShift) ? 4 : 1;
    switch (key) {
    case kKeyLeft: centre.X -= step; break;
    case kKeyUp: centre.Y += step; break;
    case kKeyRight: centre.X += step; break;
    case kKeyDown: centre.Y -= step; break;
    default: break;
    }
    return centre;
}

TZoomPoint ZoomDragCenter(TZoomPoint dragCentre, TZoomPoint dragStart, int x, int y, int factor) {
    factor = std::max(factor, 1);
    return {dragCentre.X - (x - dragStart.X) / factor, dragCentre.Y + (y - dragStart.Y) / factor};
}

std::string ZoomStatisticsText(double minimum, double maximum, double background, double mean, double deviation) {
    std::string text = FormatGeneral(minimum, 7) + " : " + FormatGeneral(maximum, 7);
    if (text.size() < 15) text.resize(15, ' ');
    return text + " B = " + FormatGeneral(background, 6) + "  M = " + FormatGeneral(mean, 6) +
           "  D = " + FormatGeneral(deviation, 6);
}

std::string ZoomMeasureText(const TZoomMeasure& measure) {
    const auto shown = [&](double v) { return measure.RealData ? v : std::round(v); };
    std::string text = "V = " + FormatGeneral(shown(measure.Flux), 6);
    if (measure.WithMagnitude) text += "  Mag = " + FormatGeneral(measure.Magnitude, 5);
    return text + "   S = " + FormatGeneral(measure.Signal, 6) + "  B = " + FormatGeneral(shown(measure.Background), 6);
}

std::string ZoomPrintTitle(int areaLeft, int areaTop, int areaWidth, int areaHeight, const std::string& fileName) {
    return "Zoom [" + FormatInt(areaLeft) + "," + FormatInt(areaTop) + "][" + FormatInt(areaLeft + areaWidth - 1) +
           "," + FormatInt(areaTop + areaHeight - 1) + "] " + fileName;
}
