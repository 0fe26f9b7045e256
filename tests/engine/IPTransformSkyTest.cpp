// Every transform that moves the astrometric solution must leave each star on its sky position.
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "StarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {
constexpr double kSky = 100;
// About 1 arc second per pixel, slightly rotated and with unequal axes.
constexpr double kScale = 5e-6;

TStarField& Field() {
    static TStarField field(240, 200, kSky, 0, 5);
    static const bool ready = [] {
        AddStarGrid(field, 40, 2e5, 6e5, 11);
        field.Render();
        field.image.AstroValid = true;
        const double solution[8] = {1.2, 0.5, kScale, 3e-7, -6e-4, -2e-7, 1.02 * kScale, -5e-4};
        std::copy(std::begin(solution), std::end(solution), field.image.Solution);
        return true;
    }();
    (void)ready;
    return field;
}

// Sky distance in units of the source's pixel scale.
double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double d = std::cos(dec1 * kDegree);
    return std::hypot((ra1 - ra2) * d, dec1 - dec2) * kDegree / kScale;
}

// For every star whose image lands well inside the target: the centroid measured there, turned
// into a sky position through the target's solution, against the star's sky position in the source.
void ExpectStarsKeepTheirSkyPositions(const TQImage& target, double binning, double area, const char* what) {
    const TQImage& source = Field().image;
    ASSERT_TRUE(target.AstroValid) << what;
    int measured = 0;
    for (const TFieldStar& star : Field().stars) {
        double sx = 0, sy = 0, ra = 0, dec = 0, tx = 0, ty = 0;
        const int reach = 12;
        source.Plane1().CentroidInRect({int(star.X) - reach, int(star.Y) - reach, int(star.X) + reach, int(star.Y) + reach},
                                       sx, sy, kSky);
        source.PixelToSky(sx, sy, ra, dec);
        target.SkyToPixel(ra, dec, tx, ty);
        const int r = static_cast<int>(std::ceil(reach / binning));
        if (tx < r + 1 || ty < r + 1 || tx > target.GetWidth() - r - 2 || ty > target.GetHeight() - r - 2) continue;
        double cx = 0, cy = 0, ra2 = 0, dec2 = 0;
        target.Plane1().CentroidInRect({int(std::lround(tx)) - r, int(std::lround(ty)) - r, int(std::lround(tx)) + r,
                                        int(std::lround(ty)) + r},
                                       cx, cy, kSky * area);
        target.PixelToSky(cx, cy, ra2, dec2);
        EXPECT_LT(Separation(ra, dec, ra2, dec2), 0.1) << what << " star at " << star.X << "," << star.Y;
        ++measured;
    }
    EXPECT_GE(measured, 8) << what;
}

struct TransformCase {
    const char* Name;
    int Width, Height;
    double Binning; // source pixels per target pixel
    double Area;    // source pixels summed into a target pixel
    std::function<void(TQImage& target, const TQImage& source)> Run;
};
} // namespace

TEST(TransformSky, StarsKeepTheirSkyPositions) {
    const TransformCase cases[] = {
        {"RotateImageAbout", 240, 200, 1, 1,
         [](TQImage& t, const TQImage& s) { RotateImageAbout(t, s, true, 100.5, 90.25, 17); }},
        {"RotateImage larger target", 280, 260, 1, 1, [](TQImage& t, const TQImage& s) { RotateImage(t, s, true, -30); }},
        {"Rotate90 clockwise", 200, 240, 1, 1, [](TQImage& t, const TQImage& s) { Rotate90(t, s, false, true); }},
        {"Rotate90 counter-clockwise", 200, 240, 1, 1, [](TQImage& t, const TQImage& s) { Rotate90(t, s, true, true); }},
        {"ShiftFast", 240, 200, 1, 1,
         [](TQImage& t, const TQImage& s) {
             s.CopyTo(t);
             ShiftFast(t, false, true, 3.3f, -5.6f);
         }},
        {"ShiftFast integral", 240, 200, 1, 1,
         [](TQImage& t, const TQImage& s) {
             s.CopyTo(t);
             ShiftFast(t, true, true, 3.3f, -5.6f);
         }},
        {"RotoTranScale", 240, 200, 1, 1,
         [](TQImage& t, const TQImage& s) {
             const double k = 0.8, theta = 0.2;
             RotoTranScale(t, s, true, 30.5f, -12.25f, static_cast<float>(k * std::sin(theta)),
                           static_cast<float>(k * std::cos(theta)));
         }},
        {"ResizeImage", 360, 300, 1.0 / 1.5, 1, [](TQImage& t, const TQImage& s) { ResizeImage(t, s, rtBilinear); }},
        {"BinImage 2", 120, 100, 2, 4, [](TQImage& t, const TQImage& s) { BinImage(t, s, 2); }},
        {"BinImage 3", 80, 66, 3, 9, [](TQImage& t, const TQImage& s) { BinImage(t, s, 3); }},
    };
    for (const TransformCase& c : cases) {
        TQImage target;
        target.Allocate(c.Width, c.Height, false);
        target.SetOutsideValue(static_cast<float>(kSky));
        Field().image.SetOutsideValue(static_cast<float>(kSky));
        c.Run(target, Field().image);
        ExpectStarsKeepTheirSkyPositions(target, c.Binning, c.Area, c.Name);
    }
}

// A rotation by 30 degrees about the centre puts each star where the rotation carries it.
TEST(TransformSky, RotatedStarFieldHasEachCentroidWhereTheRotationPutsIt) {
    const TQImage& source = Field().image;
    TQImage target;
    target.Allocate(240, 200, false);
    RotateImage(target, source, false, 30);
    const double cx = 119.5, cy = 99.5, c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    int measured = 0;
    for (const TFieldStar& star : Field().stars) {
        double sx = 0, sy = 0;
        source.Plane1().CentroidInRect({int(star.X) - 12, int(star.Y) - 12, int(star.X) + 12, int(star.Y) + 12}, sx, sy, kSky);
        // The pixel routine reads the source at the inverse rotation, so the picture turns by +30 degrees.
        const double ex = cx + c * (sx - cx) - s * (sy - cy), ey = cy + s * (sx - cx) + c * (sy - cy);
        if (ex < 14 || ey < 14 || ex > 225 || ey > 185) continue;
        double mx = 0, my = 0;
        target.Plane1().CentroidInRect({int(ex) - 12, int(ey) - 12, int(ex) + 12, int(ey) + 12}, mx, my, kSky);
        EXPECT_NEAR(mx, ex, 0.1) << star.X << "," << star.Y;
        EXPECT_NEAR(my, ey, 0.1) << star.X << "," << star.Y;
        ++measured;
    }
    EXPECT_GE(measured, 10);
}
