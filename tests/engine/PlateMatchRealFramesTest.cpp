// Real frames against outside truths: every frame of the shared real data, solved with the
// dialog's defaults from a centre a quarter of a degree off, must land on its truth or fail; none
// may claim a wrong solution.
#include "engine/PlateMatch.h"

#include "AstrometryTestSupport.h"
#include "PlateTruth.h"
#include "core/ImaFitsHeader.h"
#include "core/LibThreads.h"
#include "engine/PlateSolveDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The dialog's defaults: 10 % on the field, any rotation, no flip, 5 reference stars, a search of
// 4 x 3 degrees.
constexpr double kSizeError = 0.10, kRotation = 180, kMinStars = 5, kRaRange = 4, kDecRange = 3;
constexpr double kHintOffset = 0.25; // degrees

std::string SharedData() { return std::string(VELMORIX_SHARED_DATA); }

struct TFrameRun {
    std::string Name;
    bool Solved = false;
    double RmsArcsec = -1;
    double LimitArcsec = 0;
    double Seconds = 0;
    TPlateMatchReport Report;
};

// The frame solved about a centre kHintOffset degrees from its truth (or over the whole sky).
TFrameRun SolveFrame(const std::string& path, bool blind) {
    TFrameRun run;
    run.Name = std::filesystem::path(path).filename().string();
    TQImage image;
    TSipTruth truth;
    const bool hasWcsFile = std::filesystem::exists(std::filesystem::path(path).replace_extension(".wcs"));
    if (hasWcsFile && !LoadTruthFrame(path, image, truth)) return run;
    TQImage surveyTruth;
    if (!hasWcsFile) {
        // The survey frames carry their own solution: it is the truth, taken away before the solve.
        LoadImageFile(path, nullptr, image);
        if (!image.AstroValid) return run;
        image.CopyTo(surveyTruth);
        std::copy(std::begin(image.Solution), std::end(image.Solution), surveyTruth.Solution);
        surveyTruth.AstroValid = true;
        image.RemoveSolution(true, false);
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    double ra = 0, dec = 0, scale = 0;
    if (hasWcsFile) {
        truth.PixelToSky((w - 1) / 2.0, (h - 1) / 2.0, ra, dec);
        scale = truth.Scale();
    } else {
        surveyTruth.PixelToSky((w - 1) / 2.0, (h - 1) / 2.0, ra, dec);
        scale = FieldWidthAngle(surveyTruth) / kDegree * 3600 / w;
    }
    run.LimitArcsec = std::max(10.0, 2.5 * scale);
    if (std::getenv("PLATE_TRACE")) std::fprintf(stderr, "truth %.4f %.4f scale %.3f\n", ra, dec, scale);
    const double hintRa = ra + 0.15 / std::cos(dec * kDegree), hintDec = dec + 0.2; // 0.25 degrees off
    double score = 0;
    const auto start = std::chrono::steady_clock::now();
    run.Solved = MatchPlateCenter(image, nullptr, nullptr, w * scale / 3600, kSizeError, kRotation, 1, false,
                                  blind ? 0 : hintRa, blind ? 0 : hintDec, blind ? 360 : kRaRange,
                                  blind ? 180 : kDecRange, kMinStars, false, score, &run.Report);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run.Solved) return run;
    if (hasWcsFile) {
        run.RmsArcsec = SolutionRmsAgainst(image, truth);
        if (std::getenv("PLATE_TRACE"))
            for (double fx : {0.0, 0.5, 1.0})
                for (double fy : {0.0, 0.5, 1.0}) {
                    double r1, d1, r2, d2, x = fx * (w - 1), y = fy * (h - 1);
                    truth.PixelToSky(x, y, r1, d1);
                    image.PixelToSky(x, y, r2, d2);
                    std::fprintf(stderr, "%dx%d at %.0f %.0f: dra %.1f\" ddec %.1f\"\n", w, h, x, y,
                                 (r2 - r1) * 3600 * std::cos(d1 * kDegree), (d2 - d1) * 3600);
                }
    } else {
        double sum = 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                const double x = (w - 1) * i / 8.0, y = (h - 1) * j / 8.0;
                double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
                surveyTruth.PixelToSky(x, y, ra1, dec1);
                image.PixelToSky(x, y, ra2, dec2);
                const double d = AngularDistance(ra1 * kDegree, ra2 * kDegree, dec1 * kDegree, dec2 * kDegree);
                sum += d * d;
            }
        run.RmsArcsec = std::sqrt(sum / 81) / kDegree * 3600;
    }
    return run;
}

std::vector<std::string> FramesOf(const std::string& folder) {
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".fits" || ext == ".jpg" || ext == ".png") frames.push_back(entry.path().string());
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

class PlateMatchRealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SharedData() + "/real2"))
            GTEST_SKIP() << "no shared real frames at " << SharedData();
        std::filesystem::copy_file(std::string(VELMORIX_DATA) + "/" + kPlateSolveDbName,
                                   folder.Path() + kPlateSolveDbName);
        FreePlateSolveDb();
        ASSERT_TRUE(LoadPlateSolveDb(folder.Path()));
    }
    void TearDown() override { FreePlateSolveDb(); }
    TTempFolder folder;
};

void Print(const TFrameRun& r) {
    std::printf("%-28s %s rms %6.2f\" (limit %5.1f\") %5.2f s, %d image stars, %d regions, %d candidates, best %g of "
                "%d\n",
                r.Name.c_str(), r.Solved ? "solved" : "FAILED", r.RmsArcsec, r.LimitArcsec, r.Seconds,
                r.Report.ImageStars, r.Report.Regions, r.Report.Candidates, r.Report.BestScore, r.Report.BestField);
}
} // namespace

TEST_F(PlateMatchRealFrames, HintedSolvesLandOnTheTruthOrFail) {
    std::vector<std::string> frames = FramesOf(SharedData() + "/real2");
    for (const std::string& f : FramesOf(SharedData() + "/real")) frames.push_back(f);
    std::vector<TFrameRun> runs(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (std::getenv("PLATE_FRAME") && frames[i].find(std::getenv("PLATE_FRAME")) == std::string::npos) continue;
        runs[i] = SolveFrame(frames[i], false);
        Print(runs[i]);
    }
    int solvedReal2 = 0;
    for (const TFrameRun& r : runs) {
        if (r.Solved) EXPECT_LT(r.RmsArcsec, r.LimitArcsec) << r.Name << ": a wrong solution";
        if (r.Solved && r.RmsArcsec < r.LimitArcsec && r.Name.find("2mass") == std::string::npos) ++solvedReal2;
        if (r.Name.find("2mass") != std::string::npos) EXPECT_TRUE(r.Solved) << r.Name;
    }
    EXPECT_GE(solvedReal2, 11);
}

TEST_F(PlateMatchRealFrames, BlindDiag) {
    if (!std::getenv("PLATE_BLIND")) GTEST_SKIP();
    std::vector<std::string> frames = FramesOf(SharedData() + "/real2");
    for (const std::string& f : FramesOf(SharedData() + "/real")) frames.push_back(f);
    for (const std::string& f : frames) {
        if (f.find(std::getenv("PLATE_BLIND")) == std::string::npos) continue;
        Print(SolveFrame(f, true));
    }
}
