// The header of a camera frame as a FITS file: the committed file holds these bytes, astropy's
// reading of it (camera_frame.values) finds every card and a JD that matches its own JD of
// DATE-OBS, and fitsverify finds no fault.
#include "plugin/picamdesk/host/uCcdImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

const std::string kData = std::string(VELMORIX_TEST_DATA) + "/plugin/";

std::string FrameFile() {
    TCameraHeader h;
    h.width = 8;
    h.height = 4;
    h.seconds = 0.5;
    h.temperature = -10.5;
    // 2024-03-05 21:07:30.37 UT; DATE-OBS keeps the tenths.
    h.utStart = 45356 + (21 * 3600 + 7 * 60 + 30.37) / 86400.0;
    h.localStart = h.utStart + 1.0 / 24;
    h.object = "M 57";
    h.filter = "Red";
    std::string text = BuildCameraHeader(h), file;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string card = text.substr(start, end - start);
        file += card + std::string(80 - card.size(), ' ');
        start = end + 2;
    }
    file.resize(2880, ' ');
    file.append(2880, '\0');
    return file;
}

TEST(CameraFrameFile, AstropyReadsTheCardsAndAgreesOnTheJulianDate) {
    std::ifstream in(kData + "camera_frame.fits", std::ios::binary);
    ASSERT_TRUE(in);
    EXPECT_EQ(FrameFile(), std::string(std::istreambuf_iterator<char>(in), {}));

    std::ifstream values(kData + "camera_frame.values");
    ASSERT_TRUE(values);
    std::map<std::string, std::string> read;
    for (std::string line; std::getline(values, line);) {
        const size_t blank = line.find(' ');
        read[line.substr(0, blank)] = line.substr(blank + 1);
    }
    EXPECT_EQ(read["EXPTIME"], "0.5");
    EXPECT_EQ(read["EXPOSURE"], "0.5");
    EXPECT_EQ(read["TEMPERAT"], "-10.5");
    EXPECT_EQ(read["OBJECT"], "'M 57'");
    EXPECT_EQ(read["FILTER"], "'Red'");
    EXPECT_EQ(read["DATE-OBS"], "'2024-03-05T21:07:30.3'");
    EXPECT_EQ(read["DATE-LOC"], "'2024-03-05T22:07:30.3'");
    ASSERT_FALSE(read["JD"].empty());
    ASSERT_FALSE(read["astropy-jd"].empty());
    EXPECT_NEAR(std::stod(read["JD"]), std::stod(read["astropy-jd"]), 2e-6);
}

TEST(CameraFrameFile, FitsverifyFindsNoFault) {
    if (std::system("command -v fitsverify >/dev/null 2>&1") != 0) GTEST_SKIP() << "fitsverify is not installed";
    const std::string path = kData + "camera_frame.fits";
    EXPECT_EQ(std::system(("fitsverify -q -e '" + path + "' >/dev/null 2>&1").c_str()), 0);
}

} // namespace

