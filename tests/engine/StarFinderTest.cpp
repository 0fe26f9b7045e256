#include "engine/StarFinder.h"

#include "core/ImaColor.h"
#include "engine/StarDetect.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(StarFinder, CellCountsFollowTheSixtyPixelStep) {
    struct Case {
        int size, cells;
    } cases[] = {{1000, 17}, {972, 16}, {973, 17}, {72, 1}, {120, 2}, {132, 2}, {133, 3}};
    for (const Case& c : cases) {
        TQImage image;
        image.Allocate(c.size, 70, false);
        int across = 0, down = 0;
        TStarFinder::GetCellCount(image, across, down);
        EXPECT_EQ(across, c.cells) << c.size;
        EXPECT_EQ(down, 1);
    }
}

TEST(StarFinder, CellsAtTheRightAndTopEdgesAreMovedBackInside) {
    TQImage image;
    image.Allocate(200, 150, false);
    image.Plane1().Fill(0);
    TStarFinder finder;
    ASSERT_TRUE(finder.LoadCell(image, 1, 0));
    EXPECT_EQ(finder.CellX0(), 60);
    EXPECT_FALSE(finder.CellClipped());
    ASSERT_TRUE(finder.LoadCell(image, 2, 2));
    EXPECT_EQ(finder.CellX0(), 120);
    EXPECT_TRUE(finder.CellClipped()); // at the top only
    ASSERT_TRUE(finder.LoadCell(image, 3, 1));
    EXPECT_EQ(finder.CellX0(), 128);
    EXPECT_EQ(finder.CellY0(), 60);
    EXPECT_TRUE(finder.CellClipped());

    // A cell whose last column or row would be the first one past the image.
    struct Case {
        int width, height, x0, y0;
        bool clipped;
    } edges[] = {{131, 200, 59, 60, true}, {132, 200, 60, 60, false}, {200, 131, 60, 59, true}, {200, 132, 60, 60, false}};
    for (const Case& c : edges) {
        TQImage edge;
        edge.Allocate(c.width, c.height, false);
        edge.Plane1().Fill(0);
        ASSERT_TRUE(finder.LoadCell(edge, 1, 1));
        EXPECT_EQ(finder.CellX0(), c.x0) << c.width << " x " << c.height;
        EXPECT_EQ(finder.CellY0(), c.y0) << c.width << " x " << c.height;
        EXPECT_EQ(finder.CellClipped(), c.clipped) << c.width << " x " << c.height;
    }

    TQImage small;
    small.Allocate(71, 500, false);
    EXPECT_FALSE(finder.LoadCell(small, 0, 0));
    small.Plane1().Fill(0);
    small.SetPixel(30, 30, 5000);
    finder.Detect(small, 10, 4);
    EXPECT_EQ(finder.Count(), 0);
}

TEST(StarFinder, DetectionLevelFactors) {
    struct Case {
        double sn;
        int k;
    } cases[] = {{3, 3}, {4, 3}, {4.5, 4}, {5, 4}, {6, 4}, {6.5, 6}, {8, 6}, {9, 8},
                 {12, 11}, {15, 11}, {18, 15}, {20, 15}, {20.5, 20}};
    for (const Case& c : cases) EXPECT_EQ(DetectionLevelFactor(c.sn), c.k) << c.sn;
}

// Peaks closer than 4 pixels in both axes keep only the brighter one.
TEST(StarFinder, ClosePeaksKeepTheBrighter) {
    struct Case {
        int dx, dy;
    } cases[] = {{3, 3}, {4, 0}, {0, 4}, {4, 3}};
    for (const Case& c : cases) {
        TStarField field(200, 200, 1000, 0, 1);
        field.AddStar({100, 100, 40000, 2, 2});
        field.AddStar({100.0 + c.dx, 100.0 + c.dy, 20000, 2, 2});
        TStarFinder finder;
        finder.Detect(field.Render(), 10, 4);
        const int expected = c.dx >= 4 || c.dy >= 4 ? 2 : 1;
        ASSERT_EQ(finder.Count(), expected) << c.dx << "," << c.dy;
        EXPECT_EQ(finder.Peak(0).X, 100);
        EXPECT_EQ(finder.Peak(0).Y, 100);
        if (expected == 2) {
            EXPECT_EQ(finder.Peak(1).X, 100 + c.dx);
            EXPECT_GT(finder.Peak(0).Flux, finder.Peak(1).Flux);
        }
    }
}

// A star in the outer 9 pixels of a cell is found by the overlapping neighbour cell; stars in
// the two outermost columns of the image are not found.
TEST(StarFinder, OverlappingCellsFindStarsAtTheirEdges) {
    for (int x : {63, 65, 70, 1}) {
        TStarField field(300, 100, 500, 0, 1);
        field.AddStar({double(x), 40, 30000, 3, 3});
        TStarFinder finder;
        finder.Detect(field.Render(), 10, 4);
        if (x == 1) {
            EXPECT_EQ(finder.Count(), 0);
            continue;
        }
        ASSERT_EQ(finder.Count(), 1) << x;
        EXPECT_EQ(finder.Peak(0).X, x);
        EXPECT_EQ(finder.Peak(0).Y, 40);
    }
}

// A bright pixel in a cell's first corner is refused as a peak like any other; the stars of the
// cell are still found.
TEST(StarFinder, ABrightCornerPixelDoesNotEndItsCell) {
    TStarField field(72, 72, 500, 0, 1);
    field.AddStar({30, 40, 30000, 3, 3});
    TQImage& image = field.Render();
    image.SetPixel(0, 0, 60000);
    TStarFinder finder;
    finder.Detect(image, 10, 4);
    ASSERT_EQ(finder.Count(), 1);
    EXPECT_EQ(finder.Peak(0).X, 30);
    EXPECT_EQ(finder.Peak(0).Y, 40);
}

// Every detection on a noisy field stands above k * noise + sky of a cell that holds it.
TEST(StarFinder, NoDetectionBelowTheCellLevel) {
    TStarField field(400, 400, 1000, 10, 3);
    AddStarGrid(field, 50, 300, 20000, 4);
    const TQImage& image = field.Render();
    const int k = DetectionLevelFactor(5);
    TStarFinder finder;
    finder.Detect(image, 200, k);
    ASSERT_GT(finder.Count(), 50);
    int across = 0, down = 0;
    TStarFinder::GetCellCount(image, across, down);
    TStarFinder cells;
    for (int i = 0; i < finder.Count(); ++i) {
        const TStarPeak& p = finder.Peak(i);
        bool above = false;
        for (int row = 0; row < down && !above; ++row)
            for (int column = 0; column < across && !above; ++column) {
                ASSERT_TRUE(cells.LoadCell(image, column, row));
                if (p.X < cells.CellX0() || p.X >= cells.CellX0() + 72 || p.Y < cells.CellY0() ||
                    p.Y >= cells.CellY0() + 72)
                    continue;
                int32_t sky = 0, noise = 0;
                cells.CellBackground(sky, noise);
                above = image.GetLuminance(p.X, p.Y) > k * noise + sky;
            }
        EXPECT_TRUE(above) << p.X << "," << p.Y;
    }
}

TEST(StarFinder, FlatCellHasNoiseOne) {
    TQImage image;
    image.Allocate(100, 100, false);
    image.Plane1().Fill(1234.4f);
    TStarFinder finder;
    ASSERT_TRUE(finder.LoadCell(image, 0, 0));
    int32_t sky = 0, noise = 0;
    finder.CellBackground(sky, noise);
    EXPECT_EQ(sky, 1234);
    EXPECT_EQ(noise, 1);
}

// Every 31st value of a cell counting up from an offset: the samples are offset + 31 i, i = 0..167,
// so the sky is sample 84 and the noise half of samples 112 - 56, plus 1.
TEST(StarFinder, CellBackgroundRanksOfNegativeAndPositiveValues) {
    for (float offset : {0.0f, -3000.0f, -1e6f}) {
        TQImage image;
        image.Allocate(72, 72, false);
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 72; ++x) image.SetPixel(x, y, 72.0f * y + x + offset);
        TStarFinder finder;
        ASSERT_TRUE(finder.LoadCell(image, 0, 0));
        int32_t sky = 0, noise = 0;
        finder.CellBackground(sky, noise);
        EXPECT_EQ(sky, 31 * 84 + offset) << offset;
        EXPECT_EQ(noise, 31 * 56 / 2 + 1) << offset;
    }
}

TEST(StarFinder, ExtremeValuesDoNotOverflow) {
    TStarField field(150, 150, 0, 0, 1);
    TQImage& image = field.Render();
    for (int i = 0; i < 150 * 150; i += 7) image.Plane1().Data()[i] = (i % 2) ? 3e38f : -3e38f;
    image.Plane1().Data()[75 * 150 + 75] = std::nanf("");
    TStarFinder finder;
    finder.Detect(image, 100, 20);
    for (int i = 0; i < finder.Count(); ++i) EXPECT_GT(finder.Peak(i).Flux, 0);
}
