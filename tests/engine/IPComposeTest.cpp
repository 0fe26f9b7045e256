#include "engine/IPCompose.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"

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
