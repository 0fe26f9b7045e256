/*
 * Opens small AVI files and compares their frames with reference decodings stored as raw B,G,R
 * bytes. Exact formats must match to the bit, while the others have a limit for the largest and
 * for the mean difference. Further tests cover files that must be refused and a recording cut off
 * in the middle of a frame, made by shortening a good file in a temporary home.
 */
#include "core/uAvi.h"

#include "TempHome.h"
#include "core/uBmpMng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

std::string AviData(const std::string& name) { return std::string(VELMORIX_TEST_DATA) + "/avi/" + name; }

// Largest difference of a B,G,R channel between the frame and the reference decoding of frame n
// (rows from the top), and the mean difference.
void CompareWithReference(const TBitmap& frame, const std::string& decoded, int n, int& largest, double& mean) {
    const int w = frame.Width(), h = frame.Height();
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    ASSERT_GE(decoded.size(), frameBytes * (n + 1));
    largest = 0;
    long total = 0;
    for (int r = 0; r < h; ++r) {
        const uint8_t* mine = frame.ScanLine(r);
        // The reference has neither headers nor row padding. For 32 by 24 pixels a frame takes
        // 2304 bytes, so row 5 of frame 2 starts at 2 * 2304 + 5 * 96 = 5088.
        const auto* theirs = reinterpret_cast<const uint8_t*>(decoded.data() + frameBytes * n + size_t(r) * w * 3);
        for (int i = 0; i < w * 3; ++i) {
            const int d = std::abs(mine[i] - theirs[i]);
            largest = std::max(largest, d);
            total += d;
        }
    }
    mean = static_cast<double>(total) / static_cast<double>(frameBytes);
}

} // namespace

TEST(Avi, FramesAsOtherDecodersGiveThem) {
    const struct {
        std::string name;
        // largest and mean are the allowed differences in levels per channel; 0 demands an exact
        // match.
        int width, height, frames, largest;
        double mean;
    } cases[] = {
        {"raw24", 32, 24, 3, 0, 0},   {"raw32", 20, 10, 2, 0, 0}, {"pal8", 18, 12, 2, 0, 0},
        {"mjpeg", 32, 24, 3, 4, 1.0}, {"mjpeg420", 32, 24, 2, 0, 0},
        // BT.601 in integers of its own: ffmpeg's rounding differs by a few levels.
        {"yuy2", 32, 24, 2, 3, 0.8}, {"uyvy", 32, 24, 2, 3, 0.8}, {"i420", 32, 24, 2, 3, 0.8},
        {"yv12", 32, 24, 2, 3, 0.8}, {"grey", 32, 24, 2, 0, 0},
    };
    for (const auto& c : cases) {
        TAvi avi;
        ASSERT_EQ(avi.Open(AviData(c.name + ".avi")), aviOpened) << c.name;
        EXPECT_EQ(avi.Width(), c.width);
        EXPECT_EQ(avi.Height(), c.height);
        EXPECT_EQ(avi.FrameCount(), c.frames);
        EXPECT_EQ(avi.FirstFrame(), 0);
        ASSERT_EQ(avi.Frame().Width(), c.width);
        ASSERT_EQ(avi.Frame().Format(), TPixelFormat::pf24bit);
        const std::string decoded = TTempHome::ReadBytes(AviData(c.name + ".bgr"));
        // Backwards as well, so that each frame is really read anew.
        for (int n = c.frames - 1; n >= 0; --n) {
            ASSERT_TRUE(avi.ReadFrame(n)) << c.name << " frame " << n;
            int largest = 0;
            double mean = 0;
            CompareWithReference(avi.Frame(), decoded, n, largest, mean);
            EXPECT_LE(largest, c.largest) << c.name << " frame " << n;
            EXPECT_LE(mean, c.mean) << c.name << " frame " << n;
        }
        // Frame numbers run from 0 to FrameCount() - 1, and others are refused.
        EXPECT_FALSE(avi.ReadFrame(c.frames));
        EXPECT_FALSE(avi.ReadFrame(-1));
        avi.Close();
        EXPECT_EQ(avi.FrameCount(), 0);
    }
}

// Y800 frames are luminance only: a grey frame, so the image made of it is monochrome.
TEST(Avi, LuminanceFramesAreGreyAndYuvFramesColour) {
    for (const auto& [name, colour] : {std::pair{"grey", false}, std::pair{"i420", true}, std::pair{"yuy2", true}}) {
        TAvi avi;
        ASSERT_EQ(avi.Open(AviData(std::string(name) + ".avi")), aviOpened) << name;
        ASSERT_TRUE(avi.ReadFrame(0)) << name;
        EXPECT_EQ(BitmapIsColor(avi.Frame()), colour) << name;
    }
}

TEST(Avi, FilesWithoutUsableVideo) {
    TTempHome home;
    const std::string raw = TTempHome::ReadBytes(AviData("raw24.avi"));
    // Keeps the first 300 bytes only, so the file starts like a real AVI but breaks off early.
    TTempHome::WriteBytes(home.root + "header-cut.avi", raw.substr(0, 300));
    TTempHome::WriteBytes(home.root + "text.avi", "RIFF but not really an AVI file");
    const struct {
        std::string path;
        // A readable file whose video cannot be decoded has a result of its own, apart from files
        // that cannot be opened at all.
        int result;
    } cases[] = {
        {AviData("mpeg4.avi"), aviNoDecoder},
        {AviData("audio.avi"), aviCannotOpen},
        {home.root + "missing.avi", aviCannotOpen},
        {home.root + "header-cut.avi", aviCannotOpen},
        {home.root + "text.avi", aviCannotOpen},
    };
    for (const auto& c : cases) {
        TAvi avi;
        EXPECT_EQ(avi.Open(c.path), c.result) << c.path;
        // After a failed Open the object must behave as if it were empty.
        EXPECT_EQ(avi.FrameCount(), 0) << c.path;
        EXPECT_FALSE(avi.ReadFrame(0));
    }
}

TEST(Avi, CutOffRecordingKeepsItsWholeFrames) {
    TTempHome home;
    const std::string raw = TTempHome::ReadBytes(AviData("raw24.avi"));
    // The second frame chunk ends past the end of the cut file.
    const size_t firstFrame = raw.find("00dc", raw.find("movi"));
    ASSERT_NE(firstFrame, std::string::npos);
    const std::string path = home.root + "cut.avi";
    // Keeps the first chunk whole, 8 bytes of header and 32 * 24 * 3 = 2304 of pixels, then the
    // second header and 1000 of its 2304 bytes.
    TTempHome::WriteBytes(path, raw.substr(0, firstFrame + 8 + 2304 + 8 + 1000));
    TAvi avi;
    ASSERT_EQ(avi.Open(path), aviOpened);
    EXPECT_TRUE(avi.ReadFrame(0));
    EXPECT_FALSE(avi.ReadFrame(1));
    // The third frame lies wholly beyond the cut.
    EXPECT_FALSE(avi.ReadFrame(2));
}
