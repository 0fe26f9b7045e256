// FITS files read from memory: plain and tile-compressed images written by cfitsio (the outside
// reference) read to the same 16-bit values cfitsio reads, and damaged files refused with the
// fault they have.
#include "core/ImaFitsBuffer.h"

#include <fitsio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// A file cfitsio writes in memory, and what it reads back from it.
struct TCfitsioFile {
    void* memory = nullptr;
    size_t size = 0;
    fitsfile* file = nullptr;
    int status = 0;
    TCfitsioFile() {
        size = 2880;
        memory = std::malloc(size);
        fits_create_memfile(&file, &memory, &size, 2880, std::realloc, &status);
    }
    ~TCfitsioFile() { std::free(memory); }
    std::string Close() {
        fits_close_file(file, &status);
        return status == 0 ? std::string(static_cast<const char*>(memory), size) : std::string();
    }
};

struct TCompression {
    int method = 0; // 0: none
    long tileWidth = 0, tileHeight = 0;
};

// An image of the values (width x height) with the BITPIX, compressed as asked, as file bytes.
template <typename T>
std::string WriteImage(int bitpix, int type, const std::vector<T>& values, long width, long height, TCompression how) {
    TCfitsioFile out;
    if (how.method != 0) {
        fits_set_compression_type(out.file, how.method, &out.status);
        if (how.tileWidth > 0) {
            long tile[2] = {how.tileWidth, how.tileHeight};
            fits_set_tile_dim(out.file, 2, tile, &out.status);
        }
        // Floats stored as they are, never quantized.
        if (bitpix < 0) fits_set_quantize_level(out.file, 0, &out.status);
    }
    long axes[2] = {width, height};
    fits_create_img(out.file, bitpix, 2, axes, &out.status);
    char date[] = "2026-12-17T01:02:03.5";
    fits_write_key(out.file, TSTRING, "DATE-OBS", date, nullptr, &out.status);
    fits_write_img(out.file, type, 1, static_cast<LONGLONG>(values.size()), const_cast<T*>(values.data()), &out.status);
    EXPECT_EQ(out.status, 0);
    return out.Close();
}

// The file's first image as cfitsio reads it (scaled, as doubles), then made 16-bit: rounded half
// to even and clipped, NaN 0. cfitsio's own 16-bit reading stops at the first tile that overflows.
std::vector<uint16_t> CfitsioRead(const std::string& bytes) {
    std::string copy = bytes;
    void* memory = copy.data();
    size_t size = copy.size();
    fitsfile* file = nullptr;
    int status = 0;
    fits_open_memfile(&file, "in.fits", READONLY, &memory, &size, 0, nullptr, &status);
    int type = 0, axes = 0;
    while (status == 0) {
        fits_get_hdu_type(file, &type, &status);
        if (status == 0 && type == IMAGE_HDU && fits_get_img_dim(file, &axes, &status) == 0 && axes >= 2) break;
        fits_movrel_hdu(file, 1, nullptr, &status);
    }
    long dims[2] = {0, 0};
    fits_get_img_size(file, 2, dims, &status);
    std::vector<double> values(static_cast<size_t>(dims[0] * dims[1]));
    int anyNull = 0;
    double none = 0;
    fits_read_img(file, TDOUBLE, 1, static_cast<LONGLONG>(values.size()), &none, values.data(), &anyNull, &status);
    fits_close_file(file, &status);
    EXPECT_EQ(status, 0);
    std::vector<uint16_t> pixels(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        pixels[i] = !(values[i] > 0) ? 0 : values[i] >= 65535 ? 65535 : static_cast<uint16_t>(std::nearbyint(values[i]));
    return pixels;
}

bool ReadBuffer(const std::string& bytes, TFitsImageUnit& image, std::vector<uint16_t>& pixels, TFitsBufferError& error) {
    return FindFitsImage(bytes, 65535, 65535, image, error) && ReadFitsImage16(bytes, image, pixels, error);
}

// Noise, flat stretches (low-entropy blocks) and jumps across the whole range (raw blocks).
template <typename T>
std::vector<T> TestValues(size_t count, long long low, long long high, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<T> values(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t part = i / 97 % 4;
        values[i] = part == 0   ? static_cast<T>(low + 500 + random() % 20)
                    : part == 1 ? static_cast<T>(low + 1000)
                    : part == 2 ? static_cast<T>(low + static_cast<long long>(random() % static_cast<unsigned>(high - low)))
                                : static_cast<T>(i % 2 ? high : low);
    }
    return values;
}

TEST(FitsBuffer, ImagesCfitsioCompressedReadAsCfitsioReadsThem) {
    const long width = 301, height = 37;
    const size_t count = static_cast<size_t>(width * height);
    const std::vector<uint8_t> bytes8 = TestValues<uint8_t>(count, 0, 255, 1);
    const std::vector<uint16_t> unsigned16 = TestValues<uint16_t>(count, 0, 65535, 2);
    const std::vector<int16_t> signed16 = TestValues<int16_t>(count, -32768, 32767, 3);
    const std::vector<int32_t> values32 = TestValues<int32_t>(count, -2000000000, 2000000000, 4);
    const std::vector<int32_t> small32 = TestValues<int32_t>(count, -100, 70000, 5);
    std::vector<float> floats(count);
    for (size_t i = 0; i < count; ++i) floats[i] = static_cast<float>(i % 700) * 100.25f - 5000.5f + (i % 3 == 0 ? 0.5f : 0);
    floats[7] = NAN;
    const struct {
        const char* name;
        int method;
    } methods[] = {{"plain", 0}, {"RICE_1", RICE_1}, {"GZIP_1", GZIP_1}, {"GZIP_2", GZIP_2}};
    // Rows (fpack's default), tiles of uneven edges, and one tile of the whole image.
    const TCompression tilings[] = {{0, 0, 0}, {0, 64, 5}, {0, width, height}};
    for (const auto& method : methods)
        for (const TCompression& tiling : tilings) {
            TCompression how = tiling;
            how.method = method.method;
            const struct {
                const char* name;
                std::string file;
            } images[] = {
                {"8-bit", WriteImage(BYTE_IMG, TBYTE, bytes8, width, height, how)},
                {"unsigned 16-bit", WriteImage(USHORT_IMG, TUSHORT, unsigned16, width, height, how)},
                {"signed 16-bit", WriteImage(SHORT_IMG, TSHORT, signed16, width, height, how)},
                {"32-bit", WriteImage(LONG_IMG, TINT, values32, width, height, how)},
                {"32-bit clipped", WriteImage(LONG_IMG, TINT, small32, width, height, how)},
                {"float", method.method == RICE_1 ? std::string() : WriteImage(FLOAT_IMG, TFLOAT, floats, width, height, how)},
            };
            for (const auto& image : images) {
                if (image.file.empty()) continue;
                SCOPED_TRACE(std::string(method.name) + ", tiles " + std::to_string(tiling.tileWidth) + ", " + image.name);
                TFitsImageUnit unit;
                std::vector<uint16_t> pixels;
                TFitsBufferError error;
                ASSERT_TRUE(ReadBuffer(image.file, unit, pixels, error)) << error.Text;
                EXPECT_EQ(unit.Tiled, method.method != 0);
                EXPECT_EQ(unit.Width, width);
                EXPECT_EQ(unit.Height, height);
                EXPECT_EQ(GetFitsString(unit.Unit.Header, "DATE-OBS"), "2026-12-17T01:02:03.5");
                const std::vector<uint16_t> expected = CfitsioRead(image.file);
                ASSERT_EQ(pixels.size(), expected.size());
                int differ = 0, first = -1;
                for (size_t i = 0; i < pixels.size(); ++i)
                    if (pixels[i] != expected[i] && differ++ == 0) first = static_cast<int>(i);
                EXPECT_EQ(differ, 0) << "first at " << first << ": " << pixels[static_cast<size_t>(std::max(first, 0))]
                                     << " for " << expected[static_cast<size_t>(std::max(first, 0))];
                if (std::string(image.name) == "float") {
                    EXPECT_EQ(pixels[7], 0) << "a blank float";
                    EXPECT_EQ(pixels[52], 212) << floats[52] << " rounds half to even";
                    EXPECT_EQ(pixels[24], 0) << floats[24] << " is clipped";
                }
            }
        }
}

std::string SharedData() { return std::string(VELMORIX_SHARED_DATA); }

// The real frames, plain and compressed by cfitsio each way, read as cfitsio reads the plain file.
TEST(FitsBuffer, RealFramesReadAsCfitsioReadsThem) {
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"/real2", "/real"}) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(SharedData() + folder, missing))
            if (entry.path().extension() == ".fits") files.push_back(entry.path());
    }
    if (files.empty()) GTEST_SKIP() << "no real frames in " << SharedData();
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint16_t> expected = CfitsioRead(plain);
        for (int method : {0, RICE_1, GZIP_2}) {
            SCOPED_TRACE(path.filename().string() + ", method " + std::to_string(method));
            std::string bytes = plain;
            if (method != 0) {
                // cfitsio copies the plain file's image into a compressed one.
                std::string copy = plain;
                void* memory = copy.data();
                size_t size = copy.size();
                fitsfile* in = nullptr;
                int status = 0;
                fits_open_memfile(&in, "in.fits", READONLY, &memory, &size, 0, nullptr, &status);
                TCfitsioFile out;
                fits_set_compression_type(out.file, method, &out.status);
                fits_img_compress(in, out.file, &out.status);
                fits_close_file(in, &status);
                bytes = out.Close();
                ASSERT_EQ(out.status, 0);
            }
            TFitsImageUnit unit;
            std::vector<uint16_t> pixels;
            TFitsBufferError error;
            ASSERT_TRUE(ReadBuffer(bytes, unit, pixels, error)) << error.Text;
            EXPECT_EQ(unit.Tiled, method != 0);
            EXPECT_TRUE(pixels == expected);
        }
    }
}

// A compressed file to damage: 40 x 30 pixels in rows, Rice-coded.
std::string SmallCompressed(int method = RICE_1) {
    return WriteImage(USHORT_IMG, TUSHORT, TestValues<uint16_t>(40 * 30, 0, 65535, 9), 40, 30, {method, 0, 0});
}

// The first card of the key from the offset on replaced (same length, in its place).
std::string WithCard(std::string file, const std::string& key, const std::string& value, size_t from = 0) {
    const std::string padded = (key + "        ").substr(0, 8) + "= ";
    for (size_t at = from; at + 80 <= file.size(); at += 80)
        if (file.compare(at, 10, padded) == 0) {
            file.replace(at, 80, (padded + value + std::string(80, ' ')).substr(0, 80));
            return file;
        }
    ADD_FAILURE() << key << " not found";
    return file;
}

// Where the compressed table's rows start: the data of the second unit.
size_t TableRows(const std::string& file) {
    TFitsUnit primary, table;
    TFitsBufferError error;
    EXPECT_TRUE(ReadFitsUnit(file, 0, primary, error));
    EXPECT_TRUE(ReadFitsUnit(file, primary.End, table, error));
    return table.DataOffset;
}

uint32_t Word(const std::string& file, size_t at) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(file[at + k]);
    return value;
}

TEST(FitsBuffer, DamagedFilesAreRefusedWithTheirFault) {
    const std::string good = SmallCompressed();
    const auto descriptor = [&](int row, uint32_t length, uint32_t place) {
        std::string file = good;
        const size_t at = TableRows(file) + static_cast<size_t>(row) * 8;
        for (int k = 0; k < 4; ++k) {
            file[at + static_cast<size_t>(k)] = static_cast<char>(length >> (24 - 8 * k));
            file[at + 4 + static_cast<size_t>(k)] = static_cast<char>(place >> (24 - 8 * k));
        }
        return file;
    };
    // The last tile shortened to half in its descriptor: its decoder runs out of bits.
    const auto cutTile = [&] {
        const size_t row = TableRows(good) + 29 * 8;
        return descriptor(29, Word(good, row) / 2, Word(good, row + 4));
    };
    std::string plainFile = WriteImage(USHORT_IMG, TUSHORT, std::vector<uint16_t>(40 * 30, 7), 40, 30, {});
    std::string noEnd = plainFile;
    noEnd.replace(noEnd.find("END     "), 3, "XND");
    const struct {
        const char* name;
        std::string file;
        TFitsBufferFault fault;
        const char* told;
    } cases[] = {
        {"no FITS file", std::string(2880, ' '), TFitsBufferFault::Damaged, "no FITS file"},
        {"a header without END", noEnd, TFitsBufferFault::Damaged, "END"},
        {"data longer than the file", plainFile.substr(0, 2880 + 1000), TFitsBufferFault::Damaged, "bytes before"},
        {"axes of 2^62 pixels", WithCard(plainFile, "NAXIS1", "4611686018427387904"), TFitsBufferFault::Damaged, "axes"},
        {"a negative axis", WithCard(plainFile, "NAXIS2", "-30"), TFitsBufferFault::Damaged, "NAXIS2"},
        {"a BITPIX of 12", WithCard(plainFile, "BITPIX", "12"), TFitsBufferFault::Damaged, "BITPIX"},
        {"BZERO of no number", WithCard(plainFile, "BZERO", "1e999"), TFitsBufferFault::Damaged, "BZERO"},
        {"a compressed table past the file", good.substr(0, good.size() - 2880), TFitsBufferFault::Damaged, "bytes before"},
        {"tiles of 0 rows", WithCard(good, "ZTILE2", "0"), TFitsBufferFault::Damaged, "ZTILE2"},
        {"tiles higher than the image", WithCard(good, "ZTILE2", "31"), TFitsBufferFault::Damaged, "ZTILE2"},
        {"a Rice block size of 0", WithCard(good, "ZVAL1", "0"), TFitsBufferFault::Damaged, "block size"},
        {"Rice samples of 4 bytes for 16-bit", WithCard(good, "ZVAL2", "4"), TFitsBufferFault::Unsupported, "BYTEPIX"},
        {"an unknown compression", WithCard(good, "ZCMPTYPE", "'HCOMPRESS_1'"), TFitsBufferFault::Unsupported, "HCOMPRESS_1"},
        {"a tile of 2^31 bytes", descriptor(3, 0x7FFFFFFF, 0), TFitsBufferFault::Damaged, "tile 4 lies outside"},
        {"a tile past the heap", descriptor(0, 16, 0x7FFFFFF0), TFitsBufferFault::Damaged, "tile 1 lies outside"},
        {"a negative tile length", descriptor(2, 0xFFFFFFF0, 0), TFitsBufferFault::Damaged, "tile 3 lies outside"},
        {"a tile cut short", cutTile(), TFitsBufferFault::Damaged, "tile 30 does not decode"},
        {"fewer rows than tiles", WithCard(good, "NAXIS2", "29"), TFitsBufferFault::Damaged, "fewer tiles"},
        {"a tile table of one axis", WithCard(good, "NAXIS", "1", 2880), TFitsBufferFault::Damaged, "header does not read"},
        {"a gzip tile of zeros", [&] {
             std::string file = SmallCompressed(GZIP_1);
             std::memset(file.data() + TableRows(file) + 30 * 8, 0, 64);
             return file;
         }(), TFitsBufferFault::Damaged, "does not decode"},
        {"a gzip tile cut short", [&] {
             std::string file = SmallCompressed(GZIP_1);
             const size_t row = TableRows(file);
             const uint32_t length = Word(file, row);
             for (int k = 0; k < 4; ++k) file[row + static_cast<size_t>(k)] = static_cast<char>((length - 3) >> (24 - 8 * k));
             return file;
         }(), TFitsBufferFault::Damaged, "tile 1 does not decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFitsImageUnit image;
        std::vector<uint16_t> pixels;
        TFitsBufferError error;
        EXPECT_FALSE(ReadBuffer(c.file, image, pixels, error));
        EXPECT_EQ(error.Fault, c.fault) << error.Text;
        EXPECT_NE(error.Text.find(c.told), std::string::npos) << error.Text;
        EXPECT_TRUE(pixels.empty());
    }
    // A frame larger than the caller's bound is told so before its data are looked at.
    for (const std::string& file : {plainFile, WithCard(plainFile, "NAXIS1", "8000"), WithCard(good, "ZNAXIS1", "8000")}) {
        TFitsImageUnit image;
        TFitsBufferError error;
        EXPECT_FALSE(FindFitsImage(file, 39, 30, image, error));
        EXPECT_EQ(error.Fault, TFitsBufferFault::TooLarge) << error.Text;
    }
    // The undamaged ones read, so each case's fault is its own.
    TFitsImageUnit image;
    std::vector<uint16_t> pixels;
    TFitsBufferError error;
    EXPECT_TRUE(ReadBuffer(good, image, pixels, error)) << error.Text;
    EXPECT_TRUE(ReadBuffer(plainFile, image, pixels, error)) << error.Text;
}

} // namespace
