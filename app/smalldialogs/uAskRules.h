#pragma once
// Rules of the small input dialogs that do not need a window: recall of the last accepted entry,
// the rectangle around a point, the border arithmetic and the placement of a printed picture.
#include <cstdint>
#include <string>

// The value offered by a one- or two-number dialog: the last accepted one when recall is on and
// the caption (not empty) equals the last accepted caption.
template <class T> struct TAskRecall {
    std::string caption;
    T value{};
    bool filled = false;
    T Offer(const std::string& newCaption, bool recall, const T& proposal) const {
        return recall && filled && !newCaption.empty() && newCaption == caption ? value : proposal;
    }
    void Accept(const std::string& newCaption, const T& newValue) {
        caption = newCaption;
        value = newValue;
        filled = true;
    }
};

// A value rounded half to even, kept within the 32-bit range.
int32_t AskIntValue(double value);

struct TIntRectangle {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// w x h pixels around (x, y): x1 = x - w div 2, y1 = y - h div 2, x2 = x1 + w - 1, y2 = y1 + h - 1.
TIntRectangle RectAround(int32_t x, int32_t y, int32_t w, int32_t h);

enum class TBorderMethod { Cut = 0, Add = 1, Overwrite = 2 };
// The new size from the image size and two borders: size + (a + b) to add, size - (a + b) to cut.
int32_t BorderNewSize(TBorderMethod method, int32_t size, int32_t a, int32_t b);
// The two borders for a typed new size: one takes round(total / 2 + difference / 2) (the right
// border across, the upper one down; difference is it minus the other before the change), the
// other the rest.
void BorderSplit(TBorderMethod method, int32_t size, int32_t newSize, int32_t difference, int32_t& rounded,
                 int32_t& rest);

struct TPrintPlace {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// The picture fitted into the page (reduced to scale percent when below 100), centred, aspect kept.
TPrintPlace PlacePrintedBitmap(int32_t pageWidth, int32_t pageHeight, int32_t bitmapWidth, int32_t bitmapHeight,
                               int32_t scalePercent);
