// The driver libraries' exposure time-outs, their check that a frame is new, the back-off of a
// dropped device, and the Alpaca image forms.
#include "plugin/drivers/alpaca/AlpacaImage.h"
#include "plugin/drivers/common/FrameWatch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TCameraFrame Frame(uint16_t value, const std::string& date = {}) {
    TCameraFrame f;
    f.Width = 3;
    f.Height = 2;
    f.Pixels.assign(6, value);
    f.DateObs = date;
    return f;
}

// Exposures as a device runs them, on a clock the test drives: the frame comes a while after the
// exposure's end, or never. Each is waited for every millisecond until it comes; a silent one is
// given up, not before it had as long again as the last frame took, nor later than a minute on.
TEST(FrameWatch, ASlowDownloadIsWaitedForAndASilentOneEndsAtTheTimeOut) {
    struct TExposure {
        double seconds;
        int64_t pixels, downloadMs; // negative: no frame comes
    };
    const TExposure series[] = {
        {1, 1000, 9000},       // the first frame, slower than its exposure
        {1, 1000, 15000},      // slower again than the one measured
        {5, 1000, -1},         // silent
        {0, 1000, 2000},
        {2, 1000, -1},
        {1, 60000000, 25000},  // the first frame of a large chip takes long
    };
    int64_t now = 0, lastMs = 0;
    TFrameWatch watch, large;
    uint16_t frame = 0;
    for (const TExposure& e : series) {
        TFrameWatch& w = e.pixels > 1000 ? large : watch;
        now += 100000;
        w.Started(now, e.seconds, e.pixels);
        const int64_t exposureMs = static_cast<int64_t>(e.seconds * 1000);
        if (e.downloadMs >= 0) {
            const int64_t comes = now + exposureMs + e.downloadMs;
            for (int64_t t = now; t <= comes; t += 250) ASSERT_FALSE(w.TimedOut(t)) << e.downloadMs << " at " << t - now;
            ASSERT_TRUE(w.Accept(Frame(++frame), comes));
            if (&w == &watch) lastMs = e.downloadMs;
            continue;
        }
        int64_t t = now;
        while (!w.TimedOut(t)) t += 1;
        EXPECT_GT(t - now, exposureMs + lastMs) << e.seconds;
        EXPECT_LT(t - now, exposureMs + 60000) << e.seconds;
    }
}

TEST(FrameWatch, RefusesACopyOfTheLastFrame) {
    struct TCase {
        TCameraFrame next;
        bool accepted;
    };
    TFrameWatch watch;
    watch.Started(0, 1, 6);
    ASSERT_TRUE(watch.Accept(Frame(7, "2026-01-01T00:00:00"), 1000));
    const TCase cases[] = {
        {Frame(7, "2026-01-01T00:00:00"), false}, // the same frame again
        {Frame(7, "2026-01-01T00:00:05"), true},  // same pixels, a later date
        {Frame(8, "2026-01-01T00:00:05"), true},  // same date, other pixels
        {Frame(8), false},                        // no date, the same pixels
        {Frame(9), true},
    };
    for (const TCase& c : cases) EXPECT_EQ(watch.Accept(c.next, 2000), c.accepted) << c.next.DateObs << " " << c.next.Pixels[0];
}

TEST(FrameWatch, BacksOffUpToAMinute) {
    TBackoff backoff;
    EXPECT_TRUE(backoff.Due(0));
    int64_t now = 0;
    const int64_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int64_t wait : waits) {
        backoff.Failed(now);
        EXPECT_FALSE(backoff.Due(now + wait - 1));
        EXPECT_TRUE(backoff.Due(now + wait));
        now += wait;
    }
    backoff.Succeeded();
    EXPECT_TRUE(backoff.Due(0));
    EXPECT_EQ(backoff.WaitMs(), 1000);
}

// ImageBytes: the header, then the elements with x outer and y inner.
std::string ImageBytes(int type, int elementSize, int width, int height, int error = 0) {
    const int32_t header[11] = {1, error, 0, 0, 44, 2, type, 2, width, height, 0};
    std::string body(reinterpret_cast<const char*>(header), sizeof header);
    if (error != 0) return body + "Not ready";
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const int64_t value = 100 * y + x;
            char element[8] = {};
            if (type == 3) {
                const double d = static_cast<double>(value);
                std::memcpy(element, &d, 8);
            } else {
                std::memcpy(element, &value, static_cast<size_t>(elementSize)); // little-endian
            }
            body.append(element, static_cast<size_t>(elementSize));
        }
    return body;
}

TEST(AlpacaImage, ReadsBothFormsByColumn) {
    const struct {
        const char* form;
        std::string body;
    } forms[] = {
        {"UInt16", ImageBytes(8, 2, 4, 3)},
        {"Int32", ImageBytes(2, 4, 4, 3)},
        {"Double", ImageBytes(3, 8, 4, 3)},
        {"JSON", R"({"Type":2,"Rank":2,"Value":[[0,100,200],[1,101,201],[2,102,202],[3,103,203]],"ErrorNumber":0,"ErrorMessage":""})"},
    };
    for (const auto& f : forms) {
        TCameraFrame frame;
        std::string error;
        ASSERT_TRUE(ReadAlpacaImage(f.body, frame, error)) << f.form << ": " << error;
        ASSERT_EQ(frame.Width, 4) << f.form;
        ASSERT_EQ(frame.Height, 3) << f.form;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.Pixels[static_cast<size_t>(y * 4 + x)], 100 * y + x) << f.form;
    }
}

TEST(AlpacaImage, RefusesBrokenAnswersWithAReason) {
    const std::string whole = ImageBytes(8, 2, 4, 3);
    const std::string broken[] = {
        whole.substr(0, 20),                 // a header cut short
        whole.substr(0, whole.size() - 1),   // elements cut short
        ImageBytes(8, 2, 4, 3, 0x40B),       // the device's error
        ImageBytes(42, 2, 4, 3),             // an unknown element type
        ImageBytes(8, 2, 0, 3),              // no width
        R"({"Value":[[1,2],[3]],"ErrorNumber":0})",
        R"({"Value":null,"ErrorNumber":1035,"ErrorMessage":"no image"})",
        "{not json",
    };
    for (const std::string& body : broken) {
        TCameraFrame frame;
        std::string error;
        EXPECT_FALSE(ReadAlpacaImage(body, frame, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
