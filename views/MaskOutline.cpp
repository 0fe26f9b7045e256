/*
 * Turns the border pixels of a mask into a dashed outline made of short line segments. The edge
 * list is gathered from the mask once and can then be drawn repeatedly. For each drawing the
 * tracer expands the edge pixels into points, keeps those of one dash colour, joins neighbours and
 * drains them into the drawer, which batches the segments for its sink. Phase shifts the dashes
 * and Pass picks the colour, so both are set before Draw.
 */
#include "views/MaskOutline.h"

#include "core/ImaMask.h"

#include <cstdlib>

void TEdgePoints::Add(int x, int y, uint32_t flags) {
    // Coordinates are stored in 16 bits and must lie within 0 to 65535.
    items_.push_back({flags, static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
}

void TEdgePoints::Build(const TQMask& mask) {
    if (!mask.IsAllocated()) {
        Clear();
        return;
    }
    const int width = mask.Width();
    const uint16_t* values = mask.Values();
    for (int y = 0; y < mask.Height(); ++y) {
        // The 64-bit product keeps the row offset from overflowing on large masks.
        const uint16_t* row = values + static_cast<int64_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0) continue;
            if (const int flags = mask.EdgeFlags(x, y); flags != 0) Add(x, y, static_cast<uint32_t>(flags));
        }
    }
}

void TPolyDrawer::DrawPending() {
    if (count_ > 0 && sink_ != nullptr) sink_->PolyDraw(points_, types_, count_);
}

void TPolyDrawer::Flush() {
    DrawPending();
    Clear();
}

void TPolyDrawer::Append(int x, int y, uint8_t type) {
    points_[count_] = {x, y};
    types_[count_] = type;
    ++count_;
}

void TPolyDrawer::AddSegment(int x1, int y1, int x2, int y2) {
    // A segment that starts where the last one ended needs no new move. As a segment adds at most
    // two points, the arrays need room for FlushAbove + 2.
    if (count_ == 0 || points_[count_ - 1] != TPolyPoint{x1, y1}) Append(x1, y1, PolyMoveTo);
    Append(x2, y2, PolyLineTo);
    if (count_ > FlushAbove) Flush();
}

void TEdgeTracer::AddEdgePixel(const TBPoint& point) {
    ForEachEdgePixelPoint(point, Scale, [this](int x, int y) { AddPoint(x, y); });
}

void TEdgeTracer::AddPoint(int x, int y) {
    // Dashes of 16 steps along the diagonals; Phase moves them.
    const bool white = ((x + y + Phase) & 16) != 0;
    if (white == Pass) return;
    if (pending_ == MaxEntries) return;
    // Written provisionally: the slot counts only once pending_ grows, so a point that joins an
    // earlier entry or repeats it leaves no trace here.
    entries_[pending_] = {x, y, NoContinuation, NoContinuation};
    // A neighbour of one of the latest open entries continues it instead of starting a new one.
    for (int i = pending_ - 1; i >= 0 && i >= pending_ - 3; --i) {
        TEntry& e = entries_[i];
        if (e.DX != NoContinuation || std::abs(e.X - x) > 1 || std::abs(e.Y - y) > 1) continue;
        if (e.X != x || e.Y != y) {
            e.DX = x - e.X;
            e.DY = y - e.Y;
        }
        return;
    }
    ++pending_;
}

void TEdgeTracer::DrainTo(TPolyDrawer& drawer, int boxWidth, int bottom, int xOffset) {
    for (int i = 0; i < pending_; ++i) {
        const TEntry& e = entries_[i];
        int sx = xOffset + e.X;
        if (sx == boxWidth) sx = boxWidth - 1;
        // Image rows count upwards and screen rows downwards, hence the subtraction; a point one
        // pixel past the edge is pulled back in.
        int sy = bottom - e.Y;
        if (sy == -1) sy = 0;
        // A lone point becomes one pixel. With bottom = 100, an entry at (10, 10) continued by (1,
        // 1) runs from (10, 90) to (12, 88).
        if (e.DX == NoContinuation)
            drawer.AddSegment(sx, sy, sx + 1, sy);
        else
            // Covers the entry and its neighbour; the end point is not drawn.
            drawer.AddSegment(sx, sy, sx + 2 * e.DX, sy - 2 * e.DY);
    }
    pending_ = 0;
}

void TEdgeTracer::Draw(const TEdgePoints& points, TPolyDrawer& drawer, int boxWidth, int bottom, int xOffset) {
    const int count = points.Count();
    for (int i = 0; i < count; ++i) {
        AddEdgePixel(points.Items()[i]);
        // Draining at the last point as well brings out a partly filled buffer; the final Flush
        // then sends what the drawer still holds.
        if (IsFull() || i == count - 1) DrainTo(drawer, boxWidth, bottom, xOffset);
    }
    drawer.Flush();
}
