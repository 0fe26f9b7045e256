// Every file family the program writes: a save that fails as a full disk would answers false and
// leaves a line naming the file in the session log.
#include "core/ImaColor.h"
#include "core/ImaWriters.h"
#include "core/LibBitmap.h"
#include "core/LibFolders.h"
#include "core/LibLog.h"
#include "core/LibSafeFile.h"
#include "core/uVelmorix.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct TSaveCase {
    const char* Name;
    const char* File;
    TSaveFormat Format;
};

class SaveFailure : public testing::TestWithParam<TSaveCase> {};

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream file(LogSessionFile());
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

bool LoggedFor(const std::string& path) {
    for (const std::string& line : LogLines())
        if (line.find(" warning files: ") != std::string::npos && line.find(path) != std::string::npos) return true;
    return false;
}

// A session of the test's own, closed afterwards.
struct TTestSession {
    explicit TTestSession(const std::string& folder) { EXPECT_TRUE(OpenLogSession(folder)); }
    ~TTestSession() { CloseLogSession(); }
};

} // namespace

TEST_P(SaveFailure, AFullDiskFailsTheSaveAndIsLogged) {
    TTempHome home;
    const TTestSession session(home.root + "log/");
    const std::string path = home.root + GetParam().File;
    TQImage image;
    image.Allocate(16, 8, false);
    image.Fill(100);
    TBitmap view(16, 8, TPixelFormat::pf24bit);
    bool saved = true;
    {
        TScopedWriteFailure full;
        saved = IsViewFormat(GetParam().Format) ? SaveImageView(view, path, GetParam().Format, 90)
                                                : SaveImageData(image, path, GetParam().Format);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(LoggedFor(path)) << "no log line for " << path;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SaveFailure,
    testing::Values(TSaveCase{"Fits", "a.fit", TSaveFormat::Fits}, TSaveCase{"PngFits", "a.png", TSaveFormat::PngFits},
                    TSaveCase{"TiffData", "a.tif", TSaveFormat::TiffData}, TSaveCase{"Ascii", "a.txt", TSaveFormat::Ascii},
                    TSaveCase{"Raw", "a.raw", TSaveFormat::Raw}, TSaveCase{"Jpeg", "v.jpg", TSaveFormat::Jpeg},
                    TSaveCase{"Png8", "v.png", TSaveFormat::Png8}, TSaveCase{"Tiff16", "v.tif", TSaveFormat::Tiff16},
                    TSaveCase{"Bmp", "v.bmp", TSaveFormat::Bmp}),
    [](const testing::TestParamInfo<TSaveCase>& info) { return std::string(info.param.Name); });

TEST(SaveFailure, TheSettingsFileTellsTheUserAndTheLog) {
    TTempHome home;
    const TTestSession session(home.root + "log/");
    TQZOptions options;
    {
        TScopedWriteFailure full;
        EXPECT_FALSE(options.SaveOptions());
    }
    EXPECT_EQ(home.messages, std::vector<std::string>{"Cannot write file to disk"});
    EXPECT_TRUE(LoggedFor(options.ConfigFolder()));
    bool boxLogged = false;
    for (const std::string& line : LogLines()) boxLogged |= line.ends_with("error general: ERROR: Cannot write file to disk");
    EXPECT_TRUE(boxLogged);
}
