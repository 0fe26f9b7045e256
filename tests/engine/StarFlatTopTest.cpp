#include "core/ImaColor.h"
#include "engine/StarBatch.h"
#include "engine/StarList.h"
#include "engine/StarShape.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
constexpr double kCeiling = 65535;

// Stars of a 16-bit camera, the brighter ones clipped into flat tops of growing size.
const TFieldStar kStars[] = {
    {100.3, 100.7, 4e5, 2.5, 2.5},  {300.8, 110.2, 2e6, 2.5, 2.5}, {500.5, 95.5, 8e6, 2.5, 2.5},
    {120.1, 300.9, 3e7, 2.5, 2.5},  {320.6, 290.4, 1.5e7, 3.0, 3.0}, {510.2, 305.3, 6e5, 2.5, 2.5},
    {100.45, 480.05, 5e6, 3.5, 3.5}, {300.95, 500.2, 4e4, 2.5, 2.5},
};

std::unique_ptr<TStarField> SaturatedField() {
    auto field = std::make_unique<TStarField>(640, 600, 1000, 10, 3);
    for (const TFieldStar& s : kStars) field->AddStar(s);
    field->Render(kCeiling);
    return field;
}
} // namespace

TEST(FlatTop, FoundOnSaturatedStarsOnly) {
    auto field = SaturatedField();
    const TQImage& image = field->image;
    for (const TFieldStar& s : kStars) {
        const auto x = static_cast<int32_t>(std::lround(s.X)), y = static_cast<int32_t>(std::lround(s.Y));
        // Clipped on more than one pixel.
        const bool saturated = image.GetLuminance(x, y) >= kCeiling &&
                               (image.GetLuminance(x + 1, y) >= kCeiling || image.GetLuminance(x - 1, y) >= kCeiling ||
                                image.GetLuminance(x, y + 1) >= kCeiling || image.GetLuminance(x, y - 1) >= kCeiling);
        double cx = 0, cy = 0;
        int count = 0;
        EXPECT_EQ(FindFlatTop(image, x, y, cx, cy, count), saturated) << s.X << " " << s.Y;
        if (!saturated) continue;
        EXPECT_GE(count, 2);
        EXPECT_NEAR(cx, s.X, 0.5) << s.X;
        EXPECT_NEAR(cy, s.Y, 0.5) << s.Y;
    }
    // A pixel beside the top, a pixel off the image and a flat image hold no top.
    double cx = 0, cy = 0;
    int count = 0;
    EXPECT_FALSE(FindFlatTop(image, 504, 95, cx, cy, count));
    EXPECT_FALSE(FindFlatTop(image, -1, 95, cx, cy, count));
    TQImage flat;
    flat.Allocate(200, 200, false);
    flat.Fill(1000);
    EXPECT_FALSE(FindFlatTop(flat, 100, 100, cx, cy, count));
}

TEST(FlatTop, MeasuredStarsAreCentredOnTheirWholeTop) {
    auto field = SaturatedField();
    const std::unique_ptr<TStarList> stars = FindAndMeasureStars(field->image, 20);
    ASSERT_EQ(stars->Count(), static_cast<int>(std::size(kStars)));
    for (const TFieldStar& s : kStars) {
        int nearest = 0;
        for (int i = 1; i < stars->Count(); ++i)
            if (std::hypot((*stars)[i].Xc - s.X, (*stars)[i].Yc - s.Y) <
                std::hypot((*stars)[nearest].Xc - s.X, (*stars)[nearest].Yc - s.Y))
                nearest = i;
        EXPECT_NEAR((*stars)[nearest].Xc, s.X, 0.1) << s.X << " " << s.Y;
        EXPECT_NEAR((*stars)[nearest].Yc, s.Y, 0.1) << s.X << " " << s.Y;
    }
}

// A plateau of equal pixels that a brighter pixel borders is the shoulder of a star, not its top.
TEST(FlatTop, APlateauBesideABrighterPixelIsNoTop) {
    TQImage image;
    image.Allocate(40, 40, false);
    image.Fill(1000);
    for (int x = 18; x <= 21; ++x) image.SetPixel(x, 20, 5000);
    image.SetPixel(22, 20, 6000);
    double cx = 0, cy = 0;
    int count = 0;
    EXPECT_FALSE(FindFlatTop(image, 19, 20, cx, cy, count));
    image.SetPixel(22, 20, 1000);
    ASSERT_TRUE(FindFlatTop(image, 19, 20, cx, cy, count));
    EXPECT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(cx, 19.5);
}
