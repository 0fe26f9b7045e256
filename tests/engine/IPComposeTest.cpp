#include "engine/IPCompose.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void FillPlane(TBWImage& plane, int width, int height, float value) {
    plane.SetSize(width, height);
    plane.Fill(value);
}

// The rows of a plane from the top down, as they would be drawn.
std::vector<std::vector<float>> Rows(const TBWImage& plane) {
    std::vector<std::vector<float>> rows;
    for (int y = plane.Height() - 1; y >= 0; --y) {
        rows.emplace_back();
        for (int x = 0; x < plane.Width(); ++x)
            rows.back().push_back(plane.GetPixel(x, y));
    }
    return rows;
}

} // namespace

// A 3 x 2 source (value 10 * (row + 1) + column + 1) pasted into a 5 x 3 plane of zeros.
TEST(PasteImageBW, OnlyPixelsInsideTheRectangleAndThePlaneAreWritten) {
    struct Case {
        int dx, dy, left, bottom, right, top;
        std::vector<std::vector<float>> expected;
    };
    const Case cases[] = {
        // Fully inside.
        {1, 1, 0, 0, 4, 2, {{0, 21, 22, 23, 0}, {0, 11, 12, 13, 0}, {0, 0, 0, 0, 0}}},
        // Column 5 lies beyond the plane, row -1 below it.
        {3, -1, 0, 0, 9, 9, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 21, 22}}},
        // The rectangle cuts off the source's right column and its top row.
        {1, 1, 0, 0, 2, 1, {{0, 0, 0, 0, 0}, {0, 11, 12, 0, 0}, {0, 0, 0, 0, 0}}},
        // Entirely outside the rectangle.
        {0, 0, 3, 2, 4, 2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    };
    TBWImage source;
    source.SetSize(3, 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            source.SetPixel(i, j, static_cast<float>(10 * (j + 1) + i + 1));
    for (const Case& c : cases) {
        TBWImage target, backup;
        FillPlane(target, 5, 3, 0);
        FillPlane(backup, 5, 3, 0);
        PasteImageBW(target, backup, source, c.dx, c.dy, c.left, c.bottom, c.right, c.top);
        EXPECT_EQ(Rows(target), c.expected) << c.dx << "," << c.dy << " " << c.right << "," << c.top;
    }
}

// Pixels of the source's selection mix with the target by their opacity.
TEST(PasteImageBW, AMaskedSourceMixesByItsOpacity) {
    TBWImage source;
    source.SetSize(3, 1);
    source.SetPixel(0, 0, 100);
    source.SetPixel(1, 0, 200);
    source.SetPixel(2, 0, 300);
    TQMask mask;
    mask.SetSize(3, 1);
    mask.Allocate();
    mask.SetValue(0, 0, 65535);
    mask.SetValue(1, 0, 16384);
    source.SetMask(&mask);
    TBWImage target, backup;
    FillPlane(target, 3, 1, 40);
    FillPlane(backup, 3, 1, 40);
    PasteImageBW(target, backup, source, 0, 0, 0, 0, 2, 0);
    EXPECT_FLOAT_EQ(target.GetPixel(0, 0), 100);
    EXPECT_NEAR(target.GetPixel(1, 0), 0.25 * 200 + 0.75 * 40, 0.01);
    EXPECT_FLOAT_EQ(target.GetPixel(2, 0), 40); // unselected in the source
}

// The target's own selection limits the result: unselected pixels take the backup's value.
TEST(PasteImageBW, TheTargetsSelectionKeepsTheBackupOutsideIt) {
    TBWImage source;
    FillPlane(source, 3, 2, 9);
    TBWImage target, backup;
    FillPlane(target, 3, 2, 7);
    FillPlane(backup, 3, 2, 1);
    TQMask mask;
    mask.SetSize(3, 2);
    mask.Allocate();
    mask.SetValue(1, 0, 65535);
    target.SetMask(&mask);
    PasteImageBW(target, backup, source, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(Rows(target), (std::vector<std::vector<float>>{{1, 1, 1}, {1, 9, 1}}));
}

TEST(PasteImage, AMonochromeSourceFillsEveryPlaneOfAColourTarget) {
    TQImage source, target, backup;
    source.Allocate(2, 2, false);
    source.Fill(5);
    target.Allocate(4, 4, true);
    target.Fill(0);
    target.CopyTo(backup);
    PasteImage(target, backup, source, 1, 1, 0, 0, 3, 3);
    for (int plane = 1; plane <= 3; ++plane) {
        EXPECT_EQ(target.Plane(plane)->GetPixel(1, 1), 5) << plane;
        EXPECT_EQ(target.Plane(plane)->GetPixel(2, 2), 5) << plane;
        EXPECT_EQ(target.Plane(plane)->GetPixel(0, 0), 0) << plane;
        EXPECT_EQ(target.Plane(plane)->GetPixel(3, 3), 0) << plane;
    }
}

TEST(PasteImage, AColourSourceGivesEachPlaneItsOwn) {
    TQImage source, target, backup;
    source.Allocate(1, 1, true);
    for (int plane = 1; plane <= 3; ++plane)
        source.Plane(plane)->SetPixel(0, 0, static_cast<float>(plane * 10));
    target.Allocate(2, 2, true);
    target.Fill(0);
    target.CopyTo(backup);
    PasteImage(target, backup, source, 1, 0, 0, 0, 1, 1);
    for (int plane = 1; plane <= 3; ++plane)
        EXPECT_EQ(target.Plane(plane)->GetPixel(1, 0), plane * 10.0f);
}

// Inside the footprint the modes combine source and backup, then the opacity mixes with the backup;
// everything else takes the backup. The source (3 x 2 of 100) sits at (1, 1), partly beyond the top.
TEST(PasteIntoBW, ModesAndOpacityInsideTheFootprint) {
    struct Case {
        int mode;
        float opacity, inside;
    };
    const Case cases[] = {{0, 1, 100}, {0, 0.5f, 60}, {1, 1, 120}, {2, 1, -80}, {1, 0.25f, 0.25f * 120 + 15}};
    TBWImage source, backup;
    FillPlane(source, 3, 2, 100);
    FillPlane(backup, 5, 2, 20);
    for (const Case& c : cases) {
        TBWImage target;
        FillPlane(target, 5, 2, -7); // stale preview content
        PasteIntoBW(target, backup, source, c.mode, c.opacity, 1, 1);
        EXPECT_EQ(Rows(target), (std::vector<std::vector<float>>{{20, c.inside, c.inside, c.inside, 20},
                                                                  {20, 20, 20, 20, 20}}))
            << c.mode << " " << c.opacity;
    }
}

TEST(PasteInto, UsesTheSourceSelection) {
    TQImage source, target, backup;
    source.Allocate(2, 1, false);
    source.Fill(100);
    source.GetMask().SetSize(2, 1);
    source.GetMask().Allocate();
    source.GetMask().SetValue(0, 0, 65535);
    source.GetMask().UpdateBounds();
    target.Allocate(3, 1, true);
    target.Fill(10);
    target.CopyTo(backup);
    PasteInto(target, backup, source, 0, 1, 1, 0);
    for (int plane = 1; plane <= 3; ++plane)
        EXPECT_EQ(Rows(*target.Plane(plane)), (std::vector<std::vector<float>>{{10, 100, 10}})) << plane;
}

TEST(FindBrightestPixel, FirstMaximumInRowOrderOrNothing) {
    TQImage image;
    image.Allocate(4, 3, false);
    image.Fill(1);
    image.Plane1().SetPixel(2, 1, 9);
    image.Plane1().SetPixel(1, 2, 9);
    int x = -5, y = -5;
    EXPECT_TRUE(FindBrightestPixel(image, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    image.Fill(-2e35f);
    x = y = -5;
    EXPECT_FALSE(FindBrightestPixel(image, x, y));
    EXPECT_FALSE(FindBrightestPixelBW(image.Plane1(), x, y));
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, -5);
    // Colour images by luminance: green weighs most.
    TQImage colour;
    colour.Allocate(2, 1, true);
    colour.Fill(0);
    colour.Plane1().SetPixel(0, 0, 10);
    colour.RedPlane().SetPixel(1, 0, 15);
    EXPECT_TRUE(FindBrightestPixel(colour, x, y));
    EXPECT_EQ(x, 0);
}

TEST(ReadRowMirrored, MirrorsRowsAndColumns) {
    TBWImage plane;
    plane.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) plane.SetPixel(x, y, static_cast<float>(10 * y + x));
    struct Case {
        int x0, row, n;
        std::vector<float> expected;
    };
    const Case cases[] = {{0, 1, 4, {10, 11, 12, 13}},
                          {-2, 0, 8, {2, 1, 0, 1, 2, 3, 2, 1}},
                          {1, -1, 2, {11, 12}},
                          {0, 3, 3, {10, 11, 12}},
                          {2, 4, 2, {2, 3}}};
    for (const Case& c : cases) {
        std::vector<float> out(c.n);
        ReadRowMirrored(plane, c.x0, c.row, out.data(), c.n);
        EXPECT_EQ(out, c.expected) << c.x0 << "," << c.row;
    }
}

// The same call gives the same answer, and on Gaussian noise of sigma s it estimates the median
// absolute difference of two such pixels, 0.954 s.
TEST(NoiseFromPixelPairs, RepeatableAndScaledToTheNoise) {
    TBWImage plane;
    plane.SetSize(80, 80);
    uint32_t seed = 99;
    for (int64_t i = 0; i < plane.Count(); ++i) {
        float sum = 0;
        for (int k = 0; k < 12; ++k) sum += static_cast<float>(LcgRandom(100000, seed)) / 100000;
        plane.Data()[i] = 500 + (sum - 6) * 20;
    }
    const float first = NoiseFromPixelPairs(plane, 40, 40, 6, 3);
    EXPECT_EQ(NoiseFromPixelPairs(plane, 40, 40, 6, 3), first);
    EXPECT_NEAR(first, 0.954f * 20, 0.954f * 20 * 0.25f);
    // Near the corner the ring is read mirrored; a zero ring takes the pixel's own neighbours.
    EXPECT_GT(NoiseFromPixelPairs(plane, 0, 0, 5, 2), 0);
    EXPECT_GT(NoiseFromPixelPairs(plane, 10, 10, 0, 0), 0);
}
