#include "core/ImaColor.h"

#include "core/ImaRender.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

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

void TQImage::CalcAutoVisu(float& low, float& high, int& type) const {
    visu_.CalcAutoLevels(plane1_.get(), plane2_.get(), plane3_.get(), low, high, type);
}

void TQImage::AutoVisu() {
    float low, high;
    int type;
    CalcAutoVisu(low, high, type);
    SetVisu(type, low, high);
}

void TQImage::CopyVisuTo(TQImage& target) const { target.SetVisu(DisplayType, DisplayLow, DisplayHigh); }

void TQImage::StepVisu(int lowSteps, int highSteps) {
    double low = DisplayLow, high = DisplayHigh;
    // A narrow range moves by whole units only.
    if (high - low < 20) {
        if (lowSteps > 0) low -= 1;
        if (highSteps < 0) high += 1;
        lowSteps = highSteps = 0;
    }
    for (; highSteps > 0; --highSteps) high = (low + 3 * high) / 4;
    for (; highSteps < 0; ++highSteps) high = (high - low / 4) * 4 / 3;
    for (; lowSteps > 0; --lowSteps) low -= (high - low) / 20;
    for (; lowSteps < 0; ++lowSteps) low = (high / 20 + low) * 20 / 21;
    SetVisu(DisplayType, static_cast<float>(low), static_cast<float>(high));
}

void TQImage::SetPalette(int type, int bands) { visu_.Palette().SetType(type, bands); }

double TQImage::ValueToDisplay(float value) const {
    const double scale = DisplayScaleOrZero(DisplayLow, DisplayHigh, 1e-9);
    return LookupLevel(visu_.FloatTable(), value, DisplayLow, DisplayHigh, scale);
}

int TQImage::GetDisplayLevel(int x, int y, double scale) const {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
    return LookupLevel(visu_.ByteTable(), plane1_->GetPixel(x, y), DisplayLow, DisplayHigh, scale);
}

uint32_t TQImage::GetDisplayColor(int x, int y, bool smooth) const {
    auto value = [&](const TBWImage& plane) {
        return smooth ? plane.CoarseBackground(x, y, DisplayHigh) : plane.GetPixel(x, y);
    };
    const double scale = DisplayScaleOrZero(DisplayLow, DisplayHigh, 1e-12);
    if (!IsColor()) return DisplayColour(*this, scale, value(*plane1_), 0, 0);
    return DisplayColour(*this, scale, value(*plane1_), value(*plane2_), value(*plane3_));
}

std::string TQImage::GetInfoText() const {
    std::string text = RealFloat ? "RF" : "R";
    text += " = " + FormatValue(Minimum) + " : " + FormatValue(Maximum) + "    B = " + FormatValue(Background) +
            "    V = " + FormatValue(DisplayLow) + " : " + FormatValue(DisplayHigh);
    switch (DisplayType) {
    case dtLinear: text += " Lin"; break;
    case dtEqualize: text += " Equ"; break;
    case dtGaussEqualize: text += " Gau"; break;
    case dtUserCurve: text += " Crv"; break;
    default: text += DisplayType < 0 ? " Log" : " Exp"; break;
    }
    return text;
}
