#include "dialogs/editmodes/AnnotateRules.h"

#include "core/LibNumeric.h"
#include "views/Annotation.h"

#include <cmath>

namespace {
double RoundedTenth(double value) { return std::round(value * 10) / 10; }
int LineLengthOffset(int kind) { return kind == akArrow ? 1 : 2; }
} // namespace

bool IsLineFigure(int kind) { return kind == akArrow || kind == akRuler; }

TDerivedEdits DeriveEdits(int kind, const TAnnotRect& r) {
    if (!IsLineFigure(kind))
        return {double(AnnotRectCenterX(r)), double(AnnotRectCenterY(r)), double(AnnotRectWidth(r)),
                double(AnnotRectHeight(r))};
    const double dx = double(r.X2) - r.X1, dy = double(r.Y2) - r.Y1;
    return {double(r.X1), double(r.Y1), RoundedTenth(std::hypot(dx, dy) - LineLengthOffset(kind)),
            RoundedTenth(std::atan2(dy, dx) / kDegree)};
}

void SetLineFromEdits(TAnnotRect& r, int kind, int x1, int y1, double length, double angle) {
    const double radians = angle * kDegree, reach = length + LineLengthOffset(kind);
    r.X1 = x1;
    r.Y1 = y1;
    r.X2 = x1 + static_cast<int32_t>(std::lround(std::cos(radians) * reach));
    r.Y2 = y1 + static_cast<int32_t>(std::lround(std::sin(radians) * reach));
}

void SetSpanFromEdits(int32_t& low, int32_t& high, int centre, int size) {
    low = centre - size / 2;
    high = low + size - 1;
}

const std::vector<std::string>& FigureNames() {
    static const std::vector<std::string> names = {
        "Ellipse",    "Circle",     "Arrow",      "Ruler",      "Text box",   "Logo",
        "Rectangle",  "Square",     "Corners",    "Cross",      "Cross - V",  "Cross - H",
        "Cross - NE", "Cross - SE", "Cross - SW", "Cross - NW", "Point",      "None"};
    return names;
}

std::string FigureCaption(const std::string& entry, std::string (*translate)(std::string_view)) {
    if (!entry.starts_with("Cross")) return translate(entry);
    return translate("Cross") + entry.substr(5);
}
