/*
 * Draws shapes, lines and text through a borrowed QPainter. LineTo tracks the pen position itself,
 * as drawLine wants both ends. Circle, PolyBezier and TextOut restore the painter afterwards,
 * whereas the pen style set by SetDottedPen stays.
 */
#include "atlas/qt/uPainterCanvas.h"

#include <QPainterPath>

void TPainterCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    painter_.drawLine(position_, to);
    position_ = to;
}

void TPainterCanvas::Circle(int cx, int cy, int r) {
    painter_.save();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QPoint(cx, cy), r, r);
    painter_.restore();
}

// The first point starts the path and every further three add a curve: seven points give two, at i
// = 1 and 4. An incomplete last group is left out.
void TPainterCanvas::PolyBezier(const std::vector<TCanvasPoint>& points) {
    if (points.empty()) return;
    QPainterPath path(QPointF(points[0].X, points[0].Y));
    for (std::size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
    painter_.save();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
    painter_.restore();
}

// Uses the painter's current brush, unlike Circle. A box from 0 to 10 covers pixels 0 to 9.
void TPainterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    // The box's right and bottom edges are outside it.
    painter_.drawEllipse(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
}

void TPainterCanvas::SetDottedPen(bool dotted) {
    QPen pen = painter_.pen();
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    painter_.setPen(pen);
}

void TPainterCanvas::TextOut(int x, int y, std::string_view text, uint32_t colour) {
    painter_.save();
    painter_.setPen(QColor::fromRgb(colour));
    painter_.setBackgroundMode(Qt::TransparentMode);
    // The text's top edge is at y, as a canvas' text output places it.
    const QFontMetrics metrics(painter_.font());
    painter_.drawText(QPoint(x, y + metrics.ascent()), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    painter_.restore();
}
