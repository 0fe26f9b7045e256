#pragma once
// The symbol canvas over a QPainter: the print job's page, or any image page.
#include "atlas/uChartSymbols.h"

#include <QPainter>

class TPainterCanvas : public TShapeCanvas {
public:
    // The painter keeps its pen width, colour and brush; the canvas only switches the dash.
    explicit TPainterCanvas(QPainter& painter) : painter_(painter) {}

    void MoveTo(int x, int y) override { position_ = QPoint(x, y); }
    void LineTo(int x, int y) override;
    void Circle(int cx, int cy, int r) override;
    void PolyBezier(const std::vector<TCanvasPoint>& points) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void SetDottedPen(bool dotted) override;
    void TextOut(int x, int y, std::string_view text, uint32_t colour) override;

private:
    QPainter& painter_;
    QPoint position_;
};
