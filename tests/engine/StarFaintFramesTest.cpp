// Star search on frames where the stars barely rise above the noise, and on the real frames of the
// workplace: a star the search lists with S/N 10 or more is a real star (19 in 20 at least),
// against the injected stars or against the source extraction library; faint wide stars are
// found about as the frame smoothed by their width shows them.
#include "core/ImaReaders.h"
#include "core/uVelmorix.h"
#include "engine/StarBatch.h"
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/FaintClusterFrames.h"
#include "tests/engine/FindStarsCommand.h"
#include "tests/engine/SepReference.h"
#include "tests/engine/WorkplaceFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
struct TTruePoint {
    double X, Y;
};

template <class Points> bool AnyTrueWithin(const Points& points, double x, double y, double radius) {
    return std::any_of(points.begin(), points.end(), [&](const auto& p) { return std::hypot(p.X - x, p.Y - y) <= radius; });
}

struct TListScore {
    int Listed = 0, Real = 0, Significant = 0, FalseSignificant = 0;
};

// A listed star is real when a true one lies within the radius of its centroid or its pixel.
template <class Points> TListScore ScoreListed(const TStarList& list, const Points& truth, double radius) {
    TListScore score;
    for (int i = 0; i < list.Count(); ++i) {
        const bool real = AnyTrueWithin(truth, list[i].Xc, list[i].Yc, radius) || AnyTrueWithin(truth, list[i].X, list[i].Y, radius);
        ++score.Listed;
        score.Real += real;
        if (list[i].SN < 10) continue;
        ++score.Significant;
        score.FalseSignificant += !real;
    }
    return score;
}

void ReportListed(const std::string& what, const TListScore& s) {
    std::printf("%s: %d listed, %d real; %d of S/N >= 10, %d of them false\n", what.c_str(), s.Listed, s.Real,
                s.Significant, s.FalseSignificant);
}
} // namespace

// The smoothed search alone finds about 50 of the 60 stars, the library at 5 sigma about a dozen;
// the command's own limits (FWHM up to 10.5) leave out some of these 10 to 12 pixels wide.
TEST(StarFaintFrames, TheCommandListsTheFaintWideStarsAndNoNoise) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const auto frame = FaintClusterFrame(seed);
        std::vector<TTruePoint> truth;
        for (const TMoffatStar& s : frame->stars) truth.push_back({s.X, s.Y});
        int sepReal = 0;
        for (const TSepSource& s : TSepFrame(frame->image).Extract(5, 5)) sepReal += AnyTrueWithin(truth, s.X, s.Y, 4);
        TStarList list;
        FindAsTheCommandDoes(frame->image, list, 200);
        const TListScore score = ScoreListed(list, truth, 4);
        ReportListed("faint frame " + std::to_string(seed) + ", the library finds " + std::to_string(sepReal), score);
        EXPECT_GE(score.Real, 2 * sepReal);
        EXPECT_LE(score.Listed - score.Real, score.Listed / 5);
        EXPECT_GE(score.Significant, 10);
        EXPECT_LE(score.FalseSignificant, score.Significant / 20);
        // The measured search of plate matching finds the brighter ones (it asks S/N 12).
        const auto measured = FindAndMeasureStars(frame->image, 100);
        const TListScore plate = ScoreListed(*measured, truth, 4);
        EXPECT_GE(plate.Real, 6);
        EXPECT_EQ(plate.Listed, plate.Real);
    }
}

// The real frames of the workplace, against every source the library finds in them at a range of
// thresholds and two background meshes (at any single one it merges a bright nebula's stars into
// a few large objects). The command asked for 1000 stars, and plate matching's search.
class StarRealFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(StarRealFrames, AListedStarOfSignalToNoiseTenIsReal) {
    const std::filesystem::path file = std::filesystem::path(VELMORIX_SHARED_DATA) / GetParam();
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no real frame at " << file;
    TQImage image;
    LoadImageFile(file.string(), nullptr, image);
    ASSERT_GT(image.GetWidth(), 0);
    // Room for a crowded cluster's blends, which the library otherwise gives up on.
    sep_set_extract_pixstack(1000000);
    sep_set_sub_object_limit(20000);
    std::vector<TTruePoint> sources;
    for (const int mesh : {64, 32}) {
        const TSepFrame sep(image, mesh);
        for (const double threshold : {1.5, 5.0, 20.0})
            for (const TSepSource& s : sep.Extract(threshold, 5)) {
                sources.push_back({s.X, s.Y});
                sources.push_back({double(s.XPeak), double(s.YPeak)});
            }
    }
    TStarList list;
    FindAsTheCommandDoes(image, list, 1000);
    const TListScore command = ScoreListed(list, sources, 2.5);
    const auto measured = FindAndMeasureStars(image, 1000);
    const TListScore plate = ScoreListed(*measured, sources, 2.5);
    ReportListed(file.filename().string() + ", the command", command);
    ReportListed(file.filename().string() + ", plate matching's search", plate);
    EXPECT_LE(command.FalseSignificant, command.Significant / 20);
    EXPECT_LE(plate.FalseSignificant, plate.Significant / 20);
}

INSTANTIATE_TEST_SUITE_P(Workplace, StarRealFrames, ::testing::ValuesIn(kWorkplaceFrames));
