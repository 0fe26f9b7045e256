/*
 * Checks the path from a selection mask to the lines of its dashed outline. TEdgePoints::Build
 * collects the border pixels, TEdgeTracer::Draw turns one dash colour of them into segments, and
 * TPolyDrawer gathers those into batches for a TPolySink. A recording sink stands at the end of
 * that path and works out which pixels the batches cover. Expected results are counted straight
 * from text pictures, independently of the code under test.
 */
#include "views/MaskOutline.h"

#include "core/ImaMask.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
using TPointSet = std::set<std::pair<int, int>>;

// A picture of a mask: rows from the top, '#' selected.
struct TShape {
    std::vector<std::string> rows;
    int Width() const { return static_cast<int>(rows[0].size()); }
    int Height() const { return static_cast<int>(rows.size()); }
    // Image row 0 is the bottom row of the picture.
    bool At(int x, int y) const {
        // Coordinates outside the picture count as empty, so sides on the picture's own edge
        // belong to the border too. The row index is flipped: in the 7-row Ring, y = 1 reads
        // rows[5].
        return x >= 0 && y >= 0 && x < Width() && y < Height() && rows[static_cast<size_t>(Height() - 1 - y)][static_cast<size_t>(x)] == '#';
    }
};

// A ring with a hole, a notch and a lone pixel.
const TShape Ring{{
    "..........",
    ".######...",
    ".#....#..#",
    ".#.##.#...",
    ".#....#...",
    ".###.##...",
    "..........",
}};

void Fill(TQMask& mask, const TShape& shape) {
    mask.SetSize(shape.Width(), shape.Height());
    mask.Allocate();
    for (int y = 0; y < shape.Height(); ++y)
        for (int x = 0; x < shape.Width(); ++x)
            if (shape.At(x, y)) mask.SetValue(x, y, 65535);
}

// Counted straight from the picture: every side of a selected pixel that faces an empty one.
int BorderLength(const TShape& shape) {
    // Each negated At adds 1 for an empty neighbour, so a lone pixel adds 4 and an interior one 0.
    int n = 0;
    for (int y = 0; y < shape.Height(); ++y)
        for (int x = 0; x < shape.Width(); ++x)
            if (shape.At(x, y))
                n += !shape.At(x - 1, y) + !shape.At(x + 1, y) + !shape.At(x, y - 1) + !shape.At(x, y + 1);
    return n;
}

// Copies each batch as it arrives, so the tests can look at it after the drawer has started over.
// One entry in batches is one PolyDraw call, which lets the tests count flushes.
struct TRecordingSink : TPolySink {
    std::vector<std::vector<std::pair<TPolyPoint, uint8_t>>> batches;
    void PolyDraw(const TPolyPoint* points, const uint8_t* types, int count) override {
        batches.emplace_back();
        for (int i = 0; i < count; ++i) batches.back().emplace_back(points[i], types[i]);
    }
    // The pixels the platform's lines cover: each line-to from the previous point, end point excluded.
    TPointSet Pixels() const {
        TPointSet pixels;
        for (const auto& batch : batches)
            for (size_t i = 1; i < batch.size(); ++i) {
                // A move-to starts a new line, so nothing is drawn between it and the point before
                // it.
                if (batch[i].second != PolyLineTo) continue;
                TPolyPoint a = batch[i - 1].first;
                const TPolyPoint b = batch[i].first;
                // The longer axis sets the number of steps, so no column or row is skipped along
                // it. From (0, 0) to (3, 0) there are 3 steps and k gives x = 0, 1 and 2. A line
                // of length zero covers nothing.
                const int steps = std::max(std::abs(b.X - a.X), std::abs(b.Y - a.Y));
                for (int k = 0; k < steps; ++k)
                    pixels.insert({a.X + (b.X - a.X) * k / steps, a.Y + (b.Y - a.Y) * k / steps});
            }
        return pixels;
    }
};

// Runs one pass over the points and returns the pixels it covers. There is no Flush here, so Draw
// itself has to hand its last batch to the sink before it returns. Image rows grow upwards and
// screen rows downwards: image row y lands on screen row bottom - y at scale 48.
TPointSet Trace(const TEdgePoints& points, int scale, int phase, bool pass, int boxWidth, int bottom) {
    TRecordingSink sink;
    TPolyDrawer drawer(&sink);
    TEdgeTracer tracer;
    tracer.Scale = scale;
    tracer.Phase = phase;
    tracer.Pass = pass;
    tracer.Draw(points, drawer, boxWidth, bottom, 0);
    return sink.Pixels();
}
} // namespace

TEST(MaskOutline, EdgePointsAreTheBorderPixelsOfShapesWithHoles) {
    TQMask mask(0);
    Fill(mask, Ring);
    TEdgePoints points;
    points.Build(mask);
    int border = 0;
    TPointSet seen;
    int previous = -1;
    for (const TBPoint& p : points.Items()) {
        EXPECT_TRUE(Ring.At(p.X, p.Y));
        EXPECT_NE(p.Flags, 0u);
        border += std::popcount(p.Flags);
        seen.insert({p.X, p.Y});
        // The factor 100 exceeds the picture's width of 10, so the key orders by row first and
        // column second. Being strictly greater also rules out the same pixel appearing twice.
        EXPECT_GT(p.Y * 100 + p.X, previous); // row by row from the bottom
        previous = p.Y * 100 + p.X;
    }
    // One flag bit stands for one empty side, so the bits of all points add up to the length of
    // the border.
    EXPECT_EQ(border, BorderLength(Ring));
    // Every pixel of this ring is thin enough to touch an empty one.
    int selected = 0;
    for (int y = 0; y < Ring.Height(); ++y)
        for (int x = 0; x < Ring.Width(); ++x) selected += Ring.At(x, y);
    EXPECT_EQ(static_cast<int>(seen.size()), selected);
    EXPECT_EQ(points.Count(), selected);
}

TEST(MaskOutline, InteriorPixelsAreNoEdge) {
    TQMask mask(0);
    Fill(mask, {{"#####", "#####", "#####", "#####"}});
    TEdgePoints points;
    points.Build(mask);
    // 20 selected pixels less the 3 x 2 block that has selected neighbours on four sides leaves 14
    // points.
    EXPECT_EQ(points.Count(), 5 * 4 - 3 * 2);
    int border = 0;
    for (const TBPoint& p : points.Items()) border += std::popcount(p.Flags);
    // The 14 points carry 18 sides because the four corner pixels have two empty sides each.
    EXPECT_EQ(border, 2 * (5 + 4));
}

TEST(MaskOutline, AMaskWithoutDataClearsTheList) {
    TEdgePoints points;
    // A leftover point shows that Build drops old entries even when it finds no data. The mask
    // gets a size but no Allocate.
    points.Add(1, 2, 15);
    TQMask empty(0);
    empty.SetSize(10, 10);
    points.Build(empty);
    EXPECT_EQ(points.Count(), 0);
    TRecordingSink sink;
    TPolyDrawer drawer(&sink);
    TEdgeTracer().Draw(points, drawer, 100, 100, 0);
    EXPECT_TRUE(sink.batches.empty());
}

TEST(MaskOutline, ASinglePixelIsOneDashPointInOneOfThePasses) {
    TQMask mask(0);
    Fill(mask, {{"...", ".#.", "..."}});
    TEdgePoints points;
    points.Build(mask);
    ASSERT_EQ(points.Count(), 1);
    // 15 is four set bits: all four neighbours are empty.
    EXPECT_EQ(points.Items()[0].Flags, 15u);
    const TPointSet white = Trace(points, 48, 0, false, 50, 40), black = Trace(points, 48, 0, true, 50, 40);
    EXPECT_EQ(white.size() + black.size(), 1u);
    // (1, 1): bit 4 of 1 + 1 + 0 is clear, so the black pass draws it, at row 40 - 1.
    EXPECT_EQ(black, (TPointSet{{1, 39}}));
}

TEST(MaskOutline, MagnifiedPixelsAreWalkedRoundTheirBorder) {
    std::vector<std::pair<int, int>> walked;
    // 96 / 48 makes the image pixel 2 screen pixels wide. With all four sides empty the walk takes
    // 8 steps and reports 9 points, since it ends on the corner where it began. The rows still
    // count upwards here.
    ForEachEdgePixelPoint(TBPoint{15, 0, 0}, 96, [&](int x, int y) { walked.emplace_back(x, y); });
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2},
                                                    {2, 1}, {2, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(walked, expected);
}

TEST(MaskOutline, BothPassesTogetherDrawTheWholeOutline) {
    TQMask mask(0);
    Fill(mask, Ring);
    TEdgePoints points;
    points.Build(mask);
    for (const int scale : {48, 96, 192}) {
        // Screen pixels per image pixel: 1, 2 and 4.
        const int k = scale / 48, bottom = 200;
        // The corners of the empty sides of every selected pixel, from the picture itself.
        TPointSet outline;
        for (int y = 0; y < Ring.Height(); ++y)
            for (int x = 0; x < Ring.Width(); ++x) {
                if (!Ring.At(x, y)) continue;
                // At 1:1 a border pixel is a single point, whichever of its sides are empty. Every
                // pixel of Ring is a border pixel, so all selected ones belong here.
                if (k == 1) {
                    outline.insert({x, bottom - y});
                    continue;
                }
                // Both corners of a side are included, hence i <= k; the set merges corners shared
                // by two sides. With k = 2 the empty left side of pixel (1, 1) gives (2, 198), (2,
                // 197) and (2, 196).
                for (int i = 0; i <= k; ++i) {
                    if (!Ring.At(x - 1, y)) outline.insert({k * x, bottom - (k * y + i)});
                    if (!Ring.At(x + 1, y)) outline.insert({k * x + k, bottom - (k * y + i)});
                    if (!Ring.At(x, y + 1)) outline.insert({k * x + i, bottom - (k * y + k)});
                    if (!Ring.At(x, y - 1)) outline.insert({k * x + i, bottom - k * y});
                }
            }
        for (const int phase : {0, 5}) {
            const TPointSet white = Trace(points, scale, phase, false, 500, bottom);
            const TPointSet black = Trace(points, scale, phase, true, 500, bottom);
            TPointSet both = white;
            both.insert(black.begin(), black.end());
            EXPECT_EQ(both, outline) << scale << " " << phase;
            // If the sizes add up to that of the union, the two passes have no point in common.
            EXPECT_EQ(white.size() + black.size(), outline.size()) << scale; // no point in both
        }
    }
}

TEST(MaskOutline, SixteenStepsOfThePhaseSwapTheDashes) {
    TQMask mask(0);
    Fill(mask, Ring);
    TEdgePoints points;
    points.Build(mask);
    // Adding 16 to the phase flips bit 4 of the sum for every point, so the white pass takes
    // exactly the points the black one had.
    EXPECT_EQ(Trace(points, 192, 16, false, 500, 200), Trace(points, 192, 0, true, 500, 200));
    EXPECT_NE(Trace(points, 192, 1, false, 500, 200), Trace(points, 192, 0, false, 500, 200));
}

TEST(MaskOutline, ReducedMasksDrawTheReducedEdgePixels) {
    TQMask mask(0);
    mask.SetSize(64, 64);
    mask.Allocate();
    mask.FillShape(8, 8, 55, 55, 65535, false);
    TEdgePoints points;
    points.Build(mask);
    // 25 %: four image pixels per screen pixel; the square's edge rows and columns 8 and 55.
    TPointSet expected;
    // The division merges neighbouring points: columns 8 to 11 all land on screen column 2, and
    // column 55 on 13. Row 55 ends up on screen row 50 - 13 = 37.
    for (int i = 8; i <= 55; ++i)
        for (const auto& [x, y] : {std::pair{i, 8}, std::pair{i, 55}, std::pair{8, i}, std::pair{55, i}})
            expected.insert({x / 4, 50 - y / 4});
    TPointSet both = Trace(points, 12, 0, false, 100, 50);
    const TPointSet black = Trace(points, 12, 0, true, 100, 50);
    both.insert(black.begin(), black.end());
    EXPECT_EQ(both, expected);
}

TEST(MaskOutline, PointsNextToAnOpenEntryContinueIt) {
    TEdgeTracer tracer;
    tracer.Pass = true; // points whose bit 4 of x + y is clear
    tracer.AddPoint(1, 1);
    // The same point again neither opens an entry nor gives the open one a direction.
    tracer.AddPoint(1, 1);
    EXPECT_EQ(tracer.Pending(), 1);
    // The second point settles the direction of the entry, here one column to the right.
    tracer.AddPoint(2, 1);
    ASSERT_EQ(tracer.Pending(), 1);
    EXPECT_EQ(tracer.Entry(0).DX, 1);
    EXPECT_EQ(tracer.Entry(0).DY, 0);
    tracer.AddPoint(3, 1);
    // (3, 2) touches (3, 1) but turns upwards. An entry keeps one direction, so this step needs a
    // second entry.
    tracer.AddPoint(3, 2);
    EXPECT_EQ(tracer.Pending(), 2);
    EXPECT_EQ(tracer.Entry(1).DY, 1);
    tracer.AddPoint(20, 0); // 20 has bit 4 set: the other pass
    EXPECT_EQ(tracer.Pending(), 2);
}

TEST(MaskOutline, TheTracerKeepsAtMost216PendingEntries) {
    TEdgeTracer tracer;
    tracer.Pass = true;
    // The column is at most 12 and the row a multiple of 32, so bit 4 of the sum stays clear. Rows
    // 32 apart keep any point from continuing an entry, and 300 points exceed the limit of 216.
    for (int i = 0; i < 300; ++i) tracer.AddPoint(3 * (i % 5), 32 * i); // far apart, all in this pass
    EXPECT_EQ(tracer.Pending(), TEdgeTracer::MaxEntries);
    EXPECT_TRUE(tracer.IsFull());
    tracer.Reset();
    EXPECT_FALSE(tracer.IsFull());
}

TEST(MaskOutline, SegmentsThatContinueEachOtherShareTheirPoint) {
    TRecordingSink sink;
    TPolyDrawer drawer(&sink);
    drawer.AddSegment(0, 0, 5, 0);
    drawer.AddSegment(5, 0, 5, 5);
    drawer.AddSegment(7, 7, 8, 7);
    // The first segment stores two points, the second adds its end, and the third needs a move-to
    // of its own: 2 + 1 + 2.
    ASSERT_EQ(drawer.Count(), 5);
    const uint8_t types[] = {PolyMoveTo, PolyLineTo, PolyLineTo, PolyMoveTo, PolyLineTo};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(drawer.Types()[i], types[i]) << i;
    EXPECT_EQ(drawer.Points()[2], (TPolyPoint{5, 5}));
    EXPECT_TRUE(sink.batches.empty());
    drawer.Flush();
    ASSERT_EQ(sink.batches.size(), 1u);
    EXPECT_EQ(sink.batches[0].size(), 5u);
    EXPECT_EQ(drawer.Count(), 0);
}

TEST(MaskOutline, TheBatchIsDrawnWhenItPassesItsLimit) {
    TRecordingSink sink;
    TPolyDrawer drawer(&sink);
    // Separate segments store two points each: the 511th brings the count to 1022.
    for (int i = 0; i < 510; ++i) drawer.AddSegment(i, 0, i, 1);
    EXPECT_EQ(drawer.Count(), 1020);
    EXPECT_TRUE(sink.batches.empty());
    drawer.AddSegment(600, 0, 600, 1);
    ASSERT_EQ(sink.batches.size(), 1u);
    EXPECT_EQ(sink.batches[0].size(), 1022u);
    EXPECT_EQ(drawer.Count(), 0);
    // A continued segment adds one point: 1021 stays, 1022 goes.
    TRecordingSink chained;
    TPolyDrawer chain(&chained);
    // The first segment stores 2 points and the other 1019 add one each, which makes 1021.
    for (int i = 0; i < 1020; ++i) chain.AddSegment(i, 0, i + 1, 0);
    EXPECT_EQ(chain.Count(), 1021);
    EXPECT_TRUE(chained.batches.empty());
    chain.AddSegment(1020, 0, 1021, 0);
    EXPECT_EQ(chained.batches.size(), 1u);
}
