// Star files, photometry tables, sorting and the separation of the star list window; sky values
// from astropy (tests/data/stars/make_stars_fixtures.py).
#include "core/ImaReaders.h"
#include "core/LibLog.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "engine/SkyFormat.h"
#include "tests/engine/StarField.h"
#include "tests/views/DocumentFakes.h"
#include "views/StarFile.h"
#include "views/StarsRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string DataFile(const std::string& name) { return std::string(VELMORIX_TEST_DATA) + "/stars/" + name; }

TStarItem Plain() {
    TStarItem s = InitStarItem(13, 7, 0, 7, 1, 10);
    s.Xc = 12.5f;
    s.Yc = 7.25f;
    s.Adu = 1234.9;
    s.FwhmX = 2.5f;
    s.FwhmY = 2.25f;
    s.SN = 15.5f;
    return s;
}

TStarItem WithSky() {
    TStarItem s = InitStarItem(100, 51, 0, 7, 1, 10);
    s.Xc = 100.25f;
    s.Yc = 50.75f;
    s.Adu = 1e9;
    s.Ra = 150.123456;
    s.Dec = -0.5;
    s.Mag = 11.25;
    s.EPos = 0.35f;
    s.EMag = 0.02f;
    s.FwhmX = 3.1f;
    s.FwhmY = 3.2f;
    s.SN = 120.5f;
    s.FlagA = s.FlagP = s.HasCoords = s.HasMag = true;
    return s;
}

// Records the message boxes instead of showing them.
struct TMessages {
    TMessages() {
        previous = SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
            Shown.push_back(caption + "|" + text);
            return IDOK;
        });
    }
    ~TMessages() { SetMessageBoxHandler(previous); }
    std::vector<std::string> Shown;
    TMessageBoxHandler previous;
};

struct StarFiles : DocumentFixture, ::testing::Test {
    StarFiles() : folder(std::filesystem::temp_directory_path() / "starfiles") {
        std::filesystem::create_directories(folder);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path folder;
    TMessages messages;
};

} // namespace

TEST(StarFileLines, RowsWithAndWithoutCoordinates) {
    EXPECT_EQ(StarFileLine(Plain()), "12.50   7.25    00001234 999.000000 99.000000  99.000 -1.00   -1.00 2.50  2.25  "
                                     "15.50   0 0   00013 00007 07 01 10   ");
    EXPECT_EQ(StarFileLine(WithSky()), "100.25  50.75   99999999 150.123456 -0.500000  11.250 0.35    0.02  3.10  3.20  "
                                       "120.50  1 1   00100 00051 07 01 10   10 00 29.629  -00 30 00.00");
    TStarItem negative = Plain();
    negative.Adu = -5;
    EXPECT_EQ(StarFileLine(negative).substr(16, 9), "00000000 ");
}

TEST(StarFileLines, FileReadsBack) {
    TStarList stars;
    stars.Add(Plain());
    stars.Add(WithSky());
    const std::string text = StarFileText(stars);
    EXPECT_EQ(text.substr(0, 21), "Velmorix4 star file\r\n");
    TStarList back;
    const TStarFileRead read = ReadStarFileText(text, TStarOptions{}, back);
    ASSERT_TRUE(read.Ok);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_FALSE(back[0].HasCoords);
    EXPECT_FALSE(back[0].HasMag);
    EXPECT_FLOAT_EQ(back[0].Xc, 12.5f);
    EXPECT_EQ(back[0].Adu, 1234);
    EXPECT_EQ(back[0].X, 13);
    EXPECT_EQ(back[0].R3, 10);
    EXPECT_TRUE(back[1].HasCoords && back[1].HasMag && back[1].FlagA && back[1].FlagP);
    EXPECT_DOUBLE_EQ(back[1].Ra, 150.123456);
    EXPECT_DOUBLE_EQ(back[1].Dec, -0.5);
    EXPECT_EQ(back[1].Adu, 99999999);
    EXPECT_FLOAT_EQ(back[1].EPos, 0.35f);
}

TEST(StarFileLines, OutOfRangeSkyValuesAndOlderLayout) {
    TStarList stars;
    const std::string rows = "x\r\ntitles\r\n"
                             "1 2 3 120 95 99 0 0 1 1 5 1 1\r\n"
                             "4 5.6 7 10 20 12.5 0 0 1 1 5 0 1\r\n";
    TStarOptions options;
    options.R1 = 9;
    options.R2 = 2;
    options.R3 = 12;
    ASSERT_TRUE(ReadStarFileText("Velmorix star file\r\n" + rows.substr(3), options, stars).Ok);
    ASSERT_EQ(stars.Count(), 2);
    EXPECT_DOUBLE_EQ(stars[0].Ra, 120);
    EXPECT_EQ(stars[0].Dec, 0);
    EXPECT_FALSE(stars[0].HasCoords);
    EXPECT_FALSE(stars[0].HasMag); // 99 counts as missing
    EXPECT_TRUE(stars[0].FlagA);
    EXPECT_EQ(stars[1].X, 4);
    EXPECT_EQ(stars[1].Y, 6);
    EXPECT_EQ(stars[1].R1, 9);
    EXPECT_EQ(stars[1].R2, 2);
    EXPECT_EQ(stars[1].R3, 12);
    EXPECT_TRUE(stars[1].HasCoords);
    EXPECT_DOUBLE_EQ(stars[1].Mag, 12.5);
}

TEST(StarFileLines, CoordinatesOutsideTheSkyCountAsMissing) {
    for (const char* sky : {"-1e72 10", "-0.5 10", "10 -90.5", "10 -1e300"}) {
        TStarList stars;
        const std::string row = std::string("1 2 3 ") + sky + " 99 0 0 1 1 5 0 0 1 2 7 1 10";
        ASSERT_TRUE(ReadStarFileText("Velmorix4 star file\r\nt\r\n" + row, TStarOptions{}, stars).Ok) << sky;
        ASSERT_EQ(stars.Count(), 1);
        EXPECT_FALSE(stars[0].HasCoords) << sky;
    }
}

TEST(StarFileLines, BadNumbersStopTheReadingAndKeepEarlierStars) {
    const std::string good = "1 2 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10\r\n";
    const char* bad[] = {
        "1 2 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1 256", // aperture beyond 255
        "1 2 3 999 99 99 0 0 1 1 5 0 0 1 2 -1 1 10", // negative aperture
        "1 2 3 999 99 99 0 0 1 1 5 0 0 3000000000 2 7 1 10", // X beyond 32 bits
        "1 nan 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10",
        "1 2 1e999 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10",
        "1 2 3 999 99 99 0 0 1e39 1 5 0 0 1 2 7 1 10", // a width beyond Single
        "-4e38 2 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10", // a position beyond Single
        "1 2 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1", // short row
        "1 2 x 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10",
    };
    for (const char* row : bad) {
        TStarList stars;
        const TStarFileRead read =
            ReadStarFileText("Velmorix4 star file\r\nt\r\n" + good + row + "\r\n" + good, TStarOptions{}, stars);
        EXPECT_FALSE(read.Ok) << row;
        EXPECT_EQ(read.FirstLine, "Velmorix4 star file");
        EXPECT_EQ(stars.Count(), 1) << row;
    }
}

TEST_F(StarFiles, LoadShowsTheFormatErrorWithTheFirstLine) {
    TVelmoDocument& document = Windowed();
    const std::string path = Write("bad.sta", "My stars\r\nt\r\n1 2 3 999 99 99 0 0 1 1 5 0 0 1 2 7 1 10\r\nnope\r\n");
    EXPECT_FALSE(LoadStarFile(document, path));
    EXPECT_EQ(document.Stars().Count(), 1);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0], "Error|Incompatible file format\rMy stars");
}

TEST_F(StarFiles, FailedSaveKeepsTheOldFile) {
    TVelmoDocument& document = Windowed();
    document.Stars().Add(WithSky());
    const std::string path = Write("kept.sta", "old");
    ASSERT_TRUE(OpenLogSession(path + ".log/"));
    {
        TScopedWriteFailure failure;
        EXPECT_FALSE(SaveStarFile(document, path));
    }
    std::ifstream logged(LogSessionFile());
    const std::string log((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    CloseLogSession();
    EXPECT_NE(log.find("warning files: Cannot write"), std::string::npos) << log;
    EXPECT_NE(log.find(path), std::string::npos) << log;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
    EXPECT_EQ(messages.Shown.size(), 1u);
    ASSERT_TRUE(SaveStarFile(document, path));
    TVelmoDocument& other = Windowed();
    ASSERT_TRUE(LoadStarFile(other, path));
    EXPECT_EQ(other.Stars().Count(), 1);
}

TEST(PhotometryLines, CountsAndTheSignOfMinusZeroDegrees) {
    EXPECT_TRUE(ParsePhotometryLine("object 1").Skip);
    const TPhotometryLine one = ParsePhotometryLine("10 00 04.5 -00 30 00");
    ASSERT_TRUE(one.Ok && !one.Skip);
    EXPECT_DOUBLE_EQ(SkyDec(one.Numbers[3], one.Numbers[4], one.Numbers[5]), -0.5);
    EXPECT_DOUBLE_EQ(SkyDec(-12, 30, 0), -12.5);
    EXPECT_DOUBLE_EQ(SkyDec(0, 30, 0), 0.5);
    EXPECT_DOUBLE_EQ(SkyRa(one.Numbers[0], one.Numbers[1], one.Numbers[2]), 150.01875);
    EXPECT_TRUE(ParsePhotometryLine("1 2 3 4 5 6 1 2 3 4 5 6 7").Ok);
    EXPECT_FALSE(ParsePhotometryLine("1 2 3 4 5 6 1 2 3 4 5 6").Ok);
}

TEST_F(StarFiles, PhotometryTableOnATanImage) {
    std::unique_ptr<TQImage> image = LoadImageFileOrWarn(DataFile("stars_tan.fits"), false);
    ASSERT_TRUE(image && image->AstroValid);
    std::unique_ptr<TVelmoDocument> owned = CreateDocumentFromImage(std::move(image));
    ASSERT_TRUE(owned->CreateView(0));
    TVelmoDocument& document = *owned.release();
    document.UpdateDataRange();
    document.Stars().Add(Plain()); // cleared by the table

    ASSERT_TRUE(LoadStarFile(document, DataFile("photometry_13.txt")));
    EXPECT_TRUE(messages.Shown.empty());
    ASSERT_EQ(document.Stars().Count(), 2);
    std::ifstream values(DataFile("stars_tan.values"));
    for (int i = 0; i < 2; ++i) {
        std::string word;
        double x = 0, y = 0;
        values >> word >> x >> y;
        const TStarItem& star = document.Stars()[i];
        EXPECT_NEAR(star.Xc, x, 0.3) << i;
        EXPECT_NEAR(star.Yc, y, 0.3) << i;
    }
    EXPECT_FALSE(document.Stars()[0].HasMag);
    EXPECT_TRUE(document.Stars()[1].FlagP && document.Stars()[1].HasMag);
    EXPECT_DOUBLE_EQ(document.Stars()[1].Mag, 11.25);

    EXPECT_FALSE(LoadStarFile(document, DataFile("photometry_12.txt")));
    EXPECT_EQ(document.Stars().Count(), 0);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].rfind("Error|Incompatible photometry format\r10 00 04.500 -00 00 55.00", 0), 0u);
}

TEST(StarSeparation, EqualsAstropyAndTakesTheShortWayAcrossZeroHours) {
    std::ifstream in(DataFile("separations.values"));
    std::string line;
    std::vector<std::string> angles;
    int pairs = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        TStarItem a, b;
        double arcsec = 0;
        s >> word >> a.Ra >> a.Dec >> b.Ra >> b.Dec >> arcsec;
        a.HasCoords = b.HasCoords = true;
        const std::string message = SeparationMessage(a, b);
        const std::size_t minutes = message.find("= ") + 2, quote = message.find('\''), seconds = message.find('"');
        ASSERT_NE(seconds, std::string::npos) << message;
        const double text = std::stod(message.substr(minutes, quote - minutes)) * 60 +
                            std::stod(message.substr(quote + 1, seconds - quote - 1));
        EXPECT_NEAR(text, arcsec, 0.0051) << message;
        angles.push_back(message.substr(message.rfind("= ") + 2));
        ++pairs;
    }
    ASSERT_EQ(pairs, 5);
    EXPECT_EQ(angles[1], angles[2]);
    EXPECT_EQ(angles[3], angles[4]);

    TStarItem p, q;
    p.Xc = 1;
    p.Yc = 1;
    q.Xc = 4;
    q.Yc = 5;
    EXPECT_EQ(SeparationMessage(p, q), "Separation =   5.00 pixel\rAngle = 53.130\xC2\xB0");
}

TEST(StarSorting, ByColumnReversedOnTheSecondClickAndRestoredOnTheThird) {
    TStarList stars;
    for (double adu : {5.0, 9.0, 1.0, 7.0}) {
        TStarItem s = Plain();
        s.Adu = adu;
        s.Mag = -adu;
        stars.Add(s);
    }
    const auto order = [&] {
        std::string ids;
        for (int i = 0; i < stars.Count(); ++i) ids += std::to_string(stars[i].Id);
        return ids;
    };
    int sorted = -1;
    SortStars(stars, 3, sorted);
    EXPECT_EQ(order(), "2413");
    EXPECT_EQ(sorted, 3);
    SortStars(stars, 3, sorted);
    EXPECT_EQ(order(), "3142");
    EXPECT_EQ(sorted, -1);
    SortStars(stars, 0, sorted);
    EXPECT_EQ(order(), "1234");
    SortStars(stars, 10, sorted); // brightest magnitude first
    EXPECT_EQ(order(), "2413");
}

TEST(StarCells, TextsAndCaption) {
    const TStarItem sky = WithSky();
    EXPECT_EQ(StarCellText(sky, 0, 0), "1");
    EXPECT_EQ(StarCellText(Plain(), 0, 3), "1234.9");
    EXPECT_EQ(StarCellText(sky, 0, 7), "-0.500000");
    EXPECT_EQ(StarCellText(sky, 0, 9), "-00 30 00.00");
    EXPECT_EQ(StarCellText(sky, 0, 16), "3.5-1-5");
    EXPECT_EQ(StarCellText(Plain(), 0, 6), "");
    EXPECT_EQ(StarCellText(Plain(), 0, 11), "");
    EXPECT_EQ(StarsCaption("#1 m31.fit", 2, 5, 3), "Stars #1 m31.fit  [2/3]");
    EXPECT_EQ(StarsCaption("#1 m31.fit", 4, 5, 3), "Stars #1 m31.fit");
}

TEST_F(StarFiles, CopyFromAnotherImageFollowsTheShiftAndKeepsReferences) {
    // The same 12 stars, the second image shifted by (+6, -4).
    TStarField here(160, 120, 100, 5, 11), there(160, 120, 100, 5, 12);
    for (int i = 0; i < 12; ++i) {
        const double x = 20 + 30 * (i % 4) + 0.2 * i, y = 20 + 35 * (i / 4) + 0.1 * i;
        here.AddStar({x, y, 4000 + 900.0 * i, 3, 3});
        there.AddStar({x + 6, y - 4, 4000 + 900.0 * i, 3, 3});
    }
    TVelmoDocument& document = Windowed(160, 120);
    TVelmoDocument& source = Windowed(160, 120);
    here.Render().CopyTo(document.Image());
    there.Render().CopyTo(source.Image());
    document.Stars().Add(Plain()); // replaced by the copy
    source.AddStar(26 + 30, 16 + 35);
    source.AddStar(26 + 60, 16 + 70);
    source.AddStar(150, 110); // empty sky here: no star is added for it
    ASSERT_EQ(source.Stars().Count(), 3);
    TStarItem& reference = source.Stars()[0];
    reference.FlagA = reference.HasCoords = reference.FlagP = reference.HasMag = true;
    reference.Ra = 83.5;
    reference.Dec = 22.25;
    reference.Mag = 9.5;

    ASSERT_TRUE(CopyStarsFrom(document, source));
    ASSERT_EQ(document.Stars().Count(), 2);
    EXPECT_NEAR(document.Stars()[0].Xc, 51.0, 0.3);
    EXPECT_NEAR(document.Stars()[0].Yc, 55.5, 0.3);
    EXPECT_TRUE(document.Stars()[0].FlagA && document.Stars()[0].HasCoords && document.Stars()[0].FlagP);
    EXPECT_DOUBLE_EQ(document.Stars()[0].Ra, 83.5);
    EXPECT_DOUBLE_EQ(document.Stars()[0].Mag, 9.5);
    EXPECT_FALSE(document.Stars()[1].FlagA || document.Stars()[1].HasCoords || document.Stars()[1].HasMag);

    TVelmoDocument& empty = Windowed(160, 120);
    EXPECT_FALSE(CopyStarsFrom(document, empty));
    EXPECT_EQ(document.Stars().Count(), 2);
}
