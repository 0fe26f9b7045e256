// Aperture fluxes on made frames: against the source extraction library's sums over the same
// pixels on its background-subtracted frame, and against the light the made stars really put in
// each aperture, beside the library's background map and its annulus mean.
#include "tests/engine/RealisticSky.h"
#include "tests/engine/StarFluxCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {
void FieldStars(TRealisticSky& sky, bool nebula) {
    sky.AddSky(800, 0.1, -0.05);
    if (nebula) sky.AddNebula(500, 480, 300, 1500);
    for (int i = 0; i < 500; ++i)
        sky.AddStar({15 + 994 * sky.Uniform(), 15 + 994 * sky.Uniform(), 2000 * std::pow(300.0, sky.Uniform()),
                     3 + 2.5 * sky.Uniform()});
    sky.AddNoise(8, nebula ? 5 : 0);
    sky.Render();
}

struct TFluxCase {
    bool Nebula;
    int R1, R2, R3;
    friend void PrintTo(const TFluxCase& c, std::ostream* os) {
        *os << (c.Nebula ? "nebula" : "clean") << " R " << c.R1 << " " << c.R2 << " " << c.R3;
    }
};

class StarFlux : public ::testing::TestWithParam<TFluxCase> {};

TEST_P(StarFlux, MedianRatioAndScatterAgainstTheLibrary) {
    const TFluxCase c = GetParam();
    TRealisticSky sky(1024, 1024, c.Nebula ? 51 : 52);
    FieldStars(sky, c.Nebula);
    const TFluxComparison r = CompareWithTheLibrary(sky.image, 12, 20, c.R1, c.R2, c.R3);
    std::printf("%s, R %d %d %d: %d stars, median ratio %.4f, scatter %.4f, the library's annulus mean %.4f\n",
                c.Nebula ? "nebula" : "clean", c.R1, c.R2, c.R3, r.Count, r.Median, r.Scatter, r.AnnulusMedian);
    EXPECT_GE(r.Count, 40);
    EXPECT_NEAR(r.Median, 1, 0.01);
    EXPECT_LE(r.Scatter, 0.03);
}

// With a gap of one pixel the annulus holds the stars' wings (some 16 % of the light of these
// Moffat stars lies between 4.6 and 9.75 pixels), which lift its median or clipped mean by 3 % of
// the flux: the annulus sky must see through them, as it must through the nebula's rim.
INSTANTIATE_TEST_SUITE_P(Fields, StarFlux,
                         ::testing::Values(TFluxCase{false, 7, 1, 10}, TFluxCase{true, 7, 1, 10},
                                           TFluxCase{false, 11, 3, 12}, TFluxCase{true, 11, 3, 12}));

// Made frames like the real ones whose fluxes differ most from the library's map.
enum class TField { Clean, Confused, Knots, WideStars };

void MakeField(TRealisticSky& sky, TField field) {
    sky.AddSky(800, 0.1, -0.05);
    switch (field) {
    case TField::Clean:
        for (int i = 0; i < 500; ++i)
            sky.AddStar({15 + 994 * sky.Uniform(), 15 + 994 * sky.Uniform(), 2000 * std::pow(300.0, sky.Uniform()),
                         3 + 2.5 * sky.Uniform()});
        break;
    case TField::Confused: // stars down to far below the noise, one per 35 pixels, 1.5-2 px wide
        for (int i = 0; i < 30000; ++i)
            sky.AddStar({5 + 1014 * sky.Uniform(), 5 + 1014 * sky.Uniform(),
                         std::min(3e5, 40 * std::pow(sky.Uniform() + 1e-9, -1 / 0.7)), 1.5 + 0.5 * sky.Uniform()});
        break;
    case TField::Knots: // nebulosity in knots of 4-12 px, the annulus' own scale
        for (int i = 0; i < 3000; ++i)
            sky.AddKnot(1024 * sky.Uniform(), 1024 * sky.Uniform(), 4 + 8 * sky.Uniform(), 100 + 400 * sky.Uniform());
        for (int i = 0; i < 500; ++i)
            sky.AddStar({15 + 994 * sky.Uniform(), 15 + 994 * sky.Uniform(), 2000 * std::pow(300.0, sky.Uniform()),
                         3 + 2.5 * sky.Uniform()});
        break;
    case TField::WideStars: // 8-11 px wide, as on an old plate
        for (int i = 0; i < 300; ++i)
            sky.AddStar({20 + 984 * sky.Uniform(), 20 + 984 * sky.Uniform(), 20000 * std::pow(100.0, sky.Uniform()),
                         8 + 3 * sky.Uniform()});
        break;
    }
    sky.AddNoise(8);
    sky.Render();
}

// The star's own light in its aperture: the brightest made star within 1.5 px of the centroid.
double OwnLight(const TRealisticSky& sky, const TStarItem& star, const TStarAperture& ap) {
    const TMoffatStar* own = nullptr;
    for (const TMoffatStar& s : sky.stars)
        if (std::hypot(s.X - star.Xc, s.Y - star.Yc) <= 1.5 && (own == nullptr || s.Flux > own->Flux)) own = &s;
    if (own == nullptr) return 0;
    double light = 0;
    const int reach = static_cast<int>(ap.Radius) + 1;
    for (int y = star.Y - reach; y <= star.Y + reach + 1; ++y)
        for (int x = star.X - reach; x <= star.X + reach + 1; ++x)
            if (std::pow(x - ap.Cx, 2) + std::pow(y - ap.Cy, 2) <= ap.Radius * ap.Radius) light += TRealisticSky::StarLight(*own, x, y);
    return light;
}

struct TTruthCase {
    TField Field;
    int R1;
    friend void PrintTo(const TTruthCase& c, std::ostream* os) {
        static const char* const kNames[] = {"clean", "confused", "knots", "wide stars"};
        *os << kNames[static_cast<int>(c.Field)] << " R1 " << c.R1;
    }
};

class StarFluxTruth : public ::testing::TestWithParam<TTruthCase> {};

// Ours is nearer the star's light than the library's annulus mean everywhere; within 1.5 % of it
// where the sky is flat under the stars; where the sky changes on the annulus' scale nearer than
// the library's map and within the map's own change with its mesh.
// Where the stars are wider than the gap only a map of the whole frame finds their sky: the
// real-frame test leaves such frames unjudged by that measured property.
TEST_P(StarFluxTruth, NearerTheStarsLightThanTheLibrarysAnnulusMean) {
    const TTruthCase c = GetParam();
    // Each field is made once for both apertures.
    static std::map<TField, std::unique_ptr<TRealisticSky>> made;
    std::unique_ptr<TRealisticSky>& field = made[c.Field];
    if (!field) {
        field = std::make_unique<TRealisticSky>(1024, 1024, 7);
        MakeField(*field, c.Field);
    }
    const TRealisticSky& sky = *field;
    const TFluxComparison r = CompareWithTheLibrary(
        sky.image, kNotGiven, 12, c.R1, 1, 10, [&sky](const TStarItem& s, const TStarAperture& ap) { return OwnLight(sky, s, ap); });
    std::printf("%d stars, FWHM %.1f: ours %.4f, the library's map %.4f, its annulus mean %.4f of the truth; its change "
                "with the mesh %.4f\n",
                r.Count, r.MedianFwhm, r.Median, r.MapMedian, r.AnnulusMedian, r.MeshShift);
    ASSERT_GE(r.Count, 100);
    EXPECT_LT(std::fabs(r.Median - 1), std::fabs(r.AnnulusMedian - 1));
    switch (c.Field) {
    case TField::Clean:
    case TField::Confused:
        EXPECT_NEAR(r.Median, 1, 0.015);
        break;
    case TField::Knots:
        EXPECT_GT(r.MeshShift, 0.01);
        EXPECT_NEAR(r.Median, 1, r.MeshShift);
        EXPECT_LT(std::fabs(r.Median - 1), std::fabs(r.MapMedian - 1));
        break;
    case TField::WideStars:
        EXPECT_TRUE(r.AnnulusInsideTheStars());
        EXPECT_NEAR(r.MapMedian, 1, 0.01);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, StarFluxTruth,
                         ::testing::Values(TTruthCase{TField::Clean, 5}, TTruthCase{TField::Clean, 7},
                                           TTruthCase{TField::Confused, 5}, TTruthCase{TField::Confused, 7},
                                           TTruthCase{TField::Knots, 5}, TTruthCase{TField::Knots, 7},
                                           TTruthCase{TField::WideStars, 5}, TTruthCase{TField::WideStars, 7}));
} // namespace
