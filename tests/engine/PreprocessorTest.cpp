#include "engine/Preprocessor.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsHeader.h"
#include "core/uAvi.h"
#include "engine/IPTransform.h"
#include "engine/StarDetect.h"
#include "tests/core/FitsTestFiles.h"
#include "tests/engine/AstrometryTestSupport.h"
#include "tests/engine/FakePreprocessHost.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using TPixelFunction = std::function<double(int x, int y)>;

std::string SaveFrame(const TTempFolder& folder, const std::string& name, int width, int height,
                      const TPixelFunction& value) {
    TQImage image;
    image.Allocate(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetPixel(x, y, static_cast<float>(std::nearbyint(value(x, y))));
    const std::string path = folder.Path() + name;
    EXPECT_TRUE(SaveFitsFile(image, path));
    return path;
}

std::string SaveFlat(const TTempFolder& folder, const std::string& name, int width, int height, double value) {
    return SaveFrame(folder, name, width, height, [value](int, int) { return value; });
}

TPreprocessSettings Images(const std::vector<std::string>& files, int method) {
    TPreprocessSettings settings;
    for (const std::string& file : files)
        settings.ImageLv.push_back({file, std::filesystem::path(file).filename().string()});
    settings.RGResult = method;
    settings.CBLog = true;
    return settings;
}

const std::string& LastLine(const TFakePreprocessHost& host, int fromEnd) {
    const std::vector<std::string>& log = host.Texts.front();
    return log[log.size() - 1 - fromEnd];
}

bool LogHas(const TFakePreprocessHost& host, const std::string& line) {
    const std::vector<std::string>& log = host.Texts.front();
    return std::find(log.begin(), log.end(), line) != log.end();
}

double BoxMean(const TQImage& image, int x0, int y0, int size) {
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) sum += image.Plane1().GetPixel(x, y);
    return sum / (size * size);
}

double MedianFwhm(const TQImage& image) {
    TStarList stars;
    FindStars(image, stars, 30, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
              kNotGiven, true);
    std::vector<double> widths;
    for (int i = 0; i < stars.Count(); ++i) widths.push_back((stars[i].FwhmX + stars[i].FwhmY) / 2);
    if (widths.empty()) return 0;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    return widths[widths.size() / 2];
}

} // namespace

// A whole run on frames made here: a vignetted flat, a dark with hot pixels and dark current,
// ten star fields moved by known whole pixels.
TEST(Preprocessor, CalibratesAlignsAndClipsTenLights) {
    TTempFolder folder;
    constexpr int kSide = 192;
    const auto vignette = [](int x, int y) {
        const double r2 = (std::pow(x - kSide / 2.0, 2) + std::pow(y - kSide / 2.0, 2)) / std::pow(kSide / 2.0, 2);
        return 1 - 0.3 * r2;
    };
    std::mt19937 random(5);
    std::vector<std::pair<int, int>> hot;
    for (int i = 0; i < 25; ++i) hot.emplace_back(8 + random() % (kSide - 16), 8 + random() % (kSide - 16));
    const auto darkCurrent = [&hot](int x, int y) {
        const bool isHot = std::find(hot.begin(), hot.end(), std::pair{x, y}) != hot.end();
        return 200 + 0.05 * x + (isHot ? 6000 : 0);
    };
    std::normal_distribution<double> noise(0, 3);
    TPreprocessSettings settings;
    for (int i = 0; i < 5; ++i) {
        settings.BiasLv.push_back(SaveFrame(folder, "bias" + std::to_string(i) + ".fit", kSide, kSide,
                                            [&](int, int) { return 100 + noise(random); }));
        settings.DarkLv.push_back(SaveFrame(folder, "dark" + std::to_string(i) + ".fit", kSide, kSide,
                                            [&](int x, int y) { return darkCurrent(x, y) + noise(random); }));
        settings.FlatLv.push_back(SaveFrame(folder, "flat" + std::to_string(i) + ".fit", kSide, kSide,
                                            [&](int x, int y) { return 20000 * vignette(x, y) + noise(random); }));
    }
    double flatMean = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) flatMean += 20000 * vignette(x, y);
    flatMean /= kSide * kSide;

    std::vector<TFieldStar> stars;
    for (int i = 0; i < 40; ++i)
        stars.push_back({30.0 + random() % (kSide - 60) + 0.3, 30.0 + random() % (kSide - 60) + 0.6,
                         30000.0 + random() % 60000, 3, 3});
    const int shifts[10][2] = {{0, 0}, {3, -2}, {-4, 1}, {2, 5}, {-1, -3}, {5, 2}, {-3, -4}, {1, 3}, {4, -1}, {-2, 2}};
    constexpr double kSky = 800;
    for (int i = 0; i < 10; ++i) {
        TStarField field(kSide, kSide, kSky, 4, 100 + i);
        for (TFieldStar s : stars) {
            s.X += shifts[i][0];
            s.Y += shifts[i][1];
            field.AddStar(s);
        }
        const TQImage& sky = field.Render();
        const std::string name = "light" + std::to_string(i) + ".fit";
        settings.ImageLv.push_back({SaveFrame(folder, name, kSide, kSide,
                                              [&](int x, int y) {
                                                  return sky.Plane1().GetPixel(x, y) * vignette(x, y) + darkCurrent(x, y);
                                              }),
                                    name});
    }
    settings.RGResult = rmSigmaAverage;
    settings.EdSigma = 3;
    settings.RBAutoAlign = true;
    settings.TempFolder = folder.Path();

    TFakePreprocessHost host;
    host.Settings = settings;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    TQImage* result = host.Document(TPreprocessDocument::Result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(GetFitsReal(result->Header(), "NCOMBINE"), 10);

    // (light - dark) / flat x mean(flat) of the sky alone, in the middle and towards the corners
    // where the flat is 30 % lower; the stack's noise over a box of 64 pixels is about 0.2.
    const double expected = kSky / 20000 * flatMean;
    TStarField starLight(kSide, kSide, 0, 0, 1);
    for (const TFieldStar& s : stars) starLight.AddStar(s);
    const TQImage& probe = starLight.Render();
    int boxes = 0, hotChecked = 0;
    for (const auto& [x, y] : {std::pair{90, 20}, {20, 90}, {150, 90}, {90, 160}, {40, 40}, {140, 140}}) {
        if (BoxMean(probe, x, y, 8) > 0.5) continue; // a star in the box
        ++boxes;
        EXPECT_NEAR(BoxMean(*result, x, y, 8), expected, 2.5) << x << ", " << y;
    }
    for (const auto& [x, y] : hot) {
        if (BoxMean(probe, x - 2, y - 2, 5) > 0.5) continue;
        ++hotChecked;
        EXPECT_NEAR(result->Plane1().GetPixel(x, y), expected, 15) << x << ", " << y;
    }
    EXPECT_GE(boxes, 3);
    EXPECT_GE(hotChecked, 15);

    TStarField single(kSide, kSide, kSky, 4, 100);
    for (const TFieldStar& s : stars) single.AddStar(s);
    const double oneFrame = MedianFwhm(single.Render());
    ASSERT_GT(oneFrame, 2);
    EXPECT_NEAR(MedianFwhm(*result), oneFrame, 0.1 * oneFrame);
    EXPECT_EQ(host.MainEnabled, (std::vector<bool>{false, true}));
}

TEST(Preprocessor, MastersOnlyAreBuiltAndShown) {
    TTempFolder folder;
    TPreprocessSettings settings;
    for (int i = 0; i < 3; ++i) settings.DarkLv.push_back(SaveFlat(folder, "d" + std::to_string(i) + ".fit", 8, 6, 50 + i));
    TFakePreprocessHost host;
    host.Settings = settings;
    TPreprocessor run(host);
    EXPECT_EQ(run.Execute(false, true, ""), 1);
    TQImage* dark = host.Document(TPreprocessDocument::Dark);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->Plane1().GetPixel(3, 3), 51);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result), nullptr);
    EXPECT_EQ(host.Reviewer.Closed, 1);
}

TEST(Preprocessor, AMasterThatCannotBeBuiltEndsTheRunWithZero) {
    TTempFolder folder;
    TPreprocessSettings settings = Images({SaveFlat(folder, "a.fit", 8, 6, 10)}, rmAverage);
    settings.DarkLv = {SaveFlat(folder, "d0.fit", 8, 6, 5), SaveFlat(folder, "d1.fit", 9, 6, 5)};
    TFakePreprocessHost host;
    host.Settings = settings;
    TMessageRecorder messages;
    TPreprocessor run(host);
    EXPECT_EQ(run.Execute(false, false, "#PREPROCESSING"), 0);
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"Error: Images are not the same size"});
    EXPECT_TRUE(host.Shown.empty());
    EXPECT_EQ(host.Reviewer.Closed, 1);
}

TEST(Preprocessor, AnImageOfAnotherSizeIsSkippedAndTheAverageCountsTheRest) {
    TTempFolder folder;
    std::vector<std::string> files;
    const int values[] = {10, 20, 99, 30, 40};
    for (int i = 0; i < 5; ++i)
        files.push_back(SaveFlat(folder, "i" + std::to_string(i) + ".fit", i == 2 ? 9 : 8, 6, values[i]));
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAverage);
    TMessageRecorder messages;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"Preprocessing: Images are not the same size"});
    TQImage* result = host.Document(TPreprocessDocument::Result);
    ASSERT_NE(result, nullptr);
    // (10 + 20 + 30 + 40) / 4, not / 5.
    EXPECT_EQ(result->Plane1().GetPixel(2, 2), 25);
    EXPECT_EQ(GetFitsReal(result->Header(), "NCOMBINE"), 4);
    EXPECT_EQ(LastLine(host, 1), "Result image: 4/5 images.");
}

// Demosaiced lights are no longer mosaics: the colour result keeps every card of the first light
// but the three that describe the colour-filter array.
TEST(Preprocessor, TheDemosaicedResultDropsTheBayerCards) {
    TTempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
        TQImage image;
        image.Allocate(8, 6, false);
        image.Fill(100 + 10 * i);
        image.WriteGeometry();
        SetFitsString(image.Header(), "BAYERPAT", "RGGB", true);
        SetFitsInteger(image.Header(), "XBAYROFF", 0, true);
        SetFitsInteger(image.Header(), "YBAYROFF", 1, true);
        SetFitsString(image.Header(), "OBJECT", "M42", true);
        files.push_back(folder.Path() + "raw" + std::to_string(i) + ".fit");
        ASSERT_TRUE(SaveFitsFile(image, files.back()));
    }
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAverage);
    host.Settings.CBDemosaicRGB = true;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    TQImage* result = host.Document(TPreprocessDocument::Result);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsColor());
    for (const char* key : {"BAYERPAT", "XBAYROFF", "YBAYROFF"}) EXPECT_FALSE(HasFitsKey(result->Header(), key)) << key;
    EXPECT_EQ(GetFitsString(result->Header(), "OBJECT"), "M42");
}

TEST(Preprocessor, DrizzleWithoutAlignmentCyclesItsShifts) {
    TTempFolder folder;
    const auto spot = [](int x, int y) { return x == 4 && y == 3 ? 400.0 : 20.0; };
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) files.push_back(SaveFrame(folder, "s" + std::to_string(i) + ".fit", 10, 8, spot));
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAdd);
    host.Settings.CBImResize = host.Settings.CBImDrizzle = true;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    TQImage* result = host.Document(TPreprocessDocument::Result);
    ASSERT_NE(result, nullptr);

    TQImage frame;
    frame.Allocate(10, 8, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) frame.SetPixel(x, y, static_cast<float>(spot(x, y)));
    TQImage expected, one;
    expected.Allocate(20, 16, false);
    one.Allocate(20, 16, false);
    expected.Fill(0);
    TDrizzleWeights weights{};
    const float cycle[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (const auto& [dx, dy] : cycle) {
        DrizzleUpsample(one, frame, -dx, -dy);
        DrizzleWeights(weights, -dx, -dy);
        expected.Add(one);
    }
    DrizzleNormalize(expected, weights);
    expected.RoundValues();
    ASSERT_EQ(result->GetWidth(), 20);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(result->Plane1().GetPixel(x, y), expected.Plane1().GetPixel(x, y)) << x << ", " << y;
    EXPECT_TRUE(LogHas(host, "Drizzle: 20 x 16"));
}

namespace {
// Three copies of one field of 12 stars, saved as f0.fit, f1.fit, f2.fit.
std::vector<std::string> ThreeStarFrames(const TTempFolder& folder) {
    TStarField field(96, 96, 100, 2, 3);
    for (int i = 0; i < 12; ++i) field.AddStar({10.0 + (i * 37) % 76, 10.0 + (i * 53) % 76, 20000, 3, 3});
    const TQImage& sky = field.Render();
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(SaveFrame(folder, "f" + std::to_string(i) + ".fit", 96, 96,
                                  [&](int x, int y) { return sky.Plane1().GetPixel(x, y); }));
    return files;
}
} // namespace

TEST(Preprocessor, ADrizzledFrameWhoseFailedAlignmentWasAcceptedIsDropped) {
    TTempFolder folder;
    const std::vector<std::string> files = ThreeStarFrames(folder);
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAdd);
    host.Settings.RBAutoAlign = true;
    host.Settings.CBImResize = host.Settings.CBImDrizzle = true;
    host.Align.FailAt = 2; // the third frame
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    // Only the failed frame was waited for, and accepted.
    EXPECT_EQ(host.Reviewer.Waits, 1);
    EXPECT_GE(host.Reviewer.Results.back().Dx, 9999);
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/3 images.");
}

TEST(Preprocessor, AFrameThatCannotBeAlignedIsNamedAndLeftOut) {
    TTempFolder folder;
    const std::vector<std::string> files = ThreeStarFrames(folder);
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAdd);
    host.Settings.RBAutoAlign = true;
    host.Align.FailAt = 1; // the second frame; its review is accepted
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Reviewer.Waits, 1);
    EXPECT_TRUE(LogHas(host, files[1] + ": cannot be aligned, left out of the result"));
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/3 images.");
}

TEST(Preprocessor, TheLogEndsWithTheElapsedSeconds) {
    TTempFolder folder;
    TFakePreprocessHost host;
    host.Settings = Images({SaveFlat(folder, "a.fit", 4, 4, 1), SaveFlat(folder, "b.fit", 4, 4, 3)}, rmMedian);
    host.Settings.TempFolder = folder.Path();
    host.Clock = {1000, 1010, 2250};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    ASSERT_EQ(host.Texts.size(), 1u);
    EXPECT_EQ(host.Texts[0][0], "Preprocessing. 2023/02/25 , 00:00:00.00 ");
    EXPECT_EQ(LastLine(host, 0), "1.25 seconds");
    EXPECT_EQ(LastLine(host, 1), "Sigma: Rejected pixels = 0.0 %");
    EXPECT_EQ(host.Paused, 0);
    // The median of two images is their mean: the first image went into the combiner too.
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(1, 1), 2);
}

TEST(Preprocessor, WithoutALogTheReviewStaysUpAWhile) {
    TTempFolder folder;
    TFakePreprocessHost host;
    host.Settings = Images({SaveFlat(folder, "a.fit", 4, 4, 1)}, rmAdd);
    host.Settings.CBLog = false;
    host.Clock = {0, 100, 300};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_TRUE(host.Texts.empty());
    EXPECT_EQ(host.Paused, 801 - 200);
}

TEST(Preprocessor, OneFileListedTwiceGivesTwoFramesSavedUnderTwoNames) {
    TTempFolder folder;
    const std::string a = SaveFlat(folder, "a.fit", 6, 5, 7);
    TFakePreprocessHost host;
    host.Settings = Images({a, a}, rmAdd);
    host.Settings.CBSave = true;
    host.Settings.EdSaveDir = folder.Path() + "out";
    std::filesystem::create_directory(host.Settings.EdSaveDir);
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(0, 0), 14);
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/2 images.");
    for (const std::string name : {"a_P.fit", "a_P2.fit"}) {
        const std::string path = host.Settings.EdSaveDir + "/" + name;
        EXPECT_TRUE(LogHas(host, "Save: " + path));
        TQImage back;
        LoadFitsFile(back, path);
        ASSERT_TRUE(back.StatusFlags & sfRecognised) << name;
        EXPECT_EQ(back.Plane1().GetPixel(5, 4), 7);
        if (HaveFitsverify()) {
            const int rc = std::system(("fitsverify -q -e " + path + " >" + path + ".txt 2>&1").c_str());
            EXPECT_EQ(rc, 0) << name;
        }
    }
}

// A mean of integer frames has fractions: the float output keeps them in the result and in the
// saved frames; the integer output (the default) rounds.
TEST(Preprocessor, FloatOutputKeepsTheFractionsOfTheResultAndTheSavedFrames) {
    for (const bool float32 : {false, true}) {
        TTempFolder folder;
        TFakePreprocessHost host;
        host.Settings = Images({SaveFlat(folder, "a.fit", 4, 4, 1), SaveFlat(folder, "b.fit", 4, 4, 2)}, rmAverage);
        EXPECT_FALSE(host.Settings.CBFloat32);
        host.Settings.CBFloat32 = float32;
        host.Settings.CBSave = true;
        host.Settings.CBNormalize = false;
        TPreprocessor run(host);
        ASSERT_EQ(run.Execute(false, true, ""), 1);
        const TQImage& result = *host.Document(TPreprocessDocument::Result);
        EXPECT_EQ(result.RealFloat, float32);
        EXPECT_EQ(result.Plane1().GetPixel(1, 1), float32 ? 1.5f : 2.0f);
        TQImage back;
        LoadFitsFile(back, folder.Path() + "a_P.fit");
        ASSERT_TRUE(back.StatusFlags & sfRecognised);
        EXPECT_EQ(GetFitsReal(back.Header(), "BITPIX"), float32 ? -32 : 8) << float32;
    }
}

TEST(Preprocessor, AnUnreadableFileEndsTheLoopWithTheImagesSoFar) {
    TTempFolder folder;
    const std::string bad = folder.Path() + "c.fit";
    std::ofstream(bad) << "not an image at all";
    TFakePreprocessHost host;
    host.Settings = Images({SaveFlat(folder, "a.fit", 4, 4, 2), SaveFlat(folder, "b.fit", 4, 4, 4), bad,
                            SaveFlat(folder, "d.fit", 4, 4, 8)},
                           rmAdd);
    TMessageRecorder messages;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(messages.Messages, std::vector<std::string>{"Open: Incompatible file format\r" + bad});
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(0, 0), 6);
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/4 images.");
}

TEST(Preprocessor, TheReviewAnswersSkipAndStop) {
    TTempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) files.push_back(SaveFlat(folder, "i" + std::to_string(i) + ".fit", 4, 4, 1 << i));
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAdd);
    host.Settings.CBAsk = true;
    host.Reviewer.Answers = {raAccept, raSkip, raAccept, raStop};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(0, 0), 1 + 4);
    EXPECT_EQ(host.Reviewer.Captions[1], "2/4  " + files[1]);
    EXPECT_TRUE(LogHas(host, "Reject bad images"));
}

TEST(Preprocessor, ManualAlignmentShiftsByTheAcceptedStars) {
    TTempFolder folder;
    const auto spot = [](int cx, int cy) {
        return [cx, cy](int x, int y) { return x == cx && y == cy ? 500.0 : 10.0; };
    };
    TFakePreprocessHost host;
    host.Settings = Images({SaveFrame(folder, "a.fit", 12, 10, spot(5, 5)), SaveFrame(folder, "b.fit", 12, 10, spot(7, 4))},
                           rmAdd);
    host.Settings.RBManualAlign = true;
    host.Reviewer.Stars = {{5, 5}, {7, 4}};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(5, 5), 1000);
    EXPECT_TRUE(LogHas(host, "Alignment: dx = 2.00 dy = -1.00"));
}

TEST(Preprocessor, AnOpenDocumentIsASource) {
    TTempFolder folder;
    TFakePreprocessHost host;
    auto document = std::make_unique<TQImage>();
    document->Allocate(4, 4, false);
    document->Fill(9);
    host.Documents["#2 m31.fit"] = std::move(document);
    host.Settings = Images({SaveFlat(folder, "a.fit", 4, 4, 1), "#2 m31.fit", "#3 gone.fit"}, rmAdd);
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(0, 0), 10);
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/3 images.");
}

TEST(Preprocessor, ADialogNotConfirmedRunsNothing) {
    TFakePreprocessHost host;
    host.Confirm = false;
    TPreprocessor run(host);
    EXPECT_EQ(run.Execute(false, true, ""), 0);
    EXPECT_EQ(run.Execute(false, false, ""), 0);
    EXPECT_EQ(host.Reviewer.Opened, 0);
}

TEST(OrderedList, RanksEachValueAmongAllSoFar) {
    TOrderedList list;
    const std::pair<float, int> steps[] = {{5, 50}, {3, 25}, {5, 83}, {1, 12}, {9, 90}};
    for (const auto& [value, rank] : steps) EXPECT_EQ(list.AddAndRank(value), rank) << value;
    EXPECT_EQ(list.Count(), 5);
}

TEST(OpenerThread, ASecondRequestOfTheSameFileLoadsAgainOnceTheFirstWasTaken) {
    TTempFolder folder;
    const std::string a = SaveFlat(folder, "a.fit", 3, 3, 4);
    TOpenerThread opener;
    opener.RequestOpen(a);
    opener.RequestOpen(a); // still the same request
    auto first = opener.WaitImage();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->StatusFlags & sfRecognised, 0u);
    EXPECT_EQ(opener.WaitImage(), nullptr);
    opener.RequestOpen(a);
    auto second = opener.WaitImage();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Plane1().GetPixel(1, 1), 4);
    opener.RequestOpen("#1 document");
    EXPECT_EQ(opener.WaitImage(), nullptr);
}

TEST(Preprocessor, LogTexts) {
    EXPECT_EQ(NowTimeText(2460000.5 + 0.5 + 1.5 / 86400), "12:00:01.50 ");
    EXPECT_EQ(FileInFolder("/a/b/c.fit", "/out"), "/out/c.fit");
    EXPECT_EQ(FileInFolder("c.fit", "/out/"), "/out/c.fit");
    std::vector<std::string> log;
    LogFrameList({"x.fit", "y.fit"}, mmSigma, log, "Dark frame");
    LogFrameList({"z.fit"}, mmMedian, log, "Flat field");
    EXPECT_EQ(log, (std::vector<std::string>{"", "Dark frame (Sigma 2)", "x.fit", "y.fit", "", "Flat field (1)", "z.fit"}));
}

TEST(Preprocessor, TheFramesOfAnAviAreTheSources) {
    const std::string movie = std::string(VELMORIX_TEST_DATA) + "/avi/raw24.avi";
    TFakePreprocessHost host;
    host.Settings = Images({movie}, rmAdd);
    host.Settings.IsAviInput = true;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    TQImage* result = host.Document(TPreprocessDocument::Result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(LastLine(host, 1), "Result image: 3/3 images.");
    EXPECT_EQ(host.Shown.back().Name, std::string(VELMORIX_TEST_DATA) + "/avi/raw2400000");
    EXPECT_TRUE(LogHas(host, std::string(VELMORIX_TEST_DATA) + "/avi/raw2400002"));

    TAvi avi;
    ASSERT_EQ(avi.Open(movie), aviOpened);
    TQImage sum;
    for (int i = 0; i < 3; ++i) {
        auto frame = AviFrameToImage(avi, i);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->DisplayHigh, 255);
        if (i == 0)
            frame->CopyTo(sum);
        else
            sum.Add(*frame);
    }
    ASSERT_TRUE(result->SameSizeAs(sum, true));
    for (int p = 1; p <= sum.PlaneCount(); ++p)
        for (int y = 0; y < sum.GetHeight(); ++y)
            for (int x = 0; x < sum.GetWidth(); ++x)
                ASSERT_EQ(result->Plane(p)->GetPixel(x, y), sum.Plane(p)->GetPixel(x, y)) << p << " " << x << " " << y;
}

TEST(Preprocessor, AFrameWithFewerThanHalfTheStarsIsRejected) {
    TTempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        TStarField field(96, 96, 100, 2, 10 + i);
        const int stars = i == 1 ? 3 : 14;
        for (int k = 0; k < stars; ++k) field.AddStar({8.0 + (k * 37) % 80, 8.0 + (k * 53) % 80, 20000, 3, 3});
        const TQImage& sky = field.Render();
        files.push_back(SaveFrame(folder, "r" + std::to_string(i) + ".fit", 96, 96,
                                  [&](int x, int y) { return sky.Plane1().GetPixel(x, y); }));
    }
    TFakePreprocessHost host;
    host.Settings = Images(files, rmAdd);
    host.Settings.CBRjFwhm = true;
    host.Settings.EdRjFwhm = 8;
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    ASSERT_EQ(host.Reviewer.Results.size(), 3u);
    EXPECT_FALSE(host.Reviewer.Results[0].Rejected);
    EXPECT_TRUE(host.Reviewer.Results[1].Rejected);
    EXPECT_FALSE(host.Reviewer.Results[2].Rejected);
    EXPECT_EQ(LastLine(host, 1), "Result image: 2/3 images.");
}

TEST(Preprocessor, NormalizedBackgroundsTakeTheFirstImages) {
    TTempFolder folder;
    TFakePreprocessHost host;
    host.Settings = Images({SaveFlat(folder, "a.fit", 8, 8, 10), SaveFlat(folder, "b.fit", 8, 8, 30)}, rmAdd);
    host.Settings.CBNormalize = true;
    // Doubled before the calibration: the backgrounds to match are 20 and 60.
    host.Settings.CBOpera = true;
    host.Settings.OperaLV = {{2, true, 2}};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(host.Document(TPreprocessDocument::Result)->Plane1().GetPixel(4, 4), 20 + 20);
}
