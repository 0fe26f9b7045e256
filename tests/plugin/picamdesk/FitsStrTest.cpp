// The plug-in's header cards: their texts, the header they make (read back by astropy through
// the committed file) and the float sorting.
#include "plugin/picamdesk/image/uFitsStr.h"

#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

// Whatever form a number takes, its text ends in column 30, the FITS fixed format: 5 gets one
// decimal, 0.5 fills up with zeros, and 1e-5 switches to a three-digit exponent.
TEST(FitsStrTest, NumberCards) {
    struct Case { double value; const char* card; };
    const Case cases[] = {
        {5, "EXPTIME =                  5.0"},
        {0.5, "EXPTIME =  0.50000000000000000"},
        {1e-5, "EXPTIME =  1.000000000000E-005"},
        {0, "EXPTIME =                  0.0"},
        {-12.25, "EXPTIME = -12.2500000000000000"},
    };
    for (const Case& c : cases) {
        tfitsstrings header;
        PutNumber(header, "EXPTIME", true, c.value);
        EXPECT_EQ(header[0], c.card) << c.value;
    }
}

TEST(FitsStrTest, PutKeepsOrReplacesAndAppends) {
    tfitsstrings header;
    NewHeader(header);
    PutString(header, "OBJECT", "M51", false);
    PutString(header, "OBJECT", "M101", false);
    // The last argument decides what happens to a keyword already present. With false the first
    // card stays, so M51 survives at index 6, right after the six cards of NewHeader.
    EXPECT_EQ(header[6], "OBJECT  = 'M51' ");
    PutNumber(header, "GAIN", false, 2);
    PutStringComment(header, "OBJECT", "M101", "target", true);
    EXPECT_EQ(header.Count(), 8);
    // With true the old card is removed and the new one goes to the end: GAIN slides from 7 to 6,
    // OBJECT lands at 7 and the count stays 8.
    EXPECT_EQ(header[7], "OBJECT  = 'M101' / target");
    PutString(header, "LONGKEYWORD", "x", false);
    // Keywords are cut to the eight characters a FITS card allows.
    EXPECT_EQ(header[8], "LONGKEYW= 'x' ");
    DeleteKey(header, "GAIN");
    EXPECT_EQ(header.Count(), 8);
    std::string text;
    EXPECT_TRUE(GetString(header, "OBJECT", text));
    EXPECT_EQ(text, "M101");
    double value = -1;
    EXPECT_FALSE(GetNumber(header, "GAIN", value));
    EXPECT_TRUE(GetNumber(header, "NAXIS", value));
    EXPECT_EQ(value, 2);
}

TEST(FitsStrTest, DatesToTenthsOfASecond) {
    tfitsstrings header;
    // Julian days begin at noon, so .25 is 18:00; the added 1.25 s is expected as 01.2.
    PutDate(header, "DATE-OBS", "UT", JulianDateToDateTime(2451545.25 + 1.25 / 86400), true);
    EXPECT_EQ(header[0], "DATE-OBS= '2000-01-01T18:00:01.2' / UT");
}

TEST(FitsStrTest, FinishHeaderLeavesOneEndAtTheEnd) {
    tfitsstrings header;
    NewHeader(header);
    header.Add("END");
    header.Add("   ");
    header.Add("");
    FinishHeader(header);
    // The five leading cards plus one END; the blank cards after the early END are gone too.
    EXPECT_EQ(header.Count(), 6);
    EXPECT_EQ(header[4], "NAXIS2  =                    0 ");
    EXPECT_EQ(header[5], "END ");
}

TEST(FitsStrTest, GeometryRewritesTheAxesAndDropsTheScaling) {
    tfitsstrings header;
    NewHeader(header);
    PutNumber(header, "BZERO", true, 32768);
    PutNumber(header, "BSCALE", true, 1);
    SetGeometry(header, 640, 480, -32, true);
    // The final true asks for three planes, giving NAXIS = 3 and a NAXIS3 card. The order matters,
    // because FITS requires these keywords first and in this sequence.
    EXPECT_EQ(header.Cards(), (std::vector<std::string>{
                                  "SIMPLE  =                    T ", "BITPIX  =                  -32",
                                  "NAXIS   =                    3", "NAXIS1  =                  640",
                                  "NAXIS2  =                  480", "NAXIS3  =                    3"}));
    tfitsstrings shortHeader;
    SetGeometry(shortHeader, 2, 3, 8, false);
    // Geometry goes to fixed positions, BITPIX at 1 up to NAXIS2 at 4, so an empty header is grown
    // to five cards and slot 0 stays blank.
    EXPECT_EQ(shortHeader.Count(), 5);
    EXPECT_EQ(shortHeader[0], "");
}

// The header of a camera frame as the card writer builds it, padded to a FITS file.
std::string FrameFile() {
    tfitsstrings header;
    NewHeader(header);
    SetGeometry(header, 3, 2, 16, false);
    PutString(header, "OBJECT", "M 51", true);
    PutStringComment(header, "INSTRUME", "SIMULATOR", "camera", true);
    PutNumber(header, "EXPTIME", true, 5);
    PutNumber(header, "CCD-TEMP", true, -12.25);
    PutNumber(header, "PIXSIZE", true, 1e-5);
    PutNumber(header, "FOCALLEN", true, 2.5e12);
    PutDate(header, "DATE-OBS", "UT", JulianDateToDateTime(2460000.75), true);
    FinishHeader(header);
    std::string file;
    // A card must not exceed 80 characters, or the unsigned subtraction wraps around.
    for (const std::string& card : header) file += card + std::string(80 - card.size(), ' ');
    // FITS blocks are 2880 bytes, 36 cards. The resize would cut off a longer header, so keep
    // added cards within that.
    file.resize(2880, ' ');
    // The 3 x 2 pixels of 16 bits take 12 bytes; zeros fill the rest of the data block.
    file.append(2880, '\0');
    return file;
}

TEST(FitsStrTest, TheCardsMakeTheHeaderAstropyReads) {
    // tests/data/plugin/cards.fits holds these bytes; cards.values is what astropy reads from it.
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/plugin/cards.fits", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string committed{std::istreambuf_iterator<char>(in), {}};
    // Compared byte by byte, so any change to FrameFile or to card formatting means renewing both
    // committed files.
    EXPECT_EQ(FrameFile(), committed);
}

TEST(FitsStrTest, SortAndSelectAgreeWithAFullSort) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int n : {1, 2, 7, 100}) {
        std::vector<float> data(n);
        for (float& v : data) v = value(random);
        std::vector<float> sorted = data;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; k += 3) {
            // The result is read from position k of the array itself, so each k starts from a
            // fresh unsorted copy. Both bounds are inclusive.
            std::vector<float> selected = data;
            SelectFloat(selected.data(), 0, n - 1, k);
            EXPECT_EQ(selected[k], sorted[k]);
        }
        SortFloats(data.data(), 0, n - 1);
        EXPECT_EQ(data, sorted);
    }
    float two[] = {2, 1};
    // An empty range (first above last) and a k beyond the range must leave 2 in front; a swap
    // would put 1 there.
    SortFloats(two, 1, 0);
    SelectFloat(two, 0, 1, 2);
    EXPECT_EQ(two[0], 2);
}

} // namespace
