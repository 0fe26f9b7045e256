#include "app/smalldialogs/uAskRules.h"

#include "core/LibNumeric.h"

#include <cmath>
#include <limits>

int32_t AskIntValue(double value) {
    return static_cast<int32_t>(RoundClamp(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TIntRectangle RectAround(int32_t x, int32_t y, int32_t w, int32_t h) {
    TIntRectangle r;
    r.x1 = x - w / 2;
    r.y1 = y - h / 2;
    r.x2 = r.x1 + w - 1;
    r.y2 = r.y1 + h - 1;
    return r;
}

int32_t BorderNewSize(TBorderMethod method, int32_t size, int32_t a, int32_t b) {
    return method == TBorderMethod::Add ? size + (a + b) : size - (a + b);
}

void BorderSplit(TBorderMethod method, int32_t size, int32_t newSize, int32_t difference, int32_t& rounded,
                 int32_t& rest) {
    const int32_t total = method == TBorderMethod::Add ? newSize - size : size - newSize;
    rounded = static_cast<int32_t>(RoundHalfEven(total / 2.0 + difference / 2.0));
    rest = total - rounded;
}

TPrintPlace PlacePrintedBitmap(int32_t pageWidth, int32_t pageHeight, int32_t bitmapWidth, int32_t bitmapHeight,
                               int32_t scalePercent) {
    TPrintPlace area{0, 0, pageWidth, pageHeight};
    if (scalePercent < 100) {
        area.width = pageWidth * scalePercent / 100;
        area.height = pageHeight * scalePercent / 100;
        area.left = (pageWidth - area.width) / 2;
        area.top = (pageHeight - area.height) / 2;
    }
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || area.width <= 0) return {area.left, area.top, 0, 0};
    TPrintPlace place = area;
    if (double(area.height) / area.width > double(bitmapHeight) / bitmapWidth) {
        place.height = static_cast<int32_t>(RoundHalfEven(double(bitmapHeight) / bitmapWidth * area.width));
        place.top = area.top + (area.height - place.height) / 2;
    } else {
        place.width = static_cast<int32_t>(RoundHalfEven(double(bitmapWidth) / bitmapHeight * area.height));
        place.left = area.left + (area.width - place.width) / 2;
    }
    return place;
}
