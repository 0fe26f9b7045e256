#include "engine/Form3dRender.h"

#include "core/ImaColor.h"
#include "core/ImaPalette.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace {


// A grey image of one value, displayed between low and high.
void Flat(TQImage& image, int width, int height, float value, float low, float high) {
    image.Allocate(width, height, false);
    image.Fill(value);
    image.SetVisu(0, low, high);
}

// The grey levels of a picture rendered through the grey palette (black left out).
std::set<int> Greys(const TBitmap& picture) {
    std::set<int> levels;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (const uint32_t p = picture.GetPixel(x, y); p != 0) levels.insert(static_cast<int>(p & 0xFF));
    return levels;
}

} // namespace

TEST(Render3d, OctantOfTheAngle) {
    const std::pair<double, int> cases[] = {{0, 0},   {44, 0},  {44.4, 0}, {44.6, 1}, {45, 1},  {89, 1},  {90, 2},
                                            {315, 7}, {359, 7}, {360, 0},  {400, 0},  {-10, 0}, {-50, 7}, {-100, 6}};
    for (const auto& [degrees, octant] : cases) EXPECT_EQ(DrawingOctant(degrees * kDegree), octant) << degrees;
}

TEST(Render3d, DrawingOrderOfEachOctant) {
    // The first two cells of a 3 x 3 grid and its last one.
    const struct {
        int octant;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {0, {{0, 2}, {1, 2}, {2, 0}}}, {1, {{0, 2}, {0, 1}, {2, 0}}}, {2, {{0, 0}, {0, 1}, {2, 2}}},
        {3, {{0, 0}, {1, 0}, {2, 2}}}, {4, {{2, 0}, {1, 0}, {0, 2}}}, {5, {{2, 0}, {2, 1}, {0, 2}}},
        {6, {{2, 2}, {2, 1}, {0, 0}}}, {7, {{2, 2}, {1, 2}, {0, 0}}},
    };
    for (const auto& c : cases) {
        const int steps[] = {0, 1, 8};
        for (int i = 0; i < 3; ++i) {
            int u, t;
            CellOfStep(c.octant, steps[i], 3, u, t);
            EXPECT_EQ(std::make_pair(u, t), c.cells[static_cast<size_t>(i)]) << c.octant << " " << steps[i];
        }
    }
}

TEST(Render3d, CellsLeavingTheImageAreMissing) {
    TQImage image;
    Flat(image, 8, 8, 50, 0, 100);
    TQPalette grey;
    TBitmap picture(100, 100, TPixelFormat::pf32bit);
    // Seen from angle 0 a flat cell at grid (a, b) covers the columns 50 + 10 a .. 60 + 10 a.
    Render3d(image, 0, 0, 0, grey, picture);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(picture.GetPixel(x, y), 0u) << x << " " << y;
    // Seven cells across from the corner pixel: columns 50 .. 120, cut at the picture's edge.
    int drawn = 0;
    for (int y = 0; y < 100; ++y) drawn += picture.GetPixel(75, y) != 0;
    EXPECT_GT(drawn, 0);
    // Centred in the image, both sides are drawn.
    Render3d(image, 0, 4, 4, grey, picture);
    int left = 0;
    for (int y = 0; y < 100; ++y) left += picture.GetPixel(25, y) != 0;
    EXPECT_GT(left, 0);
}

TEST(Render3d, DisplayRangeOfWidthZeroGivesTheLowestOrHighestHeight) {
    TQPalette grey;
    TBitmap picture(200, 400, TPixelFormat::pf32bit);
    TQImage image;
    // Heights 255: every filled pixel takes the top of the palette, its edges three quarters of it.
    Flat(image, 30, 30, 101, 100, 100);
    Render3d(image, 0.3, 15, 15, grey, picture);
    EXPECT_EQ(Greys(picture), (std::set<int>{191, 255}));
    // Height 0, at and below the range: the colours of the ground rows.
    for (const float value : {100.0f, 99.0f}) {
        Flat(image, 30, 30, value, 100, 100);
        Render3d(image, 0.3, 15, 15, grey, picture);
        const std::set<int> levels = Greys(picture);
        ASSERT_FALSE(levels.empty());
        EXPECT_LE(*levels.rbegin(), 30) << value;
    }
    // A range of some width puts the same value half-way up.
    Flat(image, 30, 30, 100, 50, 150);
    Render3d(image, 0.3, 15, 15, grey, picture);
    EXPECT_EQ(Greys(picture).count(255), 0u);
    EXPECT_GT(*Greys(picture).rbegin(), 100);
}

TEST(Render3d, OtherPicturesAreLeftAlone) {
    TQImage image;
    Flat(image, 8, 8, 50, 0, 100);
    TQPalette grey;
    TBitmap picture(16, 16, TPixelFormat::pf24bit);
    picture.Row(0)[0] = 7;
    Render3d(image, 0, 4, 4, grey, picture);
    EXPECT_EQ(picture.Row(0)[0], 7);
    TBitmap tall(4, 1025, TPixelFormat::pf32bit);
    tall.SetPixel(0, 0, 7);
    Render3d(image, 0, 4, 4, grey, tall);
    EXPECT_EQ(tall.GetPixel(0, 0), 7u);
}
