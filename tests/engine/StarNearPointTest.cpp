// The star near a clicked point on faint frames of wide stars: found past hot pixels, centred to
// within the error it reports, and none in a square of noise alone.
#include "engine/StarNearPoint.h"

#include "tests/engine/FaintClusterFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(StarNearPoint, AFaintWideStarIsCentredWithinTheErrorItReports) {
    auto frame = FaintClusterFrame(7);
    // Bright stars with no neighbour that blends with them and none brighter in the square.
    std::vector<TMoffatStar> stars;
    for (const TMoffatStar& s : frame->stars) {
        const bool alone = std::none_of(frame->stars.begin(), frame->stars.end(), [&](const TMoffatStar& t) {
            const double d = std::hypot(t.X - s.X, t.Y - s.Y);
            return d > 0 && (d < 30 || (d < 90 && t.Flux > s.Flux));
        });
        if (alone && s.X > 80 && s.X < kFaintFrameWidth - 80 && s.Y > 80 && s.Y < kFaintFrameHeight - 80) stars.push_back(s);
    }
    std::sort(stars.begin(), stars.end(), [](const TMoffatStar& a, const TMoffatStar& b) { return a.Flux > b.Flux; });
    stars.resize(std::min<std::size_t>(stars.size(), 8));
    // A hot pixel far brighter than any star beside each of them.
    for (const TMoffatStar& s : stars) frame->image.SetPixel(static_cast<int>(s.X) + 9, static_cast<int>(s.Y) - 7, 3000);
    int within = 0;
    for (const TMoffatStar& s : stars) {
        SCOPED_TRACE(s.X);
        TStarFix fix;
        ASSERT_TRUE(LocateStarNear(frame->image, static_cast<int>(s.X) + 5, static_cast<int>(s.Y) - 4, 60, fix));
        EXPECT_NEAR(fix.Fwhm, s.Fwhm, 3);
        EXPECT_LT(fix.ErrorX, 1);
        EXPECT_LT(fix.ErrorY, 1);
        EXPECT_NEAR(fix.X, s.X, 4 * fix.ErrorX);
        EXPECT_NEAR(fix.Y, s.Y, 4 * fix.ErrorY);
        within += std::fabs(fix.X - s.X) <= 2 * fix.ErrorX && std::fabs(fix.Y - s.Y) <= 2 * fix.ErrorY;
    }
    // The reported error is the standard error: about nine in ten of both axes lie within twice it.
    EXPECT_GE(within, 5);
}

TEST(StarNearPoint, NoiseAloneHoldsNoStar) {
    TRealisticSky sky(300, 300, 8);
    sky.AddSky(400, 0.03, 0.02);
    sky.AddNoise(23);
    sky.Render();
    sky.image.SetPixel(150, 150, 3000);
    for (const int r : {8, 30, 60, 120}) {
        SCOPED_TRACE(r);
        TStarFix fix;
        EXPECT_FALSE(LocateStarNear(sky.image, 150, 150, r, fix));
    }
}
