/*
 * Draws one batch of outline points with a single drawLines call and leaves the painter's pen as
 * it was.
 */
#include "views/MaskOutlinePainter.h"

#include <QLine>
#include <QPainter>
#include <vector>

void TPainterPolySink::PolyDraw(const TPolyPoint* points, const uint8_t* types, int count) {
    std::vector<QLine> lines;
    lines.reserve(static_cast<size_t>(count));
    // Starts at 1 because a line needs the point before it; a PolyMoveTo entry adds no line, so
    // separate pieces stay unconnected.
    for (int i = 1; i < count; ++i)
        if (types[i] == PolyLineTo) lines.emplace_back(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
    if (lines.empty()) return;
    const QPen old = painter_.pen();
    QPen pen = old;
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter_.setPen(old);
}
