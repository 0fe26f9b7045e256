#include "core/ImaWriters.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaReaders.h"
#include "core/LibBitmap.h"
#include "core/LibSafeFile.h"
#include "core/uJpeg.h"
#include "core/uRasters.h"
#include "core/uVelmorix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

class TWriterFolder {
public:
    TWriterFolder() {
        std::string pattern = (fs::temp_directory_path() / "velmorix-writers-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TWriterFolder() { fs::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
    fs::path path;
};

// The raw options that describe the files of the RAW writer.
class TRawFloatOptions {
public:
    TRawFloatOptions(int width, int height, bool colour) : saved_(Options().Raw) {
        TRawOptions& raw = Options().Raw;
        raw.FileExt = "*.raw";
        raw.Kind = colour ? 6 : 1;
        raw.BitsKind = 3;
        raw.DimX = width;
        raw.DimY = height;
        raw.DimHeader = 0;
        raw.EndianPC = true;
        raw.YFlipped = false;
        raw.Priority = false;
    }
    ~TRawFloatOptions() { Options().Raw = saved_; }

private:
    TRawOptions saved_;
};

// Values of the image's range (fractions only for the text and raw formats, which keep floats).
float Value(int x, int y, int plane, float top, bool fractions) {
    const float v = std::fmod(37.0f * x + 101.0f * y + 59.0f * plane, top + 1);
    return fractions ? v - 1000.25f + 1e-6f * static_cast<float>(x) : v;
}

std::unique_ptr<TQImage> MakeImage(bool colour, float top, bool fractions) {
    auto image = std::make_unique<TQImage>();
    image->Allocate(7, 5, colour);
    for (int p = 1; p <= image->PlaneCount(); ++p)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) image->Plane(p)->SetPixel(x, y, Value(x, y, p, top, fractions));
    image->WriteGeometry();
    SetFitsString(image->Header(), "OBJECT", "M 42", true);
    return image;
}

std::unique_ptr<TQImage> Load(const std::string& path) {
    auto image = std::make_unique<TQImage>();
    LoadImageFile(path, nullptr, *image);
    EXPECT_TRUE(image->StatusFlags & sfRecognised) << path;
    return image;
}

void ExpectSamePixels(const TQImage& expected, const TQImage& actual) {
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    ASSERT_EQ(actual.IsColor(), expected.IsColor());
    for (int p = 1; p <= expected.PlaneCount(); ++p)
        for (int y = 0; y < expected.GetHeight(); ++y)
            for (int x = 0; x < expected.GetWidth(); ++x)
                ASSERT_EQ(actual.Plane(p)->GetPixel(x, y), expected.Plane(p)->GetPixel(x, y))
                    << "plane " << p << " at " << x << ", " << y;
}

// The cards without the blanks that pad them in the file.
std::vector<std::string> TrimmedCards(const TFitsStrings& header) {
    std::vector<std::string> cards;
    for (const std::string& card : header) cards.push_back(card.substr(0, card.find_last_not_of(' ') + 1));
    return cards;
}

bool ToolAccepts(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct TDataCase {
    TSaveFormat format;
    const char* name;
    bool colour;
    float top;
    bool fractions;
    int bitpix;      // read back; 0 when not checked
    bool keepsHeader; // the file carries the header cards
};

const TDataCase kDataCases[] = {
    {TSaveFormat::Fits, "a.fits", false, 60000, false, 16, true},
    {TSaveFormat::Fits, "a.fit", true, 1000, true, -32, true},
    {TSaveFormat::PngFits, "a.png", false, 255, false, 8, true},
    {TSaveFormat::PngFits, "a.png", true, 65535, false, 16, true},
    {TSaveFormat::TiffData, "a.tif", false, 255, false, 8, false},
    {TSaveFormat::TiffData, "a.tiff", false, 65535, false, 16, false},
    {TSaveFormat::TiffData, "a.tif", true, 255, false, 8, false},
    {TSaveFormat::TiffData, "a.tif", true, 40000, false, 16, false},
    {TSaveFormat::Ascii, "a.txt", false, 70000, true, 32, false},
    {TSaveFormat::Ascii, "a.txt", true, 70000, true, 32, false},
    {TSaveFormat::Raw, "a.raw", false, 70000, true, 32, false},
    {TSaveFormat::Raw, "a.raw", true, 70000, true, 32, false},
};

} // namespace

TEST(ImageWriter, DataReadsBackWithItsPixelsAndHeader) {
    for (const TDataCase& c : kDataCases) {
        SCOPED_TRACE(c.name + std::string(c.colour ? " colour" : " mono"));
        TWriterFolder folder;
        const std::string path = folder.File(c.name);
        auto image = MakeImage(c.colour, c.top, c.fractions);
        if (c.fractions && c.format == TSaveFormat::Fits) image->RealFloat = true;
        ASSERT_EQ(SaveFormatOf(path, true, false), c.format);
        ASSERT_TRUE(SaveImageData(*image, path, c.format));
        EXPECT_EQ(folder.Entries(), 1);
        TRawFloatOptions raw(image->GetWidth(), image->GetHeight(), c.colour);
        auto loaded = Load(path);
        ExpectSamePixels(*image, *loaded);
        EXPECT_EQ(GetFitsReal(loaded->Header(), "BITPIX"), c.bitpix);
        if (c.keepsHeader) {
            EXPECT_EQ(GetFitsString(loaded->Header(), "OBJECT"), "M 42");
            EXPECT_EQ(TrimmedCards(loaded->Header()), TrimmedCards(image->Header()));
        }
        if (c.format == TSaveFormat::Fits) {
            EXPECT_TRUE(ToolAccepts("fitsverify -q -e " + path));
        }
        if (c.format == TSaveFormat::PngFits) {
            EXPECT_TRUE(ToolAccepts("pngcheck -q " + path));
        }
    }
}

TEST(ImageWriter, TiffDataReadsBackThroughFreeImageToo) {
    // FreeImage's TIFF decoder is an outside reader of the same file.
    for (const bool colour : {false, true}) {
        TWriterFolder folder;
        const std::string path = folder.File("a.tif");
        auto image = MakeImage(colour, 50000, false);
        ASSERT_TRUE(SaveImageData(*image, path, TSaveFormat::TiffData));
        TQImage loaded;
        ReadFreeImageFile(path, loaded);
        ASSERT_TRUE(loaded.StatusFlags & sfRecognised);
        ExpectSamePixels(*image, loaded);
    }
}

TEST(ImageWriter, DataSamplesAreRoundedAndKeptInsideTheTiffRange) {
    TWriterFolder folder;
    const std::string path = folder.File("a.tif");
    TQImage image;
    image.Allocate(4, 1, false);
    const float values[4] = {-5, 2.5f, 3.5f, 70000};
    const float stored[4] = {0, 2, 4, 65535};
    for (int x = 0; x < 4; ++x) image.SetPixel(x, 0, values[x]);
    ASSERT_TRUE(SaveImageData(image, path, TSaveFormat::TiffData));
    auto loaded = Load(path);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(loaded->Plane1().GetPixel(x, 0), stored[x]);
}

namespace {

// A view with every channel distinct, an odd width (row padding) and a smooth part for JPEG.
TBitmap MakeView(TPixelFormat format) {
    TBitmap bitmap(9, 6, format);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            bitmap.SetPixel(x, y, static_cast<uint32_t>((20 * x + 15) << 16 | (200 - 30 * y) << 8 | (10 * x + 12 * y + 40)));
    return bitmap;
}

struct TViewCase {
    TSaveFormat format;
    const char* name;
    bool sixteenBit;
    int tolerance;     // the largest difference of a sample
    double meanTolerance; // of the mean difference
};

const TViewCase kViewCases[] = {
    {TSaveFormat::Png8, "v.png", false, 0, 0},   {TSaveFormat::Png16, "v.png", true, 0, 0},
    {TSaveFormat::Tiff8, "v.tif", false, 0, 0},  {TSaveFormat::Tiff16, "v.tiff", true, 0, 0},
    {TSaveFormat::Bmp, "v.bmp", false, 0, 0},
    // Chroma is subsampled even at the best quality, and the view has sharp colour steps.
    {TSaveFormat::Jpeg, "v.jpg", false, 20, 5},
};

} // namespace

TEST(ImageWriter, ViewReadsBackEqualToTheBitmap) {
    for (const TPixelFormat pixelFormat : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (const TViewCase& c : kViewCases) {
            SCOPED_TRACE(c.name);
            TWriterFolder folder;
            const std::string path = folder.File(c.name);
            const TBitmap view = MakeView(pixelFormat);
            ASSERT_EQ(SaveFormatOf(path, false, c.sixteenBit), c.format);
            ASSERT_TRUE(SaveImageView(view, path, c.format, 1));
            EXPECT_EQ(folder.Entries(), 1);
            auto loaded = Load(path);
            ASSERT_EQ(loaded->GetWidth(), view.Width());
            ASSERT_EQ(loaded->GetHeight(), view.Height());
            ASSERT_TRUE(loaded->IsColor());
            const float scale = c.sixteenBit ? 257 : 1;
            int worst = 0;
            double sum = 0;
            for (int y = 0; y < view.Height(); ++y)
                for (int x = 0; x < view.Width(); ++x) {
                    const uint32_t rgb = view.GetPixel(x, y);
                    float r = 0, g = 0, b = 0;
                    loaded->GetPixelRGB(x, y, r, g, b);
                    for (const auto& [got, want] : {std::pair{r, rgb >> 16 & 0xFF}, std::pair{g, rgb >> 8 & 0xFF},
                                                    std::pair{b, rgb & 0xFF}})
                    {
                        const double difference = std::fabs(got - scale * static_cast<float>(want));
                        worst = std::max(worst, static_cast<int>(difference));
                        sum += difference;
                    }
                }
            EXPECT_LE(worst, c.tolerance);
            EXPECT_LE(sum / (3.0 * view.Width() * view.Height()), c.meanTolerance);
            if (c.format == TSaveFormat::Png8 || c.format == TSaveFormat::Png16) {
                EXPECT_TRUE(ToolAccepts("pngcheck -q " + path));
            }
        }
}

TEST(ImageWriter, JpegCompressionTradesSizeForQuality) {
    const TBitmap view = MakeView(TPixelFormat::pf24bit);
    std::vector<uint8_t> fine, coarse;
    ASSERT_TRUE(EncodeJpeg(view, JpegQualityOf(1), fine));
    ASSERT_TRUE(EncodeJpeg(view, JpegQualityOf(100), coarse));
    EXPECT_GT(fine.size(), coarse.size());
    EXPECT_EQ(JpegQualityOf(1), 100);
    EXPECT_EQ(JpegQualityOf(100), 1);
    EXPECT_FALSE(EncodeJpeg(TBitmap(), 90, fine));
}

TEST(ImageWriter, FailedSavesReportAndLeaveNothingBehind) {
    auto image = MakeImage(true, 1000, false);
    const TBitmap view = MakeView(TPixelFormat::pf32bit);
    const auto save = [&](TSaveFormat format, const std::string& path) {
        return IsViewFormat(format) ? SaveImageView(view, path, format, 10) : SaveImageData(*image, path, format);
    };
    for (const TSaveFormat format : {TSaveFormat::Fits, TSaveFormat::PngFits, TSaveFormat::TiffData, TSaveFormat::Ascii,
                                     TSaveFormat::Raw, TSaveFormat::Jpeg, TSaveFormat::Png8, TSaveFormat::Png16,
                                     TSaveFormat::Tiff8, TSaveFormat::Tiff16, TSaveFormat::Bmp}) {
        SCOPED_TRACE(static_cast<int>(format));
        TWriterFolder folder;
        EXPECT_FALSE(save(format, folder.File("missing/a.out")));
        fs::create_directories(folder.path / "folder" / "inner");
        EXPECT_FALSE(save(format, folder.File("folder")));
        EXPECT_TRUE(fs::is_directory(folder.path / "folder" / "inner"));
        const std::string old = folder.File("old.out");
        std::ofstream(old) << "previous";
        {
            TScopedWriteFailure failure;
            EXPECT_FALSE(save(format, old));
        }
        std::string kept;
        std::getline(std::ifstream(old), kept);
        EXPECT_EQ(kept, "previous");
        EXPECT_EQ(folder.Entries(), 2); // the folder and the old file, no temporary
        EXPECT_TRUE(save(format, old));  // the failure was only the injected one
    }
    TWriterFolder folder;
    EXPECT_FALSE(SaveImageData(*image, folder.File("a.jpg"), TSaveFormat::Jpeg));
    EXPECT_FALSE(SaveImageView(view, folder.File("a.fit"), TSaveFormat::Fits, 10));
    EXPECT_EQ(folder.Entries(), 0);
}

TEST(ImageWriter, FormatsOfTheSaveDialogs) {
    struct TCase {
        const char* name;
        TSaveFormat data, view, view16;
    };
    using F = TSaveFormat;
    const TCase cases[] = {
        {"a.fit", F::Fits, F::Unknown, F::Unknown},       {"a.FTS", F::Fits, F::Unknown, F::Unknown},
        {"a.fits", F::Fits, F::Unknown, F::Unknown},      {"a.png", F::PngFits, F::Png8, F::Png16},
        {"a.tif", F::TiffData, F::Tiff8, F::Tiff16},      {"a.Tiff", F::TiffData, F::Tiff8, F::Tiff16},
        {"a.txt", F::Ascii, F::Unknown, F::Unknown},      {"a.raw", F::Raw, F::Unknown, F::Unknown},
        {"a.bmp", F::Bmp, F::Bmp, F::Bmp},                {"a.JPG", F::Jpeg, F::Jpeg, F::Jpeg},
        {"a.jpeg", F::Jpeg, F::Jpeg, F::Jpeg},            {"a.gif", F::Unknown, F::Unknown, F::Unknown},
        {"dir.png/a", F::Unknown, F::Unknown, F::Unknown}, {"a", F::Unknown, F::Unknown, F::Unknown},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveFormatOf(c.name, true, false), c.data);
        EXPECT_EQ(SaveFormatOf(c.name, false, false), c.view);
        EXPECT_EQ(SaveFormatOf(c.name, false, true), c.view16);
    }
    EXPECT_EQ(AllFilesSaveName("m42.tif", true), "m42.tif");
    EXPECT_EQ(AllFilesSaveName("m42.jpg", true), "m42.jpg");
    EXPECT_EQ(AllFilesSaveName("m42.gif", true), "m42.gif.fit");
    EXPECT_EQ(AllFilesSaveName("m42", true), "m42.fit");
    EXPECT_EQ(AllFilesSaveName("m42.txt", false), "m42.txt.jpg");
    EXPECT_EQ(AllFilesSaveName("m42.bmp", false), "m42.bmp");
    EXPECT_FALSE(IsViewFormat(F::TiffData));
    EXPECT_TRUE(IsViewFormat(F::Tiff16));
}
