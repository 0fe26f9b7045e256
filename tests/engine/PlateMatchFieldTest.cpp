#include "engine/PlateMatch.h"

#include "AstrometryTestSupport.h"
#include "StarField.h"
#include "core/ImaFits.h"
#include "core/ImaFitsHeader.h"
#include "core/uVelmorix.h"
#include "engine/PlateSolveDb.h"
#include "engine/StarBatch.h"
#include "engine/StarList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A field of the program's own catalogue: 1200 x 800 pixels of 8" about RA 83.82, Dec -5.39, north
// up and east left, the reference pixel at the centre. Many of its stars are bright enough to
// saturate.
struct TCatalogField {
    static constexpr int kWidth = 1200, kHeight = 800;
    static constexpr double kRa = 83.82, kDec = -5.39, kScale = 8.0 / 3600;
    static constexpr double kCrpix1 = kWidth / 2.0 + 1, kCrpix2 = kHeight / 2.0 + 1;
};

// The catalogue's stars about the field, no fainter than magnitude 13: queried a degree square at
// a time, whose magnitude limit that is.
std::vector<TPlateSolveStar> CatalogStarsAbout(double ra, double dec) {
    std::vector<TPlateSolveStar> stars;
    std::set<std::pair<float, float>> seen;
    std::vector<TPlateSolveStar> items(899);
    for (double dDec = -1.5; dDec <= 1.5; dDec += 1)
        for (double dRa = -2.5; dRa <= 2.5; dRa += 1) {
            const int n = QueryPlateSolveDb(items, 1, 1, dec + dDec, ra + dRa);
            for (int i = 0; i < n; ++i)
                if (seen.insert({items[i].Ra, items[i].Dec}).second) stars.push_back(items[i]);
        }
    return stars;
}

// The field's image: each catalogue star at its true pixel, FWHM 2.5 pixels, magnitude 9 with the
// given flux, on a sky of 1000 with noise 10, clipped at 65535 as a camera saturates.
std::unique_ptr<TStarField> RenderCatalogField(double flux9) {
    using F = TCatalogField;
    auto field = std::make_unique<TStarField>(F::kWidth, F::kHeight, 1000, 10, 17);
    TQImage& probe = field->image;
    SetSolutionFromCD(probe.Solution, F::kCrpix1, F::kCrpix2, -F::kScale, 0, 0, F::kScale, F::kRa, F::kDec);
    probe.AstroValid = true;
    for (const TPlateSolveStar& s : CatalogStarsAbout(F::kRa, F::kDec)) {
        double x = 0, y = 0;
        probe.SkyToPixel(s.Ra, s.Dec, x, y);
        if (x < -10 || y < -10 || x > F::kWidth + 10 || y > F::kHeight + 10) continue;
        field->AddStar({x, y, flux9 * std::pow(10, -0.4 * (s.Mag10 / 10.0 - 9)), 2.5, 2.5});
    }
    probe.AstroValid = false;
    std::fill(std::begin(probe.Solution), std::end(probe.Solution), 0.0);
    field->Render(65535);
    return field;
}

// What astropy reads from the written file, against the truth over a grid of 7 x 5 pixels.
struct TWcsCheck {
    double Mean = -1, Max = -1, ShiftX = 0, ShiftY = 0;
};

TWcsCheck CheckWrittenWcs(const std::string& path) {
    using F = TCatalogField;
    char truth[256];
    std::snprintf(truth, sizeof truth, " %.17g %.17g %.17g %.17g %.17g 0 0 %.17g 7 5", F::kRa, F::kDec, F::kCrpix1,
                  F::kCrpix2, -F::kScale, F::kScale);
    const std::string command = "/usr/bin/python3 '" + AstrometryDataPath("check_wcs.py") + "' '" + path + "'" + truth;
    TWcsCheck check;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return check;
    if (std::fscanf(pipe, "mean %lf max %lf shift %lf %lf", &check.Mean, &check.Max, &check.ShiftX, &check.ShiftY) != 4)
        check.Mean = check.Max = -1;
    ::pclose(pipe);
    return check;
}

} // namespace

TEST(PlateMatchCatalogField, SaturatedStarsLeaveTheWrittenSolutionTrue) {
    using F = TCatalogField;
    TTempFolder folder;
    std::filesystem::copy_file(std::string(VELMORIX_DATA) + "/" + kPlateSolveDbName, folder.Path() + kPlateSolveDbName);
    // Magnitude 9 peaks at a tenth of the range, or at half of it.
    for (const double flux9 : {5e4, 2.5e5}) {
        FreePlateSolveDb();
        ASSERT_TRUE(LoadPlateSolveDb(folder.Path()));
        auto field = RenderCatalogField(flux9);
        TQImage& image = field->image;
        // Most of the brightest stars, those the pattern match takes, are flat-topped.
        const std::unique_ptr<TStarList> brightest = FindAndMeasureStars(image, 13);
        int saturated = 0;
        for (int i = 0; i < brightest->Count(); ++i)
            if (image.GetLuminance((*brightest)[i].X, (*brightest)[i].Y) >= 65535) ++saturated;
        EXPECT_GE(saturated, 9) << flux9;

        double score = 0;
        const bool solved = MatchPlateCenter(image, nullptr, nullptr, F::kWidth * F::kScale, 0.1, 180, 1, false,
                                             F::kRa + 0.05, F::kDec - 0.05, 2, 2, 5, false, score);
        FreePlateSolveDb();
        ASSERT_TRUE(solved) << flux9;
        // Saved as the program saves an image, with its solution's cards.
        InitFitsHeader(image.Header());
        const bool addKeys = std::exchange(Options().File.AddPolyKeys, true);
        AddSaveKeys(image, {});
        Options().File.AddPolyKeys = addKeys;
        const std::string path = folder.Path() + "solved.fits";
        ASSERT_TRUE(SaveFitsFile(image, path));
        const TWcsCheck check = CheckWrittenWcs(path);
        ASSERT_GE(check.Max, 0) << "astropy could not read " << path;
        std::printf("magnitude 9 at %g, %d of 13 saturated: written WCS against the truth: mean %.2f\", max %.2f\", "
                    "shift (%.2f, %.2f) px\n",
                    flux9, saturated, check.Mean, check.Max, check.ShiftX, check.ShiftY);
        EXPECT_LT(check.Max, 1.5) << flux9;
    }
}
