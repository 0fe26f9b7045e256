#pragma once
// The rules of the annotation editor: the edits derived from an annotation's rectangle (start,
// length and angle of arrows and rulers; centre and size of the other figures), the rectangle
// from those edits typed, and the captions of its figure list.
#include "views/AnnotationRect.h"

#include <string>
#include <string_view>
#include <vector>

// Arrows and rulers are drawn from a start to an end point.
bool IsLineFigure(int kind);

struct TDerivedEdits {
    double CX = 0, CY = 0; // centre, or the start point of a line figure
    double SX = 0, SY = 0; // width and height, or the length and the angle in degrees
};
// Length and angle rounded to one decimal; the arrow's length is one less than the distance of
// its points, the ruler's two less.
TDerivedEdits DeriveEdits(int kind, const TAnnotRect& rect);

// A line figure from its start, length and angle (degrees), the inverse of DeriveEdits.
void SetLineFromEdits(TAnnotRect& rect, int kind, int x1, int y1, double length, double angle);
// One axis of another figure: low := centre - (size div 2), high := low + size - 1.
void SetSpanFromEdits(int32_t& low, int32_t& high, int centre, int size);

// The figure list in kind order, and how an entry is shown: translated, the "Cross" entries as
// the translated word followed by the rest of the entry.
const std::vector<std::string>& FigureNames();
std::string FigureCaption(const std::string& entry, std::string (*translate)(std::string_view));
