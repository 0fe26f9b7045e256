/*
 * Checks the texts exchanged with two families of telescope mounts. For the LX200 it writes goto
 * commands and reads back equatorial and horizontal positions as sexagesimal text; for NexStar it
 * encodes and decodes positions as fractions of a full turn, in hexadecimal or raw bytes. Right
 * ascension is in hours and the other angles in degrees. A refused reply must return false and set
 * both outputs to 0.
 */
#include "plugin/devices/uLx200Text.h"
#include "plugin/devices/uNexStarPosition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LX200GotoText, RoundsWrapsAndCaps) {
    struct {
        double ra, dec;
        bool high;
        const char* text;
    } cases[] = {
        {23.9999, 10, false, ":Sr 00:00.0#:Sd +10*00#"},     // the rounded RA wraps
        {12.575, 45.5, false, ":Sr 12:34.5#:Sd +45*30#"},
        {1.5, -10.5, false, ":Sr 01:30.0#:Sd -10*30#"},      // the half unit goes onto |Dec|
        {5.25, 89.99999, true, ":Sr 05:15:00#:Sd +90*00:00#"}, // capped at 90
        {6.0, -0.5, true, ":Sr 06:00:00#:Sd -00*30:00#"},
    };
    // 12.575 hours are 12 h and 34.5 min. 23.9999 hours are 23 h 59.994 min, which round to 60.0
    // and so carry to 24 h, written as 00. For -0.5 the sign has to survive although the degree
    // field is 0.
    for (const auto& c : cases) EXPECT_EQ(LX200GotoText(c.ra, c.dec, c.high), c.text) << c.ra << " " << c.dec;
}

TEST(ParseLX200, ReadsBothFormsAndRefusesBrokenReplies) {
    double ra = 1, dec = 1;
    ASSERT_TRUE(ParseLX200RaDec("12:34.5#+45*30#", ra, dec));
    EXPECT_DOUBLE_EQ(ra, 12.575);
    EXPECT_DOUBLE_EQ(dec, 45.5);
    ASSERT_TRUE(ParseLX200RaDec("05:15:36#-10*30:18#", ra, dec));
    // 5 + 15 / 60 + 36 / 3600 = 5.26.
    EXPECT_DOUBLE_EQ(ra, 5.26);
    // The sign belongs to the whole value, so minutes and seconds are subtracted too.
    EXPECT_DOUBLE_EQ(dec, -(10 + 30 / 60.0 + 18 / 3600.0));
    // An empty reply, one cut short, and a wrong character in the hours or in the degrees.
    for (const char* bad : {"", "12:34.5#+45*3", "1x:34.5#+45*30#", "12:34.5#+4?*30#"}) {
        // Set to 1 before each call, so that the zeros checked below must come from this call.
        ra = dec = 1;
        EXPECT_FALSE(ParseLX200RaDec(bad, ra, dec)) << bad;
        EXPECT_EQ(ra, 0);
        EXPECT_EQ(dec, 0);
    }
    // Fields out of range are a failed read in both precisions; the limits themselves are read.
    for (const char* outOfRange : {"24:00.0#+45*30#", "12:60.0#+45*30#", "25:00:00#+95*00#", "12:61:00#+45*30#",
                                   "12:34:60#+45*30#", "12:34.5#+95*00#", "12:34.5#-90*01#", "12:34.5#+45*60#",
                                   "12:34:56#+45*60:00#", "12:34:56#-45*30:60#", "12:34:56#+90*00:01#"}) {
        ra = dec = 1;
        EXPECT_FALSE(ParseLX200RaDec(outOfRange, ra, dec)) << outOfRange;
        EXPECT_EQ(ra, 0);
        EXPECT_EQ(dec, 0);
    }
    // The poles and the last second of the day are still accepted, while one second past the pole
    // was refused above.
    ASSERT_TRUE(ParseLX200RaDec("23:59:59#-90*00:00#", ra, dec));
    EXPECT_DOUBLE_EQ(ra, 23 + 59 / 60.0 + 59 / 3600.0);
    EXPECT_DOUBLE_EQ(dec, -90);
    ASSERT_TRUE(ParseLX200RaDec("23:59.9#+90*00#", ra, dec));
    EXPECT_DOUBLE_EQ(dec, 90);
    double az = 0, alt = 0;
    for (const char* outOfRange : {"+95*00#123*45#", "+45*60#123*45#", "+45*30#360*00#", "+45*30#123*60#",
                                   "-90*30:00#123*45:00#", "+45*30:00#400*00:00#"}) {
        az = alt = 1;
        EXPECT_FALSE(ParseLX200AltAz(outOfRange, az, alt)) << outOfRange;
        EXPECT_EQ(az, 0);
        EXPECT_EQ(alt, 0);
    }
    // The zenith is an altitude like any other.
    ASSERT_TRUE(ParseLX200AltAz("+90*00#123*45#", az, alt));
    EXPECT_DOUBLE_EQ(alt, 90);
    // The reply gives the altitude first, but the parameters take the azimuth first. 123*45 is 123
    // + 45 / 60 = 123.75.
    ASSERT_TRUE(ParseLX200AltAz("-12*30#123*45#", az, alt));
    EXPECT_DOUBLE_EQ(alt, -12.5);
    EXPECT_DOUBLE_EQ(az, 123.75);
    ASSERT_TRUE(ParseLX200AltAz("+45*30:15#270*06:00#", az, alt));
    EXPECT_DOUBLE_EQ(alt, 45.5);
    EXPECT_DOUBLE_EQ(az, 270.1);
    EXPECT_FALSE(ParseLX200AltAz("+45*30#12", az, alt));
}

TEST(NexStarPosition, EncodesEachMode) {
    // 12 hours are half a turn, 80000000, and 90 degrees a quarter, 40000000.
    EXPECT_EQ(EncodeNexStarPosition('r', 12, 90, TNexStarMode::Bits32), "r80000000,40000000");
    // The command letter becomes a capital in this mode and in Raw, but stays small in Bits32. The
    // declination is one unit below C000, the exact three quarters of a turn.
    EXPECT_EQ(EncodeNexStarPosition('r', 12, -90, TNexStarMode::Bits16), "R8000,BFFF");
    // The length is given because the text holds zero bytes, which would otherwise end it early. 6
    // hours are 4000 and 45 degrees 2000, high byte first.
    EXPECT_EQ(EncodeNexStarPosition('s', 6, 45, TNexStarMode::Raw), std::string("S\x40\x00\x20\x00", 5));
}

TEST(NexStarPosition, DecodesEachModeAndRefusesBrokenReplies) {
    double ra = 0, dec = 0;
    // The closing # may be absent, as here, or present, as in the next reply.
    ASSERT_TRUE(DecodeNexStarPosition("8000,4000", TNexStarMode::Bits16, ra, dec));
    EXPECT_NEAR(ra, 12, 1e-5);
    EXPECT_NEAR(dec, 90, 1e-5);
    ASSERT_TRUE(DecodeNexStarPosition("80000000,C0000000#", TNexStarMode::Bits32, ra, dec));
    EXPECT_NEAR(ra, 12, 1e-5);
    // Three quarters of a turn is 270 degrees, read as -90.
    EXPECT_NEAR(dec, -90, 1e-5);
    ASSERT_TRUE(DecodeNexStarPosition("FFFFFF00,00000000#", TNexStarMode::Bits32, ra, dec));
    // Just under a full turn stays near 24 hours and is not turned into 0.
    EXPECT_NEAR(ra, 24, 1e-5);
    ASSERT_TRUE(DecodeNexStarPosition(std::string("\x40\x00\x20\x00", 4), TNexStarMode::Raw, ra, dec));
    EXPECT_NEAR(ra, 6, 1e-5);
    EXPECT_NEAR(dec, 45, 1e-5);
    struct {
        const char* reply;
        TNexStarMode mode;
    } bad[] = {{"8000,400", TNexStarMode::Bits16}, {"8000;4000#", TNexStarMode::Bits16},
               {"80G0,4000#", TNexStarMode::Bits16}, {"80000000,4000000", TNexStarMode::Bits32},
               {"12345", TNexStarMode::Raw},
               // declinations past the pole, just beyond a quarter turn and half a turn
               {"80000000,40000100#", TNexStarMode::Bits32}, {"8000,8000#", TNexStarMode::Bits16},
               {"8000,4001#", TNexStarMode::Bits16}, {"\x40\x01\x60\x01", TNexStarMode::Raw}};
    // 4001 is one unit past 90 degrees and 8000 is 180, so neither is a declination. The raw reply
    // has no zero byte, so it passes whole as a plain C string.
    for (const auto& b : bad) {
        ra = dec = 1;
        EXPECT_FALSE(DecodeNexStarPosition(b.reply, b.mode, ra, dec)) << b.reply;
        EXPECT_EQ(ra, 0);
        EXPECT_EQ(dec, 0);
    }
}

} // namespace
