// Aperture fluxes on the real frames against the source extraction library, over the same pixels
// (the same circle about the same centre): ours less our annulus sky, the library's less its
// background map (its own sky, a clipped mode over 64-pixel boxes) and less its annulus mean.
// The annulus mean holds the wings of the star one pixel beyond the aperture and its neighbours,
// so it is not the sky: against it our fluxes come out 2-30 % higher, as they do on made frames
// whose truth is the map.
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/SepReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {
double MedianRatio(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> RealFrames() {
    std::vector<std::string> frames;
    const std::filesystem::path shared = VELMORIX_SHARED_DATA;
    for (const char* folder : {"real2", "real"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(shared / folder, error)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".fits" || ext == ".jpg" || ext == ".png") frames.push_back(entry.path().string());
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Frames where the library's map is not the sky under the star either, with the reason.
const char* WhyTheMapDiffers(const std::string& name) {
    struct TKnown {
        const char *Name, *Reason;
    };
    static constexpr TKnown kKnown[] = {
        {"anet_m44_plate_1910.jpg", "stars of 7-12 px FWHM: the annulus one pixel beyond R1 5 or 7 lies inside the star"},
        {"anet_apod1_ngc2264.jpg", "a nebula finer than the map's 64-pixel boxes"},
        {"gc_2mass_h.fits", "a confused field whose unresolved light the boxes' mode and the annulus' mode weigh apart"},
        {"stel_m33.png", "a galaxy's arms finer than the map's boxes"},
    };
    for (const TKnown& k : kKnown)
        if (name.ends_with(k.Name)) return k.Reason;
    return nullptr;
}

TEST(StarFluxReal, MedianWithinOnePercentOfTheLibraryAndCloserThanItsAnnulusMean) {
    const std::vector<std::string> frames = RealFrames();
    if (frames.empty()) GTEST_SKIP() << "no real frames in " << VELMORIX_SHARED_DATA;
    std::vector<std::string> all = frames;
    all.push_back(VELMORIX_TEST_DATA "/fits/sep-image.fits");
    for (const std::string& name : all) {
        TQImage image;
        LoadImageFile(name, nullptr, image);
        ASSERT_GE(image.GetWidth(), 64) << name;
        const TSepFrame sep(image);
        for (const int r1 : {5, 7}) {
            TStarList found;
            FindStars(image, found, 500, kNotGiven, kNotGiven, 12, kNotGiven, kNotGiven, r1, 1, 10, true);
            std::vector<double> ours, annulus;
            for (int i = 0; i < found.Count(); ++i) {
                TStarItem star = found[i];
                MeasureStar(image, star, true, true, 0, 3.5f);
                const TStarAperture ap = StarAperture(star);
                const double truth = sep.PixelSum(ap.Cx, ap.Cy, ap.Radius);
                if (!(truth > 50 * sep.GlobalRms() * std::sqrt(std::numbers::pi * ap.Radius * ap.Radius))) continue;
                ours.push_back(star.Adu / truth);
                annulus.push_back(sep.PixelSumLessAnnulus(ap.Cx, ap.Cy, ap.Radius, ap.InnerRadius, ap.OuterRadius) / truth);
            }
            const std::string frame = std::filesystem::path(name).filename().string();
            const double median = MedianRatio(ours), annulusMedian = MedianRatio(annulus);
            std::printf("%-26s R1 %d: %3zu stars, ours %.4f, the library's annulus mean %.4f of its map\n", frame.c_str(),
                        r1, ours.size(), median, annulusMedian);
            if (ours.size() < 20) continue; // too few bright stars to judge a median
            EXPECT_LT(std::fabs(median - 1), std::fabs(annulusMedian - 1)) << frame << " R1 " << r1;
            if (const char* reason = WhyTheMapDiffers(name)) {
                std::printf("  %s\n", reason);
                continue;
            }
            EXPECT_NEAR(median, 1, 0.01) << frame << " R1 " << r1;
        }
    }
}
} // namespace
