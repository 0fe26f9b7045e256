/*
 * Checks the pixel and header work between a camera frame and a host image: display levels, copies
 * in both directions, dark subtraction, flat field and the header text. A TDualmap holds two
 * 16-bit buffers, the current Frame() and the Stored() one that serves as the dark, while the
 * host's planes hold floats. The tests therefore concentrate on what happens at the limits 0 and
 * 65535 and on rounding. Refused operations are recognised by their return value and by the
 * message in the services' journal.
 */
#include "plugin/picamdesk/host/uCcdImage.h"

#include "plugin/picamdesk/common/uDisplayParts.h"
#include "tests/plugin/picamdesk/PanelTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct CcdImage : ::testing::Test {
    TPanelTestBed bed;
    TRecordingServices& services = bed.services;
};

TEST_F(CcdImage, AutomaticLevelsOfAFlatFrameStayAtItsValue) {
    TDualmap map;
    map.SetSize(64, 48);
    std::fill(map.Frame(), map.Frame() + map.PixelCount(), 1000);
    for (bool soft : {false, true}) {
        int low = 0, high = 0;
        AutoDisplayLevels(map, soft, low, high);
        EXPECT_EQ(low, 1000);
        EXPECT_EQ(high, 1000);
    }
    // Thirds at 1000 and 1100, e = 50, outliers beyond the margins on both sides.
    for (int i = 0; i < map.PixelCount(); ++i) map.Frame()[i] = i < 1500 ? 1000 : 1100;
    map.Frame()[0] = 0;
    std::fill(map.Frame() + 3000, map.Frame() + map.PixelCount(), 60000);
    int low = 0, high = 0;
    AutoDisplayLevels(map, false, low, high);
    EXPECT_EQ(low, 1000 - 300);
    EXPECT_EQ(high, 1100 + 600);
    AutoDisplayLevels(map, true, low, high);
    EXPECT_EQ(low, 1000 - 100);
    EXPECT_EQ(high, 1100 + 1400);
}

TEST_F(CcdImage, CopiesClampAndRoundAndNeedAFloatBuffer) {
    const intptr_t image = TFakeImageHost::Add(3, 1, false);
    TFakeImageHost::Active().planes[0] = {-5.0f, 70000.0f, 12.5f};
    TDualmap map;
    map.SetSize(3, 1);
    // The flag true selects the stored buffer, false the current frame. Values are limited to 0
    // and 65535, and 12.5 is rounded up to 13.
    ASSERT_TRUE(CopyHostPlaneToMap(map, true, image));
    EXPECT_EQ(map.Stored()[0], 0);
    EXPECT_EQ(map.Stored()[1], 65535);
    EXPECT_EQ(map.Stored()[2], 13);
    std::fill(map.Frame(), map.Frame() + 3, 7);
    // The copy returns the common value when all pixels are equal and 0 otherwise. Plane 1 is the
    // first one, planes[0].
    EXPECT_EQ(CopyMapToHostPlane(map, false, image, 1), 7);
    map.Frame()[2] = 8;
    EXPECT_EQ(CopyMapToHostPlane(map, false, image, 1), 0);
    EXPECT_EQ(TFakeImageHost::Active().planes[0][2], 8.0f);

    // Without a float buffer both directions refuse: neither side is changed, and each call leaves
    // one message.
    TFakeImageHost::Active().floatBuffer = false;
    map.Frame()[2] = 9;
    EXPECT_EQ(CopyMapToHostPlane(map, false, image, 1), 0);
    EXPECT_EQ(TFakeImageHost::Active().planes[0][2], 8.0f);
    EXPECT_FALSE(CopyHostPlaneToMap(map, false, image));
    EXPECT_EQ(map.Frame()[2], 9);
    ASSERT_EQ(services.journal.size(), 2u);
    EXPECT_NE(services.journal[0].find("Memory buffer kind error"), std::string::npos);
}

TEST_F(CcdImage, DarkNeverGoesBelowZeroAndTheFlatNeedsItsSize) {
    TDualmap map, flat;
    map.SetSize(2, 1);
    map.Frame()[0] = 100;
    map.Frame()[1] = 50;
    map.StoreDark();
    map.Frame()[0] = 150;
    map.Frame()[1] = 20;
    SubtractDark(map);
    EXPECT_EQ(map.Frame()[0], 50);
    // 20 - 50 is held at 0; in 16 bits it would wrap round to a very bright pixel.
    EXPECT_EQ(map.Frame()[1], 0);
    flat.SetSize(3, 1);
    EXPECT_FALSE(FlatField(map, flat, 1));
    EXPECT_NE(services.journal.at(0).find("Flat field internal error"), std::string::npos);
    flat.SetSize(2, 1);
    flat.Frame()[0] = 0;
    flat.Frame()[1] = 10;
    map.Frame()[1] = 40000;
    // The 0.001 added to the flat avoids a division by zero: 50 * 20 / 0.001 is a million and is
    // limited to 65535. The second pixel, 40000 * 20 / 10.001, is about 79992 and is limited too.
    EXPECT_TRUE(FlatField(map, flat, 20));
    EXPECT_EQ(map.Frame()[0], 65535);
    EXPECT_EQ(map.Frame()[1], 65535);
}

TEST_F(CcdImage, FlatFieldAndCopyGiveThePixelByPixelValuesAtEveryLength) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 65535);
    for (const double mean : {0.0, 0.37, 1000.0, 31234.5678, 1e9})
        for (int n : {1, 7, 8, 9, 23, 4099}) {
            TDualmap map, flat;
            map.SetSize(n, 1);
            flat.SetSize(n, 1);
            for (int i = 0; i < n; ++i) {
                // Every fifth pixel is saturated and every third flat value is 0. Index 0 has
                // both, so even a length of 1 meets the extreme case.
                map.Frame()[i] = static_cast<uint16_t>(i % 5 == 0 ? 65535 : value(random));
                flat.Frame()[i] = static_cast<uint16_t>(i % 3 == 0 ? 0 : value(random));
            }
            std::vector<uint16_t> expected(map.Frame(), map.Frame() + n);
            const float m = static_cast<float>(mean);
            for (int i = 0; i < n; ++i) {
                // The comparison below is exact, so the order of operations in single precision
                // matters: multiply first, then divide. Limiting comes before the 0.5 is added,
                // because 65535.5 still truncates to 65535.
                const float v = m * static_cast<float>(expected[i]) / (static_cast<float>(flat.Frame()[i]) + 0.001f);
                expected[i] = static_cast<uint16_t>(std::min(v, 65535.0f) + 0.5f);
            }
            ASSERT_TRUE(FlatField(map, flat, mean));
            for (int i = 0; i < n; ++i) ASSERT_EQ(map.Frame()[i], expected[i]) << mean << " " << n << " " << i;

            const intptr_t image = TFakeImageHost::Add(n, 1, false);
            // A frame of one pixel is always uniform; a mean of 0 makes longer ones uniform too,
            // with the value 0.
            const bool uniform = std::count(map.Frame(), map.Frame() + n, map.Frame()[0]) == n;
            EXPECT_EQ(CopyMapToHostPlane(map, false, image, 1), uniform ? map.Frame()[0] : 0);
            for (int i = 0; i < n; ++i) ASSERT_EQ(TFakeImageHost::Active().planes[0][i], map.Frame()[i]);
        }
}

TEST_F(CcdImage, AFlatFieldWithoutANumberForItsMeanGivesZeroNotUndefinedValues) {
    TDualmap map, flat;
    map.SetSize(11, 1);
    flat.SetSize(11, 1);
    std::fill(map.Frame(), map.Frame() + 11, 1000);
    std::fill(flat.Frame(), flat.Frame() + 11, 500);
    // Converting NaN, or a negative result such as -3 * 1000 / 500.001, about -6, to an unsigned
    // 16-bit number is undefined in C++, so such values have to become 0 before the conversion.
    for (double mean : {std::nan(""), -3.0}) {
        ASSERT_TRUE(FlatField(map, flat, mean));
        for (int i = 0; i < 11; ++i) EXPECT_EQ(map.Frame()[i], 0) << mean << " " << i;
        // The frame was overwritten with zeros and must not be 0 when the next mean is tried.
        std::fill(map.Frame(), map.Frame() + 11, 1000);
    }
}

TEST_F(CcdImage, TheFrameHeaderCarriesTimesPixelSizesAndPosition) {
    TCameraHeader h;
    h.width = 448;
    h.height = 320;
    h.seconds = 2.5;
    h.temperature = -10;
    h.utStart = 45000.25;  // 2023-03-15 06:00 UT
    h.localStart = 45000.5;
    h.pixelX = 5.4;
    h.pixelY = 5.4;
    h.binning = "2 x 2";
    h.raHours = 5.5;
    h.dec = -5.25;
    h.object = "M 42";
    h.comment = "first light";
    h.setTemperature = -5;
    h.focalLength = 1000;
    h.instrument = "Peer's camera";
    h.telescope = "Peer mount";
    const std::string text = BuildCameraHeader(h);
    // The Julian date is the day number plus 2415018.5, so 45000.25 gives 2460018.75. The pixel
    // size is multiplied by the binning, 5.4 * 2 = 10.8, and an apostrophe inside a text is
    // doubled.
    for (const char* card : {"NAXIS1  =                  448", "EXPTIME =                  2.5", "TEMPERAT=                -10.0",
                             "DATE-OBS= '2023-03-15T06:00:00.0' / UT", "JD      =  2460018.75000000000",
                             "DATE-LOC= '2023-03-15T12:00:00.0' / LT", "OBJECT  = 'M 42'", "XPIXSZ  =                 10.8",
                             "COMMENT first light", "OBJCTRA = '05:30:00.0'", "OBJCTDEC= '-05:15:00'",
                             "XBINNING=                    2", "YBINNING=                    2", "CCD-TEMP=                -10.0",
                             "SET-TEMP=                 -5.0", "FOCALLEN=               1000.0", "EQUINOX =               2000.0",
                             "RADESYS = 'FK5'", "INSTRUME= 'Peer''s camera'", "TELESCOP= 'Peer mount'"})
        EXPECT_NE(text.find(card), std::string::npos) << card << "\n" << text;
    EXPECT_EQ(text.substr(text.size() - 4), "END ");
    // Each field now takes the value that means unknown: 99 for temperatures, 0 for the local
    // start and focal length, -1 for the right ascension, an empty text for the others. The UT
    // start is still set, yet DATE-OBS and JD disappear with the local start.
    h.temperature = 99;
    h.setTemperature = 99;
    h.localStart = 0;
    h.raHours = -1;
    h.binning.clear();
    h.focalLength = 0;
    h.instrument.clear();
    h.telescope.clear();
    const std::string bare = BuildCameraHeader(h);
    for (const char* key : {"TEMPERAT", "CCD-TEMP", "SET-TEMP", "DATE-OBS", "JD  ", "EQUINOX", "RADESYS", "XBINNING", "FOCALLEN",
                            "INSTRUME", "TELESCOP"})
        EXPECT_EQ(bare.find(key), std::string::npos) << key;
}

// A temperature read as a single comes as -5.28999996185...: the card says -5.29.
TEST_F(CcdImage, RealsAreWrittenAsShortNumbers) {
    TCameraHeader h;
    h.width = h.height = 8;
    // Small values must stay in decimal notation, without an exponent.
    h.seconds = 0.001;
    h.temperature = static_cast<float>(-5.29);
    h.pixelX = h.pixelY = 3.76;
    const std::string text = BuildCameraHeader(h);
    for (const char* card : {"TEMPERAT=                -5.29", "EXPTIME =                0.001", "XPIXSZ  =                 3.76"})
        EXPECT_NE(text.find(card), std::string::npos) << card << "\n" << text;
}

} // namespace
