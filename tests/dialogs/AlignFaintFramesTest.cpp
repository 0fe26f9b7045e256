// Every alignment method on faint frames of wide stars (noise 23, FWHM 10 to 12, shifts of 11 to 46
// pixels), the points clicked on the two brightest stars with a radius of 60: each frame is
// aligned to half a pixel at the frame's corners, or refused with the reason.
#include "dialogs/calibration/AlignRules.h"

#include "core/ImaColor.h"
#include "tests/engine/FaintClusterFrames.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
// The largest distance, over the four corners, between where the transform puts a reference
// position and where the shift truly puts it.
double CornerError(const TAlignRegistration& align, TFrameShift truth) {
    const double cx = kFaintFrameWidth / 2, cy = kFaintFrameHeight / 2;
    double worst = 0;
    for (const double x : {-cx, cx})
        for (const double y : {-cy, cy}) {
            const double mx = align.A * x + align.B * y + align.Dx, my = -align.B * x + align.A * y + align.Dy;
            worst = std::max(worst, std::hypot(mx - (x + truth.Dx), my - (y + truth.Dy)));
        }
    return worst;
}

class AlignFaintFrames : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P(AlignFaintFrames, EachFrameIsAlignedToHalfAPixelOrRefusedWithTheReason) {
    const int method = GetParam();
    const auto reference = FaintClusterFrame(1000);
    // The two brightest stars well inside every frame of the series.
    std::vector<TMoffatStar> stars;
    for (const TMoffatStar& s : reference->stars)
        if (s.X > 100 && s.X < kFaintFrameWidth - 100 && s.Y > 100 && s.Y < kFaintFrameHeight - 100) stars.push_back(s);
    std::sort(stars.begin(), stars.end(), [](const TMoffatStar& a, const TMoffatStar& b) { return a.Flux > b.Flux; });
    ASSERT_GE(stars.size(), 2u);
    int aligned = 0;
    for (int f = 1; f < 5; ++f) {
        SCOPED_TRACE(f);
        const auto frame = FaintClusterFrame(1000 + static_cast<uint32_t>(f), kFaintSeriesShifts[f]);
        TAlignRegistration align;
        align.Method = method;
        align.X1 = static_cast<int>(stars[0].X) + 2;
        align.Y1 = static_cast<int>(stars[0].Y) - 3;
        align.X2 = static_cast<int>(stars[1].X) - 1;
        align.Y2 = static_cast<int>(stars[1].Y) + 2;
        align.R1 = align.R2 = 60;
        const bool ok = align.MatchImages(frame->image, reference->image);
        const double error = CornerError(align, kFaintSeriesShifts[f]);
        std::printf("method %d, frame %d: %s, corner error %.2f %s\n", method, f, ok ? "aligned" : "refused", error,
                    align.FailureReason().c_str());
        if (ok) {
            ++aligned;
            EXPECT_LE(error, 0.5);
        } else {
            EXPECT_FALSE(align.FailureReason().empty());
        }
    }
    // The star patterns hold enough light to align most frames; a single star of these barely does.
    if (method <= 1) {
        EXPECT_GE(aligned, 3);
    }
}

// Star pattern with and without rotation, one star, two stars, correlation.
INSTANTIATE_TEST_SUITE_P(Methods, AlignFaintFrames, ::testing::Values(0, 1, 2, 3, 4));

// Two stars close together swing the frame's corners with their centres' errors: such a pair is
// refused with the reason, the same stars far apart align.
TEST(AlignTwoStars, APairTooCloseForTheCornersIsRefused) {
    for (const double apart : {30.0, 240.0}) {
        SCOPED_TRACE(apart);
        const auto pair = [apart](double dx, double dy, uint32_t seed) {
            auto field = std::make_unique<TStarField>(400, 300, 1000, 22, seed);
            for (const double x : {80.0, 80.0 + apart}) field->AddStar({x + dx, 150 + dy, 30000, 4, 4});
            field->Render();
            return field;
        };
        const auto reference = pair(0, 0, 5), moved = pair(6.3, -2.4, 6);
        TAlignRegistration align;
        align.Method = 3;
        align.X1 = 80;
        align.Y1 = 150;
        align.X2 = static_cast<int>(80 + apart);
        align.Y2 = 150;
        align.R1 = align.R2 = 12;
        const bool ok = align.MatchImages(moved->image, reference->image);
        if (apart < 100) {
            EXPECT_FALSE(ok);
            EXPECT_NE(align.FailureReason().find("too close together"), std::string::npos) << align.FailureReason();
        } else {
            ASSERT_TRUE(ok) << align.FailureReason();
            EXPECT_NEAR(align.Dx, 6.3, 0.2);
            EXPECT_NEAR(align.Dy, -2.4, 0.2);
        }
    }
}
