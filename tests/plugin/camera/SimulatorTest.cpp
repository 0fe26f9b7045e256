#include "plugin/camera/uSimul.h"
#include "plugin/camera/uSimulG.h"
#include "plugin/camera/uSimulState.h"

#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace {

uint32_t testSeed = 0;

struct TFrame {
    int32_t width = 0, height = 0;
    std::vector<uint16_t> pixels;
    // (x, y) in the buffer: row 0 is the buffer's first row.
    double At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetSimulatorRandom([](int32_t n) { return n / 2; });
        for (const TCameraEntries* e : {&camera_, &guider_}) {
            e->Initialize(0);
            e->StopExposure();
            ASSERT_EQ(e->WindowMode(0, 0, 100000, 100000, 0), 1);
        }
        PluginSimulation().SetSharpness(1.0f);
    }
    void TearDown() override { SetSimulatorRandom(previous_); }

    static TFrame Read(const TCameraEntries& e) {
        TFrame frame;
        frame.width = e.GetWidth(0);
        frame.height = e.GetHeight(0);
        frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0);
        EXPECT_EQ(e.ReadImage(reinterpret_cast<intptr_t>(frame.pixels.data())), 1);
        return frame;
    }
    static TFrame Expose(const TCameraEntries& e, bool light) {
        EXPECT_EQ(e.StartExposure(0, light ? 1 : 0), 1);
        return Read(e);
    }
    // Background-subtracted centroid within 4 px of a guess, in buffer coordinates.
    static void Centroid(const TFrame& f, double gx, double gy, double& cx, double& cy) {
        double background = 0;
        int count = 0;
        for (int y = int(gy) - 8; y <= int(gy) + 8; ++y)
            for (int x = int(gx) - 8; x <= int(gx) + 8; ++x)
                if (std::hypot(x - gx, y - gy) > 6) background += f.At(x, y), ++count;
        background /= count;
        double sum = 0, sx = 0, sy = 0;
        for (int y = int(gy) - 4; y <= int(gy) + 5; ++y)
            for (int x = int(gx) - 4; x <= int(gx) + 5; ++x) {
                const double w = f.At(x, y) - background;
                if (w < 3000 || std::hypot(x - gx, y - gy) > 4) continue;
                sum += w, sx += w * x, sy += w * y;
            }
        ASSERT_GT(sum, 0);
        cx = sx / sum;
        cy = sy / sum;
    }

    const TCameraEntries camera_ = CameraSimulatorEntries();
    const TCameraEntries guider_ = GuiderSimulatorEntries();
    TSimulatorRandom previous_;
};

TEST_F(SimulatorTest, SubframesFollowTheBinnedChip) {
    struct TCase {
        bool guider;
        int32_t x, y, w, h, bin, answer, width, height;
    };
    const TCase cases[] = {
        {false, 0, 0, 100000, 100000, 2, 1, 149, 106}, {true, 0, 0, 100000, 100000, 2, 1, 85, 64},
        {false, 0, 0, 100000, 100000, 1, 1, 224, 160}, {true, 0, 0, 100000, 100000, 0, 1, 256, 192},
        {false, 0, 0, 50000, 50000, 3, 0, 448, 320},   {true, 0, 0, 50000, 50000, 3, 0, 256, 192},
        {false, 0, 0, 50000, 50000, -1, 0, 448, 320},  {false, 50000, 50000, 50000, 50000, 0, 1, 224, 160},
    };
    for (const TCase& c : cases) {
        const TCameraEntries& e = c.guider ? guider_ : camera_;
        e.WindowMode(0, 0, 100000, 100000, 0);
        EXPECT_EQ(e.GuideWindowMode(c.x, c.y, c.w, c.h, c.bin), c.answer) << c.bin;
        EXPECT_EQ(e.GetWidth(0), c.width) << c.bin;
        EXPECT_EQ(e.GetHeight(1), c.height) << c.bin;
    }
}

TEST_F(SimulatorTest, DarkFramesKeepOnlyTheHotPixels) {
    // Mid-value noise: camera darks are 775, guider darks 375.
    const TFrame frame = Expose(camera_, false);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const int chipY = frame.height - 1 - y;
            double expected = 775;
            if (x == 73 && chipY == 94) expected += 14000;
            if (x == 417 && chipY == 191) expected += 26000;
            ASSERT_EQ(frame.At(x, y), expected) << x << "," << chipY;
        }
    const TFrame guide = Expose(guider_, false);
    EXPECT_EQ(guide.At(82, 191 - 58), 7375);
    EXPECT_EQ(guide.At(81, 191 - 58), 375);
}

TEST_F(SimulatorTest, SubframeOriginAndMovesPlaceTheHotPixel) {
    // x0 224, y0 160: chip pixel (417, 191) lies at column 193, frame row 31.
    ASSERT_EQ(camera_.WindowMode(50000, 50000, 50000, 50000, 0), 1);
    TFrame frame = Expose(camera_, false);
    EXPECT_EQ(frame.At(193, frame.height - 1 - 31), 26775);
    // Up then right: the frame origin moves to (225, 161).
    camera_.MoveFrame(1);
    camera_.MoveFrame(4);
    frame = Read(camera_);
    EXPECT_EQ(frame.At(192, frame.height - 1 - 30), 26775);
}

TEST_F(SimulatorTest, LightFrameStarsSitAtTheirTablePositionsLessTheSkyOffset) {
    testSeed = 12345;
    SetSimulatorRandom([](int32_t n) {
        testSeed = testSeed * 1664525u + 1013904223u;
        return static_cast<int32_t>((testSeed >> 8) % static_cast<uint32_t>(n));
    });
    const TFrame frame = Expose(camera_, true);
    const TSimulationValues sky = PluginSimulation().Snapshot();
    struct TStar {
        double x, y;
    };
    for (const TStar star : {TStar{50.4, 242.1}, TStar{160.1, 68.2}, TStar{293.0, 43.5}}) {
        const double ex = star.x - sky.dx, ey = frame.height - 1 - (star.y - sky.dy);
        double cx = 0, cy = 0;
        Centroid(frame, ex, ey, cx, cy);
        EXPECT_NEAR(cx, ex, 0.3) << star.x;
        EXPECT_NEAR(cy, ey, 0.3) << star.x;
    }
}

TEST_F(SimulatorTest, LightFrameHotPixelsStandAboveTheirNeighbours) {
    const TFrame frame = Expose(camera_, true);
    struct THot {
        int x, y;
        double excess;
    };
    for (const THot hot : {THot{73, 94, 14000}, THot{417, 191, 26000}}) {
        const int y = frame.height - 1 - hot.y;
        const double around = (frame.At(hot.x - 1, y) + frame.At(hot.x + 1, y) + frame.At(hot.x, y - 1) + frame.At(hot.x, y + 1)) / 4;
        EXPECT_NEAR(frame.At(hot.x, y) - around, hot.excess, 3) << hot.x;
    }
}

TEST_F(SimulatorTest, SkyMoveShiftsTheStarsAtTheGuideRate) {
    TFrame frame = Expose(camera_, true);
    const double gy = frame.height - 1 - 68.2 + PluginSimulation().Snapshot().dy;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Centroid(frame, 160.1 - PluginSimulation().Snapshot().dx, gy, x0, y0);
    SimulatorSkyMove(1, 1000);
    frame = Read(camera_);
    Centroid(frame, 160.1 - PluginSimulation().Snapshot().dx, gy, x1, y1);
    EXPECT_NEAR(x1 - x0, -4.5, 0.1);
    EXPECT_NEAR(y1 - y0, 0, 0.1);
    // A negative time moves for 200 ms; an unknown direction not at all.
    const float before = PluginSimulation().Snapshot().dy;
    SimulatorSkyMove(8, -5);
    EXPECT_NEAR(PluginSimulation().Snapshot().dy - before, 0.9, 1e-5);
    SimulatorSkyMove(3, 1000);
    EXPECT_NEAR(PluginSimulation().Snapshot().dy - before, 0.9, 1e-5);
}

TEST_F(SimulatorTest, TextsNamesAndConnection) {
    std::vector<std::string> shown;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
        shown.push_back(text);
        return IDOK;
    });
    EXPECT_EQ(camera_.GetOk(), 0);
    EXPECT_EQ(camera_.ShowDialog(1), 1);
    EXPECT_EQ(guider_.ShowDialog(0), 1);
    EXPECT_EQ(camera_.GetOk(), 1);
    EXPECT_EQ(camera_.SetOption(reinterpret_cast<intptr_t>("gain"), reinterpret_cast<intptr_t>("7")), 2);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"Guider Simulator connected", "gain=7"}));

    auto text = [](intptr_t p) { return std::string(reinterpret_cast<const char*>(p)); };
    EXPECT_EQ(text(camera_.GetTitle()), "CCD Simulator - Control panel");
    EXPECT_EQ(text(guider_.GetTitle()), "Guider Simulator - Control panel");
    EXPECT_EQ(camera_.BinningCount(), 3);
    EXPECT_EQ(guider_.BinningCount(), 2);
    EXPECT_EQ(text(camera_.BinningName(2)), "3 X 3");
    EXPECT_EQ(guider_.BinningName(2), 0);
    EXPECT_EQ(camera_.BinningName(-1), 0);

    camera_.SetTemperature(-5500, 0);
    SetSimulatorRandom([](int32_t) { return 0; });
    EXPECT_EQ(text(camera_.GetStatistics()), "T: -5.5\xC2\xB0  80%");
    EXPECT_EQ(camera_.GetTemperature(), -5525);
    EXPECT_EQ(text(guider_.GetStatistics()), "T: -2.5\xC2\xB0  70%");
    EXPECT_EQ(guider_.GetTemperature(), -2500);
    EXPECT_EQ(guider_.SetTemperature, nullptr);
    EXPECT_EQ(camera_.ReadLine, nullptr);
}

TEST_F(SimulatorTest, ExposureEndsAtItsTimeOrOnAbort) {
    EXPECT_EQ(camera_.Exposing(), 0);
    camera_.StartExposure(60000, 1);
    EXPECT_EQ(camera_.Exposing(), 1);
    EXPECT_EQ(camera_.StopExposure(), 1);
    EXPECT_EQ(camera_.Exposing(), 0);
    guider_.StartExposure(-1000, 1);
    EXPECT_EQ(guider_.Exposing(), 0);
}

TEST_F(SimulatorTest, FamilyValueIsShared) {
    PluginSimulation().SetFamily(7);
    EXPECT_EQ(camera_.GetFamily(), 7);
    EXPECT_EQ(guider_.GetFamily(), 7);
    PluginSimulation().SetFamily(0);
    EXPECT_EQ(camera_.IsColor(), 0);
}

TEST_F(SimulatorTest, ParametersMakeAnotherSimulatorOverItsOwnSky) {
    TSimulationState sky;
    const std::unique_ptr<TSimulator> other = NewGuiderSimulator(sky, {"Other Guider", "Other", "", 0, 120, false});
    std::vector<std::string> shown;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        shown.push_back(caption + "|" + text);
        return IDOK;
    });
    other->Setup(0);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"Other|Other Guider connected"});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other->Title())), "Other Guider - Control panel");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other->Statistics())), "T: -5.5  80%");

    PluginSimulation().ResetSkyOffset();
    SetSimulatorRandom([](int32_t) { return 0; });
    other->StartExposure(0, 0);
    EXPECT_FLOAT_EQ(sky.Snapshot().dx, -1.0f);
    EXPECT_FLOAT_EQ(PluginSimulation().Snapshot().dx, 0.0f);
    // Without hot pixels in its darks: every pixel is the dark level.
    std::vector<uint16_t> frame(256 * 192);
    other->ReadImage(reinterpret_cast<intptr_t>(frame.data()));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 250), 256 * 192);
}

}  // namespace
