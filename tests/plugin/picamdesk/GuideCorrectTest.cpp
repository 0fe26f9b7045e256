// The autoguider's control law: pulse times, limits, backlash, bad seeing, the settle state, the
// dither and the reference nudge; the pulses the telescope window sends to an LX200GPS mount on a
// pseudo-terminal, and a calibration on a mount that does not move.
#include "core/LibRandom.h"
#include "plugin/picamdesk/guide/uGuideCorrect.h"

#include "PtyPeer.h"
#include "StillGuideLink.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"
#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>

#include "tests/plugin/picamdesk/TestLogSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(GuideCorrect, AnAxisPulsesForDriftsFromItsMinimumUpToItsMaximum) {
    struct {
        double drift, minDrift, maxDrift, speed;
        bool invert;
        int pulse;
        bool lost;
    } cases[] = {
        {0.45, 0.4, 6.5, 5, false, 80, false},     // 0.45 - 0.4 / 8 = 0.4 px at 5 px/s
        {-0.45, 0.4, 6.5, 5, false, -80, false},
        {0.45, 0.4, 6.5, 5, true, -80, false},
        {0.4, 0.4, 6.5, 5, false, 70, false},      // the minimum itself is corrected
        {0.39, 0.4, 6.5, 5, false, 0, false},
        {7, 0.4, 6.5, 5, false, 0, true},          // lost, nothing sent
        {6.5, 0.4, 6.5, 5, false, 1290, false},
        {0.08, 0.05, 3, 1, false, 74, false},      // 0.08 - 0.05 / 8 at 1 px/s
        {0.055, 0.05, 3, 1, false, 49, false},     // 0.04875 stays above the dead band
        {0.03, 0.05, 3, 1, false, 0, false},
    };
    for (const auto& c : cases) {
        TQBuffer buffer;
        bool lost = !c.lost;
        const TGuideAxis axis{c.speed, c.invert, c.minDrift, c.maxDrift};
        EXPECT_EQ(AxisPulseMs(c.drift, axis, buffer, false, lost), c.pulse) << c.drift;
        if (c.lost || c.pulse != 0) {
            EXPECT_EQ(lost, c.lost) << c.drift;
        }
        EXPECT_EQ(buffer[0], 0) << "a pulse empties the buffer, a refused drift leaves it";
    }
}

TEST(GuideCorrect, ASmallDriftAfterTheDeadBandPulsesNothing) {
    TQBuffer buffer;
    bool lost = true;
    // 0.025 - 0.02 / 8 = 0.0225, below the 0.03 dead band; the drift is still accepted.
    EXPECT_EQ(AxisPulseMs(0.025, {5, false, 0.02, 6.5}, buffer, false, lost), 0);
    EXPECT_FALSE(lost);
}

TEST(GuideCorrect, BadSeeingPulsesAfterTwoFramesWithTheSmallerAndAWaitingScriptAtOnce) {
    TQBuffer buffer;
    buffer.SetSize(2, 0);
    bool lost = false;
    const TGuideAxis axis{5, false, 0.4, 6.5};
    EXPECT_EQ(AxisPulseMs(0.85, axis, buffer, false, lost), 0);
    EXPECT_EQ(AxisPulseMs(0.45, axis, buffer, false, lost), 80);
    EXPECT_EQ(AxisPulseMs(0.45, axis, buffer, false, lost), 0) << "the buffer was emptied";
    EXPECT_EQ(AxisPulseMs(0.45, axis, buffer, true, lost), 80);
}

TEST(GuideCorrect, TheDecPulseAddsTheBacklashOnAReversalAndIsCappedAfterIt) {
    struct {
        int c, lastSign;
        bool adaptive;
        double speed, backlash;
        int length, sign;
    } cases[] = {
        {-100, 1, true, 4, 0.4, 150, -1},  // 200 / 4 px/s
        {-100, 1, false, 4, 0.4, 500, -1},
        {100, 1, true, 4, 0.4, 100, 1},
        {100, 0, true, 4, 0.4, 100, 1},    // the first pulse only takes the sign
        {-8000, 0, true, 4, 0.4, 5000, -1},
        {4990, -1, true, 4, 0.4, 5000, 1},
    };
    for (const auto& c : cases) {
        TGuideSettings s;
        s.adaptiveBacklash = c.adaptive;
        s.dec.speed = c.speed;
        s.backlashSeconds = c.backlash;
        int sign = c.lastSign;
        EXPECT_EQ(DecPulseLength(c.c, sign, s), c.length) << c.c;
        EXPECT_EQ(sign, c.sign) << c.c;
    }
}

TEST(GuideCorrect, AFrameCorrectsTheLargerComponentAndSettlesOnAFrameWithoutPulse) {
    struct {
        double x, y;
        bool dual;
        const char* offered;
        char arrow;
    } cases[] = {
        {1, -0.5, false, "x", 'W'}, {-1, 0.5, false, "x", 'E'}, {0.5, 1, false, "y", 'N'},
        {0.5, -1, false, "y", 'S'}, {1, -1, false, "", 0},      {1, -1, true, "xy", 'S'},
        {0, 0, true, "", 0},
    };
    for (const auto& c : cases) {
        std::string offered;
        int state = 0;
        const char arrow = CorrectFrame(
            c.x, c.y, c.dual, state, [&](double) { return offered += 'x', true; },
            [&](double) { return offered += 'y', true; });
        EXPECT_EQ(offered, c.offered) << c.x << " " << c.y;
        EXPECT_EQ(arrow, c.arrow) << c.x << " " << c.y;
        EXPECT_EQ(state, 1);
    }
    int state = 0;
    const auto none = [](double) { return false; };
    CorrectFrame(0, 0, false, state, none, none);
    EXPECT_EQ(state, 1);
    CorrectFrame(1, 0, false, state, none, none);
    EXPECT_EQ(state, 2) << "no pulse went";
    CorrectFrame(1, 0, false, state, [](double) { return true; }, none);
    EXPECT_EQ(state, 1);
}

TEST(GuideCorrect, TheErrorKeepsOnlyTheEnabledPartsAndRotatesByTheAngle) {
    TGuideSettings s;
    struct {
        bool ra, minus, plus;
        double x, y, ex, ey;
    } cases[] = {
        {false, true, true, 1, -1, 0, -1}, {true, false, true, 1, -1, 1, 0}, {true, true, false, 1, 1, 1, 0},
        {true, false, true, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        s.enableRa = c.ra;
        s.enableDecMinus = c.minus;
        s.enableDecPlus = c.plus;
        double x = c.x, y = c.y;
        ApplyEnableBoxes(s, x, y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
    double x = 1, y = 0;
    RotateByAngle(90, x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, -1, 1e-12);
}

TEST(GuideCorrect, TheDitherVisitsTheQuadrantsInsideItsEllipse) {
    SetRandomSeed(7);
    TDitherState dither;
    double x = 100, y = 50;
    dither.Dither(0, x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(dither.quadrant, 1) << "amount 0 still advances the quadrant";

    dither = {};
    const double sx = 4 * 0.75, sy = 2 * 0.75;
    double lastX = 0, lastY = 0;
    for (int i = 0; i < 12; ++i) {
        x = 100 + dither.ox * sx;
        y = 50 + dither.oy * sy;
        const int q = dither.quadrant;
        dither.Dither(2 * 256 + 4, x, y);
        const double ox = (x - 100) / sx, oy = (y - 50) / sy;
        EXPECT_NEAR(ox, dither.ox, 1e-9);
        EXPECT_NEAR(oy, dither.oy, 1e-9);
        EXPECT_LE(ox * ox + oy * oy, 1 + 1e-9);
        EXPECT_EQ(ox < 0, (q & 1) != 0 && ox != 0) << i;
        EXPECT_EQ(oy < 0, (q & 2) != 0 && oy != 0) << i;
        EXPECT_GE(std::hypot(ox - lastX, oy - lastY), 0.5 - 1e-9) << i;
        lastX = ox;
        lastY = oy;
    }
    // Sizes beyond 13 px are held to 10 px.
    dither = {};
    x = y = 100;
    dither.Dither(200 * 256 + 200, x, y);
    EXPECT_LE(std::hypot(x - 100, y - 100), 10 * std::sqrt(2.0));
    EXPECT_NEAR(x - 100, dither.ox * 10, 1e-9);
}

TEST(GuideCorrect, TheNudgeIgnoresLargeComponentsAndStopsAtOne) {
    struct {
        double refX, refY, dx, dy, x, y;
    } cases[] = {
        {10, 10, 3, -2, 13, 8}, {10, 10, 5.5, 2, 10, 12}, {10, 10, -2, -6, 8, 10},
        {2, 2, -4, -1.5, 1, 1}, {-1, 10, 1, 1, -1, 10},
    };
    for (const auto& c : cases) {
        double x = c.refX, y = c.refY;
        NudgeReference(c.dx, c.dy, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(GuideCorrect, TheCalibrationNumbers) {
    EXPECT_DOUBLE_EQ(CalibratedSpeed(3.6), 4.7);
    EXPECT_DOUBLE_EQ(CalibratedSpeed(3), 3.9);
    EXPECT_EQ(CalibratedAngle(1, 1), 45);
    EXPECT_EQ(CalibratedAngle(-1, 0), 180);
    EXPECT_EQ(CalibratedAngle(0, -2), -90);
}

constexpr int kGuidePort = 6;

struct FormTeleGuide : TWithApplication, ::testing::Test {
    TTempHome home;
    TPtyPeer peer{kGuidePort};
    TPeerServices services{peer};
    TStillGuideLink link;
    QWidget panel;
    TFormTele form{&panel};

    void SetUp() override {
        form.GotoList->setCurrentIndex(gpLx200Gps);
        form.PortList->setCurrentIndex(kGuidePort - 1);
        form.SpeedBox->setCurrentIndex(0); // guide rate: the mount takes timed guide commands
        peer.replies = {{"\x06", "A"}, {":GZ#", "123*45#"}};
        ASSERT_TRUE(form.Connect(true));
        peer.Take();
        peer.replies.clear();
        services.journal.clear();
        link.settings.pauseSeconds = 0;
    }
    void TearDown() override { SetOpenGuideLink(nullptr); }
};

TEST_F(FormTeleGuide, PulsesGoToTheMountOnlyWhileAGuideWindowIsOpen) {
    EXPECT_FALSE(form.GuideCorrectX(0.45));
    EXPECT_EQ(peer.Take(), "");
    SetOpenGuideLink(&link);
    link.settings.ra.maxDrift = 99;
    link.settings.dec.speed = 4;
    struct {
        bool ra;
        double drift;
        bool sent;
        const char* commands;
    } cases[] = {
        {true, 0.45, true, ":Mgw0080#"},  {true, -0.45, true, ":Mge0080#"}, {true, 0.39, false, ""},
        {true, 40.05, true, ":Mgw5000#"}, {false, 0.45, true, ":Mgn0100#"}, {false, -0.45, true, ":Mgs0150#"},
        {false, 7, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ra ? form.GuideCorrectX(c.drift) : form.GuideCorrectY(c.drift), c.sent) << c.drift;
        EXPECT_EQ(peer.Take(), c.commands) << c.drift;
    }
    EXPECT_TRUE(form.StarLost);
    EXPECT_EQ(form.LastDecSign, -1);
    link.settings.pauseSeconds = 0.3;
    const uint32_t before = services.ticks;
    EXPECT_TRUE(form.GuideCorrectX(0.45));
    EXPECT_FALSE(form.StarLost);
    EXPECT_EQ(services.ticks - before, 80u + 300u) << "the pulse, then the pause after it";
    peer.Take();
}

TEST_F(FormTeleGuide, CalibrationOnAMountThatDoesNotMoveEndsWithTheMessage) {
    form.CalibrateGuideRates();
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("Please open the Guide Window around a star"), std::string::npos);
    services.journal.clear();

    SetOpenGuideLink(&link);
    form.CalibrateGuideRates();
    EXPECT_EQ(peer.Take(), ":Mgw0800#");
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("box Guide Window: The star did not move: check the mount's guide connection."),
              std::string::npos);
    EXPECT_EQ(link.journal.front(), "set 5.000000 5.000000 0");
    EXPECT_EQ(std::count(link.journal.begin(), link.journal.end(), std::string("set 5.000000 5.000000 0")), 1);
    EXPECT_EQ(link.journal[1], "mark");
    EXPECT_EQ(link.journal.back(), "Guide Window");
}

TEST_F(FormTeleGuide, CalibrationStopsAtTheFirstFrameThatDoesNotCome) {
    SetOpenGuideLink(&link);
    link.framesCome = false;
    form.CalibrateGuideRates();
    EXPECT_EQ(peer.Take(), ":Mgw0800#") << "no pulse after the lost frame";
    ASSERT_EQ(services.journal.size(), 1u);
    EXPECT_NE(services.journal[0].find("box Guide Window: The guide camera gave no frame"), std::string::npos)
        << services.journal[0];
    EXPECT_EQ(std::count(link.journal.begin(), link.journal.end(), std::string("frame")), 1);
    EXPECT_EQ(link.journal.back(), "Guide Window");
    // The next calibration may start.
    link.framesCome = true;
    services.journal.clear();
    form.CalibrateGuideRates();
    EXPECT_EQ(services.journal.size(), 1u);
}

TEST_F(FormTeleGuide, PulsesAreDebugLinesAndAStoppedCalibrationAWarningWithItsReason) {
    TTestLogSession log(home.root + "log/");
    SetOpenGuideLink(&link);
    link.settings.ra.maxDrift = 99;
    ASSERT_TRUE(form.GuideCorrectX(0.45));
    peer.Take();
    EXPECT_EQ(log.Count("debug guide: Pulse west 80 ms"), 1);
    const struct {
        bool framesCome;
        const char* line;
    } cases[] = {
        {true, "warning guide: Calibration stopped: The star did not move: check the mount's guide connection."},
        {false, "warning guide: Calibration stopped: The guide camera gave no frame: the calibration stopped."},
    };
    for (const auto& c : cases) {
        link.framesCome = c.framesCome;
        form.CalibrateGuideRates();
        peer.Take();
        EXPECT_EQ(log.Count(c.line), 1) << c.line << "\n" << ::testing::PrintToString(log.Lines());
    }
    // The calibration's own pulses are in the log as well.
    EXPECT_EQ(log.Count("debug guide: Pulse "), 3) << ::testing::PrintToString(log.Lines());
}

} // namespace
