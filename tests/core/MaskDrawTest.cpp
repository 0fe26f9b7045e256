/*
 * Exercises what writes into a TQMask by shape or by content: rectangles, ellipses, lines,
 * polygons, flood fills, painted marks and value ranges. The tests size a mask through Allocated,
 * draw into it and read it back pixel by pixel, as a count of selected pixels or as a whole copy
 * of the values. Expected results come from geometry worked out by hand or, for larger flood
 * fills, from a simple queue-based fill run on a copy. That copy has to be taken before the mask
 * itself is filled, since drawing changes the values in place.
 */
#include "core/ImaMask.h"
#include "core/ImaBW.h"
#include "tests/core/MaskTestSupport.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {
// Plain breadth-first 4-connected fill to compare the scan-line fill with.
void ReferenceFill(std::vector<uint16_t>& v, int w, int h, int x, int y, uint16_t value) {
    // The old value is read before anything is written, because it decides which pixels belong to
    // the region. The start must lie inside w x h; there is no check here.
    const uint16_t c = v[y * w + x];
    // If the new value equalled the old one, filled pixels would go on matching c and be queued
    // again, so the loop would never end.
    if (c == value) return;
    std::deque<std::pair<int, int>> queue{{x, y}};
    v[y * w + x] = value;
    while (!queue.empty()) {
        // Copied by value, since pop_front destroys the element the copy came from.
        const auto [px, py] = queue.front();
        queue.pop_front();
        const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (const auto& n : next)
            if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && v[n[1] * w + n[0]] == c) {
                // The pixel is written when it is queued, not when it is taken out, so a second
                // neighbour no longer sees the old value and cannot queue it twice.
                v[n[1] * w + n[0]] = value;
                queue.push_back({n[0], n[1]});
            }
    }
}

// Returns a copy, so a snapshot stays as it was when the mask is drawn on later.
std::vector<uint16_t> ValuesOf(const TQMask& m) { return {m.Values(), m.Values() + m.Count()}; }
} // namespace

TEST(MaskDraw, EllipseSetsOnlyThePixelsOfTheInscribedEllipse) {
    TQMask m;
    Allocated(m, 40, 50, 7);
    m.FillShape(14, 33, 5, 4, 65535, true); // corners in any order: a 10 x 30 rectangle
    int inside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 40; ++x) {
            // The corners span x 5..14 and y 4..33, which puts the centre at 9.5, 18.5 and makes
            // the half axes 5 and 15. Pixel (5, 18) gives 0.81 + 0.001 and is inside; corner (5,
            // 4) gives 0.81 + 0.93 and keeps its 7.
            const double ex = (x - 9.5) / 5, ey = (y - 18.5) / 15;
            const bool in = ex * ex + ey * ey < 1;
            ASSERT_EQ(m.GetValue(x, y), in ? 65535 : 7) << x << "," << y;
            inside += in;
        }
    EXPECT_NEAR(inside, M_PI * 5 * 15, 15);
    for (const auto& corner : {std::pair{5, 4}, {14, 4}, {5, 33}, {14, 33}})
        EXPECT_EQ(m.GetValue(corner.first, corner.second), 7);
}

TEST(MaskDraw, RectanglesAreClippedAndOneOutsideSelectsNothing) {
    TQMask m;
    Allocated(m, 10, 10);
    // Clipping leaves x 0..2 and y 8..9, so 3 x 2 = 6 pixels; the bounds include their last column
    // and row.
    m.FillShape(-5, 8, 2, 20, 65535, false);
    m.EnsureBounds();
    TMaskBounds b = m.Bounds();
    EXPECT_EQ(BoundsText(b), "0,8,2,9");
    EXPECT_EQ(m.CountSelected(), 6);
    m.Fill(0);
    // Clamping the corners instead of clipping would squeeze this rectangle onto pixel (0, 0) and
    // select it.
    m.FillShape(-9, -9, -2, -3, 65535, false);
    m.FillShape(12, 0, 15, 9, 65535, false);
    EXPECT_EQ(m.CountSelected(), 0);
}

TEST(MaskDraw, LinesIncludeBothEndsWithOnePixelPerStep) {
    // A flat line, the same line backwards, a steep one running upwards, a single point and an
    // exact diagonal.
    const int lines[][4] = {{0, 0, 9, 3}, {9, 3, 0, 0}, {2, 9, 4, 0}, {5, 5, 5, 5}, {0, 9, 9, 0}};
    for (const auto& l : lines) {
        TQMask m;
        Allocated(m, 10, 10);
        m.DrawLine(l[0], l[1], l[2], l[3], 65535);
        EXPECT_EQ(m.GetValue(l[0], l[1]), 65535);
        EXPECT_EQ(m.GetValue(l[2], l[3]), 65535);
        // The longer axis sets the count: 0,0 to 9,3 takes max(9, 3) + 1 = 10 pixels, and the
        // single point takes 1.
        const int steps = std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1;
        EXPECT_EQ(m.CountSelected(), steps) << l[0] << "," << l[1] << "-" << l[2] << "," << l[3];
    }
    TQMask m;
    Allocated(m, 4, 4);
    m.DrawLine(-100, 2, 100, 2, 9); // only the part inside is drawn
    EXPECT_EQ(m.GetValue(0, 2), 9);
    EXPECT_EQ(m.GetValue(3, 2), 9);
}

TEST(MaskDraw, PointInPolygonUsesTheEvenOddRule) {
    // Two points enclose no area, so even a point on the segment between them is outside.
    const TMaskPoint two[] = {{0, 0}, {10, 10}};
    EXPECT_FALSE(PointInPolygon(5, 5, two, 2));
    // A U shape: the notch between its arms is outside.
    const TMaskPoint u[] = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    EXPECT_TRUE(PointInPolygon(5, 20, u, 8));
    EXPECT_TRUE(PointInPolygon(25, 20, u, 8));
    EXPECT_TRUE(PointInPolygon(15, 5, u, 8));
    // A ray to the right from (15, 20) crosses x = 20 and x = 30, an even count. From (5, 20) it
    // crosses 10, 20 and 30, an odd count, so that point is inside.
    EXPECT_FALSE(PointInPolygon(15, 20, u, 8));
    EXPECT_FALSE(PointInPolygon(35, 5, u, 8));
    EXPECT_FALSE(PointInPolygon(-1, 5, u, 8));
}

TEST(MaskDraw, PolygonFillCoversItsInsideAndOutline) {
    TQMask m;
    Allocated(m, 40, 40);
    // The slanted side is the line x + y = 32, which holds (16, 16) and leaves (20, 20) outside.
    const TMaskPoint triangle[] = {{2, 2}, {30, 2}, {2, 30}};
    m.FillPolygon(triangle, 3, 65535);
    EXPECT_TRUE(m.IsSelected(2, 2));
    EXPECT_TRUE(m.IsSelected(30, 2));
    EXPECT_TRUE(m.IsSelected(2, 30));
    EXPECT_TRUE(m.IsSelected(10, 10));
    EXPECT_TRUE(m.IsSelected(16, 16)); // on the hypotenuse
    EXPECT_FALSE(m.IsSelected(20, 20));
    EXPECT_FALSE(m.IsSelected(1, 1));
    // Rows of 29, 28, ... 1 pixels add up to 435; the tolerance of 20 leaves room for rounding
    // along the slanted side.
    EXPECT_NEAR(static_cast<double>(m.CountSelected()), 29.0 * 30 / 2, 20);
    TQMask outline;
    Allocated(outline, 40, 40);
    outline.DrawPolygonOutline(triangle, 3, 65535);
    EXPECT_TRUE(outline.IsSelected(16, 16));
    EXPECT_FALSE(outline.IsSelected(10, 10));
    // All three sides are 29 pixels long. The second shares one corner with the first and the
    // third shares both of its ends, so they add 28 and 27.
    EXPECT_EQ(outline.CountSelected(), 29 + 28 + 27);
}

TEST(MaskDraw, FloodFillStopsAtTheRimAndLeavesHoles) {
    TQMask m;
    Allocated(m, 60, 60);
    // A ring with an island inside its hole and a second hole in the ring's body.
    m.FillShape(10, 10, 49, 49, 65535, false);
    m.FillShape(20, 20, 39, 39, 0, false);
    m.FillShape(27, 27, 32, 32, 65535, false);
    m.FillShape(12, 12, 14, 14, 0, false);
    std::vector<uint16_t> expected = ValuesOf(m);
    ReferenceFill(expected, 60, 60, 0, 0, 30000);
    m.FloodFill(0, 0, 30000);
    EXPECT_EQ(ValuesOf(m), expected);
    EXPECT_EQ(m.GetValue(25, 25), 0);  // the ring's hole
    EXPECT_EQ(m.GetValue(13, 13), 0);  // the small hole
    EXPECT_EQ(m.GetValue(30, 30), 65535);
    // Both fills carry on from the first result, so this also shows that a fill inside the hole
    // leaves the outer 30000 alone while it runs round the island.
    ReferenceFill(expected, 60, 60, 25, 25, 1);
    m.FloodFill(25, 25, 1);
    EXPECT_EQ(ValuesOf(m), expected);
    EXPECT_EQ(m.GetValue(30, 30), 65535);
}

TEST(MaskDraw, FloodFillMatchesABreadthFirstFillOnAScatteredPattern) {
    TQMask m;
    Allocated(m, 120, 90);
    uint32_t seed = 1234;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            if (LcgRandom(100, seed) < 35) m.SetValue(x, y, 65535);
    // The start has to be open; on a wall pixel the fill would spread over 65535 values instead of
    // the gaps.
    m.SetValue(60, 45, 0);
    std::vector<uint16_t> expected = ValuesOf(m);
    ReferenceFill(expected, 120, 90, 60, 45, 500);
    m.FloodFill(60, 45, 500);
    EXPECT_EQ(ValuesOf(m), expected);
}

TEST(MaskDraw, FloodFillIsFourConnectedAndIgnoresNoOps) {
    TQMask m;
    Allocated(m, 5, 5);
    // Pixels (2, 1) and (1, 2) touch only at a corner between two wall pixels, so a fill that also
    // stepped diagonally would leak through there.
    for (int i = 0; i < 5; ++i) m.SetValue(i, i, 65535); // a diagonal wall
    m.FloodFill(4, 0, 9);
    EXPECT_EQ(m.GetValue(3, 0), 9);
    EXPECT_EQ(m.GetValue(0, 4), 0); // beyond the diagonal
    const std::vector<uint16_t> before = ValuesOf(m);
    m.FloodFill(2, 2, 65535); // already the new value
    // This start and the next lie just outside the 5 x 5 mask, one to the left and one below.
    m.FloodFill(-1, 2, 7);
    m.FloodFill(2, 5, 7);
    EXPECT_EQ(ValuesOf(m), before);
}

TEST(MaskDraw, MarksOfTheDrawingToolsBecomeSelection) {
    TQMask m;
    Allocated(m, 3, 2);
    TBitmap marks(3, 2);
    // Byte 3 of a four-byte pixel is its highest byte. 204 there counts as a mark and 203 does
    // not, which pins the threshold from both sides.
    marks.Row(1)[4 * 2 + 3] = 204;
    marks.Row(0)[4 * 0 + 3] = 203;
    m.SetFromMarks(marks, 65535);
    EXPECT_EQ(m.GetValue(2, 1), 65535);
    EXPECT_EQ(m.CountSelected(), 1);
    TBitmap wrong(3, 2, TPixelFormat::pf24bit);
    m.Fill(0);
    m.SetFromMarks(wrong, 65535);
    EXPECT_EQ(m.CountSelected(), 0);
}

TEST(MaskDraw, RangeSelectionsTestEveryPlane) {
    const auto plane = [](std::vector<float> values) {
        auto p = std::make_unique<TBWImage>();
        p->SetSize(static_cast<int>(values.size()), 1);
        std::copy(values.begin(), values.end(), p->Data());
        return p;
    };
    const auto grey = plane({10, 12, 15, 8}), red = plane({1, 1, 1, 9}), blue = plane({5, 5, 9, 5});
    TQMask m;
    // Starting at 3 shows that pixels out of range are set to 0 and not left as they were.
    Allocated(m, 4, 1, 3);
    // The distances from 12 are 2, 0, 3 and 4, so a distance equal to the tolerance still selects.
    m.SelectRange(*grey, 65535, 12, 2);
    EXPECT_EQ(ValuesOf(m), (std::vector<uint16_t>{65535, 65535, 0, 0}));
    // The third pixel misses in grey (5) and blue (4), the fourth in red alone (8), so leaving out
    // the red test would select it.
    m.SelectRangeRGB(*grey, *red, *blue, 10, 1, 5, 3, 40000);
    EXPECT_EQ(ValuesOf(m), (std::vector<uint16_t>{40000, 40000, 0, 0}));
    const auto narrow = plane({12, 12, 12});
    // With a tolerance of 100 all values would match, so the size alone has to stop the selection.
    m.SelectRange(*narrow, 65535, 12, 100); // not the mask's size
    EXPECT_EQ(m.GetValue(3, 0), 0);
}
