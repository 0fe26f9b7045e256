#pragma once
// The Qt edge of the segment batches: a sink that draws them with a painter's pen.
#include "views/MaskOutline.h"

class QPainter;

class TPainterPolySink : public TPolySink {
public:
    explicit TPainterPolySink(QPainter& painter) : painter_(painter) {}
    // Each line leaves out its end point, as the platform's lines do, whatever the pen's caps.
    void PolyDraw(const TPolyPoint* points, const uint8_t* types, int count) override;

private:
    QPainter& painter_;
};
