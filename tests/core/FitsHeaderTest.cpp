/*
 * Checks the FITS header code by building card lists in memory, in string streams or in files and
 * comparing the resulting cards, values and bytes with literal expectations. Most tests start from
 * the minimal header of five mandatory cards plus END, so a new card is expected at index 5 or
 * later and END stays last. Setters and parsers are paired with getters, and the file tests go
 * through the block writer and reader, which turn cards into 80-column text in 2880-byte blocks
 * and back. Two tests take their expected values from data files under VELMORIX_TEST_DATA, and one
 * also runs the fitsverify program when it is installed.
 */
#include "core/ImaFitsHeader.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaFitsText.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

// Gives the cards as a plain vector, so that EXPECT_EQ can compare them with a literal list.
std::vector<std::string> CardsOf(const TFitsStrings& h) { return h.Cards(); }

// Sets the given cards on top of the minimal header, so a card not named keeps its default: BITPIX
// 32, NAXIS 2 and both axis lengths 0.
TFitsStrings HeaderWith(std::initializer_list<const char*> cards) {
    TFitsStrings h;
    InitFitsHeader(h);
    for (const char* c : cards) SetFitsCard(h, c);
    return h;
}

// One 80-column card of a file block.
std::string FileCard(const std::string& text) { return FitsFileCard(text); }

// Reads the raw bytes without newline translation. A file that can't be opened gives an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(FitsHeader, RealIntegerAndAngleTexts) {
    // The table pins where the notation changes: 0.001 and 999999999.5 are still fixed, while
    // 0.0005 and 1e9 take an exponent. Whole numbers below that are right-aligned with one
    // decimal. Others start with a sign column and are filled with zeros, so 1/3 shows thirteen 3s
    // and then four zeros.
    const struct {
        double x;
        std::string text;
    } reals[] = {
        {0, Blanks(17) + "0.0"},
        {1, Blanks(17) + "1.0"},
        {30, Blanks(16) + "30.0"},
        {-12, Blanks(15) + "-12.0"},
        {1.5, " 1.5" + std::string(16, '0')},
        {-1.5, "-1.5" + std::string(16, '0')},
        {123.25, " 123.25" + std::string(13, '0')},
        {999999999.5, " 999999999.500000000"},
        {1.0 / 3, " 0.33333333333330000"},
        {0.001, " 0.00100000000000000"},
        {0.0005, " 5.000000000000E-004"},
        {1e9, " 1.000000000000E+009"},
        {1e10, " 1.000000000000E+010"},
        {-2.5e-7, "-2.500000000000E-007"},
    };
    for (const auto& r : reals) {
        EXPECT_EQ(FormatFitsReal(r.x), r.text) << r.x;
        // Checks the table itself: after the ten columns of key and equals sign, 20 characters
        // make the value end in column 30.
        EXPECT_EQ(r.text.size(), 20u);
    }
    EXPECT_EQ(FormatFitsInt(32), Blanks(18) + "32");
    EXPECT_EQ(FormatFitsInt(-32768), Blanks(14) + "-32768");

    // The sign must survive when the whole degrees are zero, as for -0.5. Rounding must carry
    // through all fields: 10.9999999999 has 59.9999996 seconds, which becomes +11 00 00.000 and
    // not 60.000 seconds. In 123.0681 the fraction is 245.16 seconds, hence 04 05.160.
    const struct {
        double degrees;
        const char* text;
    } angles[] = {
        {45.5, "+45 30 00.000"},        {-0.5, "-00 30 00.000"},        {0, "+00 00 00.000"},
        {-7.25, "-07 15 00.000"},       {123.0681, "+123 04 05.160"}, {10.9999999999, "+11 00 00.000"},
        {2.0000015, "+02 00 00.005"},
    };
    for (const auto& a : angles) EXPECT_EQ(FormatSexagesimal(a.degrees), a.text) << a.degrees;
}

TEST(FitsHeader, MinimalHeaderAndCardTexts) {
    TFitsStrings h;
    InitFitsHeader(h);
    EXPECT_EQ(CardsOf(h), (std::vector<std::string>{
                              "SIMPLE  =                    T", "BITPIX  =                   32",
                              "NAXIS   =                    2", "NAXIS1  =                    0",
                              "NAXIS2  =                    0", "END"}));

    SetFitsReal(h, "EXPTIME", 30, true);
    SetFitsInteger(h, "XBINNING", 2, true);
    SetFitsString(h, "OBSERVER", "O'Brien", true);
    // The key is longer than the eight columns a card has for it and is cut to LONGKEYN.
    SetFitsString(h, "LONGKEYNAME", "x", true);
    // Julian days begin at noon: the fraction 0.0610532407 is 5275 seconds, or 1:27:55, which
    // gives 13:27:55.
    SetFitsDate(h, "DATE-OBS", JulianDateToDateTime(2457318.0610532407), true);
    SetFitsSite(h, true, 7.25, -45.5);
    // The carriage return is dropped and the text is cut at column 80: the 8 columns of "COMMENT "
    // plus "ab" leave room for 70 of the 80 letters. The rest does not go on to a second card.
    AddFitsComment(h, "a\rb" + std::string(80, 'c'));
    // Skips the five mandatory cards checked above but keeps END, which shows that each new card
    // went in before it.
    const std::vector<std::string> added(h.begin() + 5, h.end());
    EXPECT_EQ(added, (std::vector<std::string>{
                         "EXPTIME =                 30.0",
                         "XBINNING=                    2",
                         "OBSERVER= 'O''Brien' ",
                         "LONGKEYN= 'x' ",
                         "DATE-OBS= '2015-10-22T13:27:55' ",
                         "SITELONG= '+07 15 00.000' ",
                         "SITELAT = '-45 30 00.000' ",
                         "COMMENT ab" + std::string(70, 'c'),
                         "END"}));
    EXPECT_EQ(GetFitsString(h, "OBSERVER"), "O'Brien");
    // The value text is found whatever the case of the key, and it comes without quotes and with
    // the doubled quote undone. Numbers lose their padding and needless decimals, and a missing
    // key gives "?" instead of an empty text.
    EXPECT_EQ(GetFitsValueText(h, "observer"), "O'Brien");
    EXPECT_EQ(GetFitsValueText(h, "EXPTIME"), "30");
    EXPECT_EQ(GetFitsValueText(h, "NOSUCH"), "?");
}

TEST(FitsHeader, SettingKeepsOrReplacesAndStripsControlCharacters) {
    TFitsStrings h;
    InitFitsHeader(h);
    SetFitsReal(h, "GAIN", 1.5, true);
    // The last argument decides about an existing card: false leaves 1.5 in place, true overwrites
    // it.
    SetFitsReal(h, "GAIN", 2.5, false);
    EXPECT_EQ(GetFitsReal(h, "GAIN"), 1.5);
    SetFitsReal(h, "GAIN", 2.5, true);
    EXPECT_EQ(GetFitsReal(h, "GAIN"), 2.5);
    EXPECT_EQ(h[h.Count() - 1], "END");

    // A file name or picture tag with a line break must not start a new card.
    SetFitsString(h, "OBJECT", "M 31\nEND", true);
    // The line feed is removed rather than replaced, so END stays inside the quoted value.
    EXPECT_EQ(h[FindFitsKey(h, "OBJECT")], "OBJECT  = 'M 31END' ");
    EXPECT_EQ(FitsHeaderBlocks(h).find("\n"), std::string::npos);

    // Neither call starts a header: a list without cards stays empty. WriteFitsGeometry, tested
    // further down, does build one from nothing.
    TFitsStrings empty;
    AddFitsCard(empty, "COMMENT x");
    SetFitsReal(empty, "GAIN", 1, true);
    EXPECT_TRUE(empty.Empty());
}

TEST(FitsHeader, KeyLookupNeedsTheEqualsInColumnNine) {
    TFitsStrings h;
    InitFitsHeader(h);
    // Index 5 is the place of END, so both cards go in before it. "exptime =" has its equals sign
    // in column 9, while the eight letters of EXPOSURE and a blank push it to column 10, which
    // makes that card invisible to key lookup.
    h.Insert(5, "exptime =                   30");
    h.Insert(5, "EXPOSURE =                  10");
    EXPECT_TRUE(HasFitsKey(h, "EXPTIME"));
    EXPECT_EQ(GetFitsReal(h, "EXPTIME"), 30);
    EXPECT_FALSE(HasFitsKey(h, "EXPOSURE"));
    EXPECT_FALSE(HasFitsKey(h, "END"));
    // Starts as true so that the check below proves the getter clears the flag for a missing key.
    bool exists = true;
    EXPECT_EQ(GetFitsReal(h, "EXPOSURE", exists), 0);
    EXPECT_FALSE(exists);
    EXPECT_EQ(GetFitsString(h, "EXPOSURE", exists), "");
    EXPECT_FALSE(exists);
    DeleteFitsKey(h, "exptime");
    EXPECT_FALSE(HasFitsKey(h, "EXPTIME"));
}

TEST(FitsHeader, NumbersOfCards) {
    // Parsing starts at index 10, behind the key and "= ". The cases cover a comment with and
    // without a blank before the slash, Fortran D exponents in both cases, and a quoted 'D1' whose
    // D must not pass for an exponent. The last card has only 9 characters, so the start index
    // lies beyond its end.
    const struct {
        const char* card;
        bool ok;
        double value;
    } cases[] = {
        {"X       =                 12.5 / note", true, 12.5},
        {"X       = 12.5/note", true, 12.5},
        {"CDELT1  = -2.7777778D-04 / deg", true, -2.7777778e-4},
        {"X       = 1.5d-2", true, 0.015},
        {"X       = 1.5E3", true, 1500},
        {"X       = +7", true, 7},
        {"X       = 'DARK'", false, 0},
        {"X       = 'D1'", false, 0},
        {"X       =                    T", false, 0},
        {"X       =", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, so the expected 0 in the failing cases shows that a failed parse resets
        // the output.
        double v = -1;
        EXPECT_EQ(ParseFitsNumber(c.card, 10, v), c.ok) << c.card;
        EXPECT_EQ(v, c.value) << c.card;
    }
}

TEST(FitsHeader, FileCardsAreEightyColumnsAndCutStringsStayQuoted) {
    TFitsStrings h;
    InitFitsHeader(h);
    SetFitsString(h, "LONGSTR", std::string(80, 'a'), true);
    const std::string& card = h[FindFitsKey(h, "LONGSTR")];
    // The parts are 10 columns of key and equals sign, 80 letters, two quotes and the trailing
    // blank. The limit of 80 columns applies when the card is read as a string or written to a
    // file, which leaves 80 - 10 - 2 = 68 letters.
    EXPECT_EQ(card.size(), 93u);  // kept as given in memory
    EXPECT_EQ(GetFitsString(h, "LONGSTR"), std::string(68, 'a'));
    EXPECT_EQ(FitsFileCard(card), "LONGSTR = '" + std::string(68, 'a') + "'");

    // The doubled quote would straddle the cut: it goes whole.
    SetFitsString(h, "QUOTED", std::string(67, 'a') + "'bbb", true);
    EXPECT_EQ(FitsFileCard(h[FindFitsKey(h, "QUOTED")]), "QUOTED  = '" + std::string(67, 'a') + "' ");
    SetFitsString(h, "QUOTED", std::string(66, 'a') + "'bbb", true);
    EXPECT_EQ(FitsFileCard(h[FindFitsKey(h, "QUOTED")]), "QUOTED  = '" + std::string(66, 'a') + "'''");

    EXPECT_EQ(FitsFileCard("END"), "END" + Blanks(77));
    // Here the string closes well before column 80, so only the comment is too long and a plain
    // cut is right.
    const std::string comment = "X       = 'short'   / " + std::string(70, 'c');
    EXPECT_EQ(FitsFileCard(comment), comment.substr(0, 80));

    const std::string blocks = FitsHeaderBlocks(h);
    // A block is 36 cards of 80 columns, and the header must fill its last block.
    EXPECT_EQ(blocks.size() % 2880, 0u);
    for (size_t i = 0; i < blocks.size(); ++i) ASSERT_TRUE(blocks[i] >= 32 && blocks[i] <= 126);
}

TEST(FitsHeader, HeaderWrittenByAstropyReadsWithAstropysValues) {
    const std::string dir = std::string(VELMORIX_TEST_DATA) + "/fits/";
    std::ifstream file(dir + "astropy_header.fits", std::ios::binary);
    ASSERT_TRUE(file);
    TFitsStrings h;
    int blocks = 0;
    ASSERT_TRUE(ReadFitsHeader(h, file, blocks));
    EXPECT_EQ(h[h.Count() - 1], "END");

    // Each line holds a key, a kind and a value separated by tabs. The #datastart line is
    // different: its second field is the byte offset at which the data begin, which must equal the
    // size of the blocks read.
    std::ifstream values(dir + "astropy_header.values");
    std::string line;
    int checked = 0;
    while (std::getline(values, line)) {
        std::istringstream fields(line);
        std::string key, kind, value;
        std::getline(fields, key, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, value);
        if (key == "#datastart") {
            EXPECT_EQ(blocks * 2880, std::stoi(kind));
            continue;
        }
        // For kinds other than int, float and str this is the only check made.
        ASSERT_TRUE(HasFitsKey(h, key)) << key;
        if (kind == "int" || kind == "float") {
            double expected = 0;
            ASSERT_TRUE(TryParseDouble(value, expected)) << value;
            EXPECT_EQ(GetFitsReal(h, key), expected) << key;
        } else if (kind == "str") {
            EXPECT_EQ(GetFitsString(h, key), value) << key;
            EXPECT_EQ(GetFitsValueText(h, key), value) << key;
        }
        ++checked;
    }
    // Without this the test would pass if the values file were missing or empty, because the loop
    // would never run.
    EXPECT_GT(checked, 40);
    int history = 0;
    for (const auto& c : h) history += c.starts_with("HISTORY made by");
    EXPECT_EQ(history, 1);
}

TEST(FitsHeader, BlockReaderReadsToEndAndFallsBackOnBrokenFiles) {
    // Joins the cards and pads the result with blanks to one block. More than 36 cards would be
    // cut off by the resize, so callers must stay within that.
    auto block = [](std::vector<std::string> cards) {
        std::string b;
        for (const auto& c : cards) b += FileCard(c);
        b.resize(2880, ' ');
        return b;
    };
    // A header of more than 50 blocks is read whole.
    std::string big;
    for (int k = 0; k < 60; ++k) {
        std::vector<std::string> cards;
        // K and seven digits fill the eight key columns, and the running number keeps all 2160
        // keys distinct.
        for (int i = 0; i < 36; ++i) cards.push_back("K" + FormatIntZeroPadded(k * 36 + i, 7) + "= " + FormatFitsInt(i));
        big += block(cards);
    }
    // The block of \x01 bytes stands for data behind the header. It must not be counted, so 61
    // blocks are expected: 60 full ones and the one with LAST and END.
    big += block({"LAST    =                    7", "END"}) + std::string(2880, '\x01');
    TFitsStrings h;
    int blocks = 0;
    std::istringstream in(big);
    ASSERT_TRUE(ReadFitsHeader(h, in, blocks));
    EXPECT_EQ(blocks, 61);
    EXPECT_EQ(h.Count(), 60 * 36 + 2);
    EXPECT_EQ(GetFitsReal(h, "LAST"), 7);

    // Runs of blank cards become one; a Latin-1 byte before END is read as its character.
    std::istringstream blanks(block({"A       = 1", "", "", "", "B       = 'caf\xE9'", "", "END"}));
    ASSERT_TRUE(ReadFitsHeader(h, blanks, blocks));
    EXPECT_EQ(CardsOf(h), (std::vector<std::string>{"A       = 1", "", "B       = 'caf\u00E9'", "", "END"}));
    EXPECT_EQ(blocks, 1);

    // No END before the file ends: the first 36 cards, one block.
    std::istringstream cut(big.substr(0, 3 * 2880 + 100));
    ASSERT_TRUE(ReadFitsHeader(h, cut, blocks));
    EXPECT_EQ(h.Count(), 36);
    EXPECT_EQ(blocks, 1);

    // A block of foreign bytes ends the read even though an END follows much later.
    std::string binary = big.substr(0, 2880);
    for (int i = 0; i < 2880; ++i) binary += static_cast<char>(i % 256);
    binary += big;
    std::istringstream garbled(binary);
    ASSERT_TRUE(ReadFitsHeader(h, garbled, blocks));
    EXPECT_EQ(h.Count(), 36);
    EXPECT_EQ(blocks, 1);
    // The stream stands behind the foreign block, which proves the reader stopped there and did
    // not search on for the later END. The block count is still 1, so after a fallback it does not
    // give the stream position.
    EXPECT_EQ(garbled.tellg(), 2 * 2880);

    // Empty input counts as a successful read, and the cards left in h by the previous read must
    // be gone.
    std::istringstream none("");
    ASSERT_TRUE(ReadFitsHeader(h, none, blocks));
    EXPECT_TRUE(h.Empty());
}

TEST(FitsHeader, WrittenHeaderPassesFitsverifyAndReadsBack) {
    TFitsStrings h;
    InitFitsHeader(h);
    // With no axes the file needs no data after the header, so the header blocks alone can be
    // given to fitsverify. The NAXISn cards must go too, since NAXIS 0 allows none.
    SetFitsInteger(h, "NAXIS", 0, true);
    DeleteFitsKey(h, "NAXIS1");
    DeleteFitsKey(h, "NAXIS2");
    SetFitsReal(h, "EXPTIME", 30, true);
    SetFitsReal(h, "CCD-TEMP", -12.5, true);
    SetFitsReal(h, "SMALLVAL", 0.0005, true);
    SetFitsReal(h, "BIGVAL", 1e10, true);
    SetFitsInteger(h, "XBINNING", 2, true);
    SetFitsString(h, "OBSERVER", "O'Brien", true);
    // The 66 letters and the doubled quote take exactly the 68 columns available, so the file
    // keeps the quote and loses every b, as the read-back below expects.
    SetFitsString(h, "LONGSTR", std::string(66, 'a') + "'bbbbbbbbbbbbbbb", true);
    SetFitsDate(h, "DATE-OBS", JulianDateToDateTime(2457318.0610532407), true);
    SetFitsSite(h, true, 7.25, -45.5);
    SetFitsVisu(h, 10, 2000.5, 3);
    WritePolyToHeader(h, 21.5, -1.0857);
    AddFitsComment(h, "written by the header test");
    WriteAnnotationsToHeader(h, {std::string(100, 'x'), "short"});
    SetCombinedDate(h, 3, false, 0);

    // mkstemp overwrites the six X characters in place, so it needs a writable buffer. path points
    // into pattern, which must not be changed or destroyed while path is in use.
    std::string pattern = std::filesystem::temp_directory_path() / "velmorix-header-XXXXXX";
    char* path = pattern.data();
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed, because the file is opened again through streams.
    close(fd);
    { std::ofstream(path, std::ios::binary) << FitsHeaderBlocks(h); }

    // The writing stream was a temporary that ended with its statement, so its data are flushed
    // before the file is opened here.
    std::ifstream in(path, std::ios::binary);
    TFitsStrings back;
    int blocks = 0;
    ASSERT_TRUE(ReadFitsHeader(back, in, blocks));
    EXPECT_EQ(blocks * 2880, static_cast<int>(ReadAll(path).size()));
    EXPECT_EQ(GetFitsString(back, "OBSERVER"), "O'Brien");
    EXPECT_EQ(GetFitsString(back, "LONGSTR"), std::string(66, 'a') + "'");
    EXPECT_EQ(GetFitsReal(back, "BIGVAL"), 1e10);
    EXPECT_EQ(GetFitsReal(back, "SMALLVAL"), 0.0005);
    std::vector<std::string> lines;
    ReadAnnotationsFromHeader(back, lines);
    ASSERT_EQ(lines.size(), 2u);
    // Annotation text is padded with blanks to fill its cards, so the padding is trimmed before
    // comparing.
    EXPECT_EQ(TrimRightText(lines[0]), std::string(100, 'x'));
    EXPECT_EQ(TrimRightText(lines[1]), "short");

    if (std::system("command -v fitsverify >/dev/null 2>&1") != 0) {
        // Clean-up has to come first, because GTEST_SKIP returns from the test.
        unlink(path);
        GTEST_SKIP() << "fitsverify is not installed";
    }
    const std::string output = std::string(path) + ".out";
    const int rc = std::system(("fitsverify -q " + std::string(path) + " >" + output + " 2>&1").c_str());
    // On failure the captured output of fitsverify is shown, which is why it is deleted only
    // afterwards.
    EXPECT_EQ(rc, 0) << ReadAll(output);
    unlink(output.c_str());
    unlink(path);
}

TEST(FitsHeader, TextOfPictureChunkAndMergedCards) {
    TFitsStrings h;
    // The length 12 is given explicitly because the text has a zero byte after FITS_HEADER, at
    // which a plain C string would end.
    const std::string text = std::string("FITS_HEADER\0", 12) +
                             "SIMPLE  =                    T\nBITPIX  =                   16\nNAXIS   = 2\n"
                             "OBJECT  = 'M 31'\r\nEND\nEXPTIME =                  5.0\nEND\n   \ntail without line feed";
    // The picture's own size, colour flag and bit depth win over the text: NAXIS 2 becomes 3 and
    // the three axis cards are put in behind it. The first END does not stop the parse, so EXPTIME
    // is kept, but a single END closes the result. The blank line and the unterminated tail are
    // left out.
    ParseFitsHeaderText(h, text, 100, 50, true, 16);
    EXPECT_EQ(CardsOf(h), (std::vector<std::string>{
                              "SIMPLE  =                    T", "BITPIX  = " + FormatFitsInt(16),
                              "NAXIS   = " + FormatFitsInt(3), "NAXIS1  = " + FormatFitsInt(100),
                              "NAXIS2  = " + FormatFitsInt(50), "NAXIS3  = " + FormatFitsInt(3),
                              "OBJECT  = 'M 31'", "EXPTIME =                  5.0", "END "}));

    // A carriage return also separates cards. Blanks around a card and the control character are
    // stripped, so NAXIS1 is recognised and replaces 100, while the new cards go in before the
    // closing "END " even with its trailing blank.
    MergeFitsCards(h, "GAIN    =                  1.5\rCOMMENT hello\n  NAXIS1  =                  640  \x01");
    EXPECT_EQ(GetFitsReal(h, "GAIN"), 1.5);
    EXPECT_EQ(GetFitsReal(h, "NAXIS1"), 640);
    EXPECT_EQ(h[h.Count() - 2], "COMMENT hello");
    EXPECT_EQ(h[h.Count() - 1], "END ");
}

TEST(FitsHeader, GeometryCards) {
    // The expected fields are code, naxis, naxis1, naxis2, bzero and bscale. The code equals
    // BITPIX for 16 and 32, becomes 33 and 65 for -32 and -64, and is 99 for the unsupported -16.
    // Three axes count only if NAXIS3 is 3; a third axis of 1 or without a length falls back to
    // two. Axis lengths are limited to 0 through 99999.
    const struct {
        std::initializer_list<const char*> cards;
        TFitsGeometry g;
    } cases[] = {
        {{"BITPIX  = 16", "NAXIS1  = 640", "NAXIS2  = 480"}, {16, 2, 640, 480, 0, 1}},
        {{"BITPIX  = -32"}, {33, 2, 0, 0, 0, 1}},
        {{"BITPIX  = -64"}, {65, 2, 0, 0, 0, 1}},
        {{"BITPIX  = -16"}, {99, 2, 0, 0, 0, 1}},
        {{"NAXIS   = 3", "NAXIS3  = 1"}, {32, 2, 0, 0, 0, 1}},
        {{"NAXIS   = 3", "NAXIS3  = 3"}, {32, 3, 0, 0, 0, 1}},
        {{"NAXIS   = 3"}, {32, 2, 0, 0, 0, 1}},
        {{"NAXIS   = 4", "NAXIS3  = 3"}, {32, 3, 0, 0, 0, 1}},
        {{"NAXIS1  = 123456", "NAXIS2  = -5"}, {32, 2, 99999, 0, 0, 1}},
        {{"BZERO   = 32768", "BSCALE  = 2.0"}, {32, 2, 0, 0, 32768, 2}},
    };
    for (const auto& c : cases) {
        const TFitsGeometry g = ParseFitsGeometry(HeaderWith(c.cards));
        // The messages name a case by its first card, so each case needs at least one.
        EXPECT_EQ(g.code, c.g.code) << *c.cards.begin();
        EXPECT_EQ(g.naxis, c.g.naxis) << *c.cards.begin();
        EXPECT_EQ(g.naxis1, c.g.naxis1) << *c.cards.begin();
        EXPECT_EQ(g.naxis2, c.g.naxis2) << *c.cards.begin();
        EXPECT_EQ(g.bzero, c.g.bzero) << *c.cards.begin();
        EXPECT_EQ(g.bscale, c.g.bscale) << *c.cards.begin();
    }
    TFitsStrings noWidth = HeaderWith({});
    DeleteFitsKey(noWidth, "NAXIS1");
    EXPECT_EQ(ParseFitsGeometry(noWidth).naxis1, 0);
}

TEST(FitsHeader, WritingGeometryAndBzero) {
    TFitsStrings h;
    // Starts from an empty list, so the mandatory cards and END must all be created here. The true
    // flag asks for colour and yields NAXIS 3 with NAXIS3 = 3.
    WriteFitsGeometry(h, 640, 480, 16, true);
    SetFitsBzero(h, 32768);
    EXPECT_EQ(CardsOf(h), (std::vector<std::string>{
                              "SIMPLE  =                    T", "BITPIX  = " + FormatFitsInt(16),
                              "NAXIS   = " + FormatFitsInt(3), "NAXIS1  = " + FormatFitsInt(640),
                              "NAXIS2  = " + FormatFitsInt(480), "NAXIS3  = " + FormatFitsInt(3),
                              "BZERO   = " + FormatFitsReal(32768), "BSCALE  = " + FormatFitsReal(1), "END"}));
    // Rewriting as a mono picture removes NAXIS3, which moves BZERO up from index 6 to index 5.
    WriteFitsGeometry(h, 320, 240, -32, false);
    SetFitsBzero(h, -1.5);
    EXPECT_EQ(h[4], "NAXIS2  = " + FormatFitsInt(240));
    EXPECT_EQ(h[5], "BZERO   = " + FormatFitsReal(-1.5));
    EXPECT_FALSE(HasFitsKey(h, "NAXIS3"));
    // An offset of zero is expressed by having neither card.
    SetFitsBzero(h, 0);
    EXPECT_FALSE(HasFitsKey(h, "BZERO") || HasFitsKey(h, "BSCALE"));

    // A one-axis header read from a file keeps its other cards.
    TFitsStrings line;
    for (const char* c : {"SIMPLE  =                    T", "BITPIX  =                    8",
                          "NAXIS   =                    1", "NAXIS1  =                   10",
                          "EXTEND  =                    T", "OBJECT  = 'M 31'", "END"})
        line.Add(c);
    WriteFitsGeometry(line, 4, 3, 16, false);
    // The seven cards grow by one: NAXIS2 is put in directly behind NAXIS1, and nothing else is
    // lost.
    EXPECT_EQ(line.Count(), 8);
    EXPECT_EQ(line[4], "NAXIS2  = " + FormatFitsInt(3));
    EXPECT_TRUE(HasFitsKey(line, "EXTEND"));
    EXPECT_EQ(GetFitsString(line, "OBJECT"), "M 31");
}

TEST(FitsHeader, DisplayLevelsExposureAndPosition) {
    TFitsStrings h;
    InitFitsHeader(h);
    double low = 0, high = 0;
    // The curve and type start with junk to show that a failed call resets them to an empty text
    // and 0.
    std::string curve = "x";
    int type = 9;
    EXPECT_FALSE(GetFitsVisu(h, low, high, curve, type));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(curve, "");
    SetFitsVisu(h, 10, 2000.5, 3);
    SetFitsString(h, "QVISUCRV", "0 0 65535 65535", true);
    EXPECT_TRUE(GetFitsVisu(h, low, high, curve, type));
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 2000.5);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(curve, "0 0 65535 65535");

    // Without a card the exposure is 0. EXPTIME takes precedence once both keys exist, and half of
    // its 30 seconds is 15/86400 of a day.
    EXPECT_EQ(GetExposureTime(h), 0);
    SetFitsReal(h, "EXPOSURE", 10, true);
    EXPECT_EQ(GetExposureTime(h), 10);
    SetFitsReal(h, "EXPTIME", 30, true);
    EXPECT_EQ(GetExposureTime(h), 30);
    EXPECT_DOUBLE_EQ(GetHalfExposureDays(h), 15.0 / 86400);

    std::string date, time;
    SetFitsString(h, "DATE-OBS", "2015-10-22", true);
    SetFitsString(h, "UT", "20:30:00", true);
    GetFitsDateTime(h, date, time);
    EXPECT_EQ(date, "2015-10-22");
    EXPECT_EQ(time, "20:30:00");
    // TIME-OBS is preferred to UT when DATE-OBS carries no time of its own.
    SetFitsString(h, "TIME-OBS", "20:31:00", true);
    GetFitsDateTime(h, date, time);
    EXPECT_EQ(time, "20:31:00");

    std::string ra, dec;
    // The sources are tried by rank: SCOPEPOS, a single text split into two coordinates, gives way
    // to the OBJCTRA and OBJCTDEC pair. A pair counts only when complete, so RA alone changes
    // nothing.
    SetFitsString(h, "SCOPEPOS", "12 30 00  +45 00 00", true);
    GetFitsRaDec(h, ra, dec);
    EXPECT_EQ(ra, "12 30 00");
    EXPECT_EQ(dec, "+45 00 00");
    SetFitsString(h, "OBJCTRA", "01 02 03", true);
    SetFitsString(h, "OBJCTDEC", "-04 05 06", true);
    GetFitsRaDec(h, ra, dec);
    EXPECT_EQ(ra + dec, "01 02 03-04 05 06");
    SetFitsString(h, "RA", "10.5", true);
    GetFitsRaDec(h, ra, dec);  // DEC missing: the object pair stands
    EXPECT_EQ(ra, "01 02 03");
}

TEST(FitsHeader, RotationOfTheCdMatrixMatchesWcslib) {
    std::ifstream in(std::string(VELMORIX_TEST_DATA) + "/fits/crota_cases.values");
    double cdelt1, cdelt2, crota2, cd11, cd12, cd21, cd22;
    int n = 0;
    // Each row holds the expected scales and rotation, then the four matrix elements passed in.
    // The count after the loop catches a missing or shortened file, which would otherwise pass
    // unnoticed.
    while (in >> cdelt1 >> cdelt2 >> crota2 >> cd11 >> cd12 >> cd21 >> cd22) {
        double c1 = 0, c2 = 0, r = 0;
        CdToCdeltCrota(cd11, cd12, cd21, cd22, c1, c2, r);
        EXPECT_NEAR(c1, cdelt1, 1e-15) << n;
        EXPECT_NEAR(c2, cdelt2, 1e-15) << n;
        EXPECT_NEAR(r, crota2, 1e-9) << n;
        ++n;
    }
    EXPECT_EQ(n, 5);
}

TEST(FitsHeader, PlateSolutionCards) {
    TFitsStrings h;
    InitFitsHeader(h);
    // Leftovers of an earlier solution and polynomial, which must be gone by the end of the test.
    SetFitsReal(h, "CDELT1", 1, true);
    SetFitsReal(h, "APOLY3", 1, true);
    // Other forms of a solution, as other programs write them: they must not stay beside ours.
    const char* others[] = {"PC001001", "PC1_1", "PC1_2", "PC2_1", "PC2_2", "CD001001", "CD002002"};
    for (const char* key : others) SetFitsReal(h, key, 0.5, true);
    const double ra0 = 0.5, dec0 = 0.7;
    // Two rows of a linear map from pixels to standard coordinates in radians: the first is
    // plate[0]*x + plate[1]*y + plate[2], the second uses the last three values. Both vanish near
    // x = 330.19 and y = 320.75.
    const std::array<double, 6> plate{-4e-6, 1e-6, 1e-3, 1.2e-6, 5e-6, -2e-3};
    WriteWcsToHeader(h, ra0, dec0, plate);
    for (const char* key : others) EXPECT_FALSE(HasFitsKey(h, key)) << key;
    EXPECT_EQ(GetFitsString(h, "CTYPE1"), "RA---TAN");
    EXPECT_EQ(GetFitsString(h, "CTYPE2"), "DEC--TAN");
    EXPECT_EQ(GetFitsReal(h, "EQUINOX"), 2000);
    EXPECT_NEAR(GetFitsReal(h, "CRVAL1"), ra0 / kDegree, 1e-9);
    EXPECT_NEAR(GetFitsReal(h, "CRVAL2"), dec0 / kDegree, 1e-9);
    // The reference pixel is where the standard coordinates vanish.
    const double x = GetFitsReal(h, "CRPIX1") - 1, y = GetFitsReal(h, "CRPIX2") - 1;
    EXPECT_NEAR(plate[0] * x + plate[1] * y + plate[2], 0, 1e-12);
    EXPECT_NEAR(plate[3] * x + plate[4] * y + plate[5], 0, 1e-12);
    EXPECT_NEAR(GetFitsReal(h, "CD2_1"), plate[3] / kDegree, 1e-15);
    EXPECT_EQ(GetFitsReal(h, "CROTA1"), 0);
    WritePolyToHeader(h, 21.5, -1.0857);
    EXPECT_EQ(GetFitsReal(h, "PPOLY1"), -1.0857);

    // Put back so that DeleteWcsKeys has to remove this form by itself, not only the writer.
    // EQUINOX survives both deletions.
    SetFitsReal(h, "PC2_1", 0.5, true);
    DeleteWcsKeys(h);
    DeletePolyKeys(h);
    std::vector<std::string> left(h.begin() + 5, h.end());
    EXPECT_EQ(left, (std::vector<std::string>{"EQUINOX = " + FormatFitsReal(2000), "END"}));
}

TEST(FitsHeader, AnnotationLinesWrapIntoCommentCards) {
    TFitsStrings h;
    InitFitsHeader(h);
    // The prefix takes 18 columns and the closing mark one, which leaves 61 for text. A "}" ends
    // an annotation and a "_" says that it goes on in the next card, so 62 letters need two cards
    // and an empty line still takes one.
    const std::string prefix = "COMMENT {ANNOTATE ";
    WriteAnnotationsToHeader(h, {std::string(61, 'a'), std::string(62, 'b'), ""});
    const std::vector<std::string> cards(h.begin() + 5, h.end() - 1);
    EXPECT_EQ(cards, (std::vector<std::string>{prefix + std::string(61, 'a') + "}",
                                               prefix + std::string(61, 'b') + "_",
                                               prefix + "b" + Blanks(60) + "}", prefix + Blanks(61) + "}"}));
    std::vector<std::string> lines;
    ReadAnnotationsFromHeader(h, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(61, 'a'));
    EXPECT_EQ(TrimRightText(lines[1]), std::string(62, 'b'));

    // Rewriting replaces the old cards; a foreign card inside a line drops that line.
    WriteAnnotationsToHeader(h, {std::string(70, 'c'), "d"});
    // Five mandatory cards, two for the 70 letters, one for "d", and END. Index 6 below therefore
    // falls between the two halves of the first line.
    EXPECT_EQ(h.Count(), 5 + 3 + 1);
    h.Insert(6, "COMMENT in between");
    ReadAnnotationsFromHeader(h, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TrimRightText(lines[0]), "d");
}

TEST(FitsHeader, PreviewSummary) {
    TFitsStrings h;
    InitFitsHeader(h);
    for (const char* c : {"OBJECT  = 'M 31'                        / the target", "FILTER  = 'R'",
                          "COMMENT FILE_VER = 3", "COMMENT Original file: x.fit", "HISTORY C:\\images\\m31.fit",
                          "COMMENT a note", "COMMENT ''", "QVISUMIN=                  0.0",
                          "DATE-OBS= '2015-10-22T13:27:55'", "EXPOSURE=                 30.0"})
        AddFitsCard(h, c);
    std::vector<std::string> lines;
    FormatHeaderSummary(h, lines);
    // Keyed cards come out in alphabetical order whatever the order they were added in, and the
    // note follows without its keyword. The T in the date becomes a blank and the comment after
    // the slash is dropped. File bookkeeping, history, the empty comment, display levels and the
    // mandatory cards are left out.
    EXPECT_EQ(lines, (std::vector<std::string>{"DATE-OBS= '2015-10-22 13:27:55'", "EXPOSURE=                 30.0",
                                               "FILTER  = 'R'", "OBJECT  = 'M 31'", "a note"}));
}

TEST(FitsHeader, CombinedDate) {
    TFitsStrings h;
    InitFitsHeader(h);
    SetFitsString(h, "DATE-OBS", "2015-10-22T20:30:00", true);
    SetFitsString(h, "TIME-OBS", "20:30:00", true);
    SetFitsString(h, "DATE-LOC", "2015-10-22T22:30:00", true);
    TFitsStrings single = h;
    // With only one picture there is nothing to combine, so the header stays untouched even though
    // a date is passed.
    SetCombinedDate(single, 1, true, 2457318.0);
    EXPECT_EQ(single, h);

    // The last argument is the sum of the dates, not their mean. Divided by 4 it gives 2457318.75,
    // which is 18 hours after noon on 22 October and so 06:00 on the 23rd. TIME-OBS and DATE-LOC
    // would contradict the new date and are removed.
    SetCombinedDate(h, 4, true, 2457318.0 + 2457318.5 + 2457319.0 + 2457319.5);
    EXPECT_EQ(GetFitsString(h, "DATE-OBS"), "2015-10-23T06:00:00");
    EXPECT_EQ(GetFitsReal(h, "JD"), 2457318.75);
    EXPECT_FALSE(HasFitsKey(h, "TIME-OBS") || HasFitsKey(h, "DATE-LOC"));
    EXPECT_EQ(GetFitsReal(h, "NCOMBINE"), 4);
    EXPECT_NE(std::find(h.begin(), h.end(), "COMMENT JD and DATE-OBS are the average of 4 dates"), h.end());
}

TEST(FitsHeader, HeaderKeysInTexts) {
    TFitsStrings h;
    InitFitsHeader(h);
    SetFitsReal(h, "EXPTIME", 30, true);
    SetFitsString(h, "OBJECT", "M 31", true);
    SetFitsString(h, "DATE-OBS", "2015-10-22T13:27:55", true);
    // Only upper-case names of more than one letter are replaced. A name may contain a hyphen but
    // ends at a full stop or exclamation mark, which is kept. A % directly behind a replaced name
    // does not start another one, and an unknown key becomes "?".
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Exp %EXPTIME s", "Exp 30 s"},
        {"%exptime", "%exptime"},
        {"50%", "50%"},
        {"%OBJECT", "M 31"},
        {"%OBJECT%EXPTIME", "M 31%EXPTIME"},
        {"%MISSING!", "?!"},
        {"on %DATE-OBS.", "on 2015-10-22T13:27:55."},
        {"%E", "%E"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandHeaderKeys(h, c.text), c.expanded) << c.text;
}

TEST(FitsHeader, MergedCardsLandAsAddedAndSetOneByOne) {
    // The pieces stress what a bulk merge could get wrong: keys repeated within the text or in
    // another case, END among the pieces, and NAXIS1 without its equals sign. "COMMENT =b" has an
    // equals sign in column 9 like a keyed card but must still be added, not set.
    const struct {
        std::vector<std::string> header;
        std::vector<std::string> pieces;
    } cases[] = {
        {{"SIMPLE  = T", "GAIN    = 0", "END"},
         {"GAIN    = 1", "COMMENT a", "gain    = 2", "END", "OBJECT  = 'x'", "NAXIS1  = 5", "NAXIS1  x",
          "NAXIS1  = 6", "COMMENT =b", "COMMENT =c"}},
        // Without END at its end cards are added at the end, until one of them is an END card.
        {{"SIMPLE  = T", "NAXIS1  = 3"}, {"A       = 1", "NAXIS1  = 4", "END", "B       = 2", "A       = 5", "END     = 3"}},
        {{"K       = 1", "K       = 2", "end     = 1"}, {"K       x", "K       = 3", "END     = 2", "C       = 1", "K       = 4"}},
        {{"END"}, {"X       = 1", "X       = 2"}},
        {{}, {"X       = 1", "COMMENT y"}},
    };
    for (const auto& c : cases) {
        // The expected cards are not written out: the single calls on oneByOne are the reference
        // that one merge of the joined text has to match, including order and duplicates.
        TFitsStrings merged, oneByOne;
        for (const std::string& card : c.header) merged.Add(card), oneByOne.Add(card);
        std::string text;
        for (const std::string& piece : c.pieces) {
            text += piece + "\n";
            if (piece.starts_with("COMMENT"))
                AddFitsCard(oneByOne, piece);
            else
                SetFitsCard(oneByOne, piece);
        }
        MergeFitsCards(merged, text);
        EXPECT_EQ(CardsOf(merged), CardsOf(oneByOne)) << text;
    }
}
