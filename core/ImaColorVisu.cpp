#include "core/ImaColor.h"

#include "core/LibNumeric.h"

#include <cmath>

void TQImage::SetVisu(int type, float low, float high) {
    if (!RealFloat) {
        if (std::fabs(low) < 1e9f) low = RoundSingle(low);
        if (std::fabs(high) < 1e9f) high = RoundSingle(high);
    }
    DisplayLow = low;
    DisplayHigh = high;
    SetVisuType(type);
}

void TQImage::SetVisuType(int type) {
    DisplayType = type;
    visu_.BuildLut(plane1_.get(), type, DisplayLow, DisplayHigh);
}
