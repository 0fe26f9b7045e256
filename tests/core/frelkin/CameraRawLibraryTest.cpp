// The camera RAW reader over the real decoding library, which this test program has beside it.
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaReaders.h"
#include "core/LibBitmap.h"
#include "core/LibFolders.h"
#include "core/LibUiHooks.h"
#include "core/uCameraRaw.h"
#include "core/uVelmorix.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {

std::string Fixture(const std::string& name) {
    return VELMORIX_TEST_DATA "/camera-raw/" + name;
}

// A binary 16-bit PGM or PPM of LibRaw's tools: width, height and the samples, the top row first.
struct TNetpbm {
    int width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
    uint16_t At(int x, int topRow, int channel) const {
        return samples[(static_cast<std::size_t>(topRow) * width + x) * channels + channel];
    }
};

TNetpbm ReadNetpbm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    TNetpbm image;
    file >> magic >> image.width >> image.height >> maximum;
    file.get();
    image.channels = magic == "P6" ? 3 : 1;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height * image.channels;
    std::vector<unsigned char> bytes(2 * count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file && maximum == 65535) << path;
    for (std::size_t i = 0; i < count; ++i)
        image.samples.push_back(static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    return image;
}

// Compares every pixel; image row 0 is the reference's bottom row.
void ExpectPixels(const TQImage& image, const TNetpbm& reference, const std::string& what) {
    ASSERT_EQ(image.GetWidth(), reference.width) << what;
    ASSERT_EQ(image.GetHeight(), reference.height) << what;
    ASSERT_EQ(image.IsColor(), reference.channels == 3) << what;
    int wrong = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int top = image.GetHeight() - 1 - y;
            if (reference.channels == 1) {
                wrong += image.Plane1().GetPixel(x, y) != reference.At(x, top, 0);
                continue;
            }
            float r = 0, g = 0, b = 0;
            image.GetPixelRGB(x, y, r, g, b);
            wrong +=
                r != reference.At(x, top, 0) || g != reference.At(x, top, 1) || b != reference.At(x, top, 2);
        }
    EXPECT_EQ(wrong, 0) << what;
}

class CameraRawLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixtures' capture time is a clock time without a zone.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        saved_ = Options().Dslr;
        TDslrOptions& dslr = Options().Dslr;
        dslr.DCColorSynthesis = true;
        dslr.HQInterpolation = true;
        dslr.CameraWB = false;
        dslr.SoftwareWB = false;
        dslr.Binning2x2 = false;
    }
    void TearDown() override { Options().Dslr = saved_; }

private:
    TDslrOptions saved_;
};

} // namespace

TEST_F(CameraRawLibrary, IsBoundFromTheProgramFolder) {
    EXPECT_TRUE(RawDecoder().Available());
}

TEST_F(CameraRawLibrary, DecodesAsLibRawsToolsDo) {
    const struct {
        bool colour, binning;
        const char* reference;
    } modes[] = {{true, false, "full.ppm"},
                 {true, true, "half.ppm"},
                 {false, false, "cfa.pgm"},
                 {false, true, "cfa.pgm"}};
    for (const char* pattern : {"rggb", "gbrg"})
        for (const auto& mode : modes) {
            Options().Dslr.DCColorSynthesis = mode.colour;
            Options().Dslr.Binning2x2 = mode.binning;
            TQImage image;
            ReadCameraRawImage(Fixture(std::string(pattern) + ".dng"), nullptr, image);
            const std::string what =
                std::string(pattern) + " " + mode.reference + (mode.binning ? " binned" : "");
            ASSERT_EQ(image.StatusFlags, sfRecognised) << what;
            ExpectPixels(image, ReadNetpbm(Fixture(std::string(pattern) + "_" + mode.reference)), what);
            EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS1"), image.GetWidth()) << what;
            EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 16) << what;
            EXPECT_EQ(GetFitsString(image.Header(), "DATE-OBS"), "2024-03-05T21:14:07") << what;
        }
}

TEST_F(CameraRawLibrary, APreviewIsDecodedAtHalfSizeWithTheFullGeometry) {
    Options().Dslr.DCColorSynthesis = false;
    TBitmap preview(64, 64);
    TQImage image;
    ReadCameraRawImage(Fixture("gbrg.dng"), &preview, image);
    ASSERT_EQ(image.StatusFlags, sfRecognised);
    ExpectPixels(image, ReadNetpbm(Fixture("gbrg_half.ppm")), "preview");
    EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS1"), 32);
    EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS2"), 24);
    EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS3"), 3);
}

TEST_F(CameraRawLibrary, OpensThroughTheReaderTable) {
    Options().Dslr.DCColorSynthesis = false;
    std::unique_ptr<TQImage> image = LoadImageFileOrWarn(Fixture("rggb.dng"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 32);
    EXPECT_FALSE(image->IsColor());
    // A listed extension of a file that is no RAW file goes on to the other readers.
    const std::string text = std::string(std::getenv("TMPDIR")) + "/notes.dng";
    std::ofstream(text) << "not a camera file";
    TQImage other;
    LoadImageFile(text, nullptr, other);
    EXPECT_EQ(other.StatusFlags, sfFailed);
}

TEST_F(CameraRawLibrary, TheCallersFloatingPointStateComesBack) {
    std::fenv_t before;
    std::fegetenv(&before);
    std::fesetround(FE_UPWARD);
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    TQImage image;
    ReadCameraRawImage(Fixture("rggb.dng"), nullptr, image);
    uint16_t after = 0;
    asm volatile("fnstcw %0" : "=m"(after));
    const int rounding = std::fegetround();
    std::fesetenv(&before);
    EXPECT_EQ(image.StatusFlags, sfRecognised);
    EXPECT_EQ(after, control);
    EXPECT_EQ(rounding, FE_UPWARD);
}

TEST_F(CameraRawLibrary, TheLibraryRefusesOtherFiles) {
    void* library = ::dlopen((ProgramFolder() + kRawLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto initialize = reinterpret_cast<int32_t (*)(const char*, int32_t, const char16_t*)>(
        ::dlsym(library, "di_initializew"));
    auto activate = reinterpret_cast<void (*)(int32_t*, int32_t*)>(::dlsym(library, "di_activate"));
    ASSERT_TRUE(initialize && activate);
    int32_t width = -1, height = -1;
    for (const std::string& path : {Fixture("make_dng_fixtures.py"), Fixture("missing.dng")}) {
        EXPECT_EQ(initialize(path.c_str(), 0, u""), 0) << path;
        activate(&width, &height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
    ::dlclose(library);
}

TEST_F(CameraRawLibrary, DecodingShowsTheBusyCursor) {
    std::vector<bool> calls;
    const TCursorHandler previous = SetCursorHandler([&calls](bool busy) { calls.push_back(busy); });
    TQImage image;
    ReadCameraRawImage(Fixture("rggb.dng"), nullptr, image);
    SetCursorHandler(previous);
    EXPECT_EQ(calls, std::vector<bool>{true});
}
