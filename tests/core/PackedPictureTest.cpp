/*
 * Round trips of packed 32-bit pictures through real files in a temporary folder that each test
 * makes and removes for itself. The file tests build a repeatable picture, save it with
 * SaveImg32Packed, then look at the raw bytes or compare what LoadImg32Packed and
 * DecodeImg32Packed give back. The header they rely on is 24 bytes: the magic, then little-endian
 * words for the scramble flag, the caller's number, width, height and the count of data bytes that
 * follow. Damaged copies of a good file must be refused, and a failed save must leave the old file
 * as it was. Row shifting and the scramble generator are also called directly.
 */
#include "core/uPackedPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
class PackedPicture : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in the buffer it is given, so the pattern has to be a writable
    // string. folder_ is set only after success; if it stays empty, TearDown finds nothing to list
    // and nothing to remove.
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ubmp-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    // rmdir removes only an empty folder, so the files go first. Files() skips names that begin
    // with a dot, so a test that made one would leave its folder behind.
    void TearDown() override {
        for (const std::string& name : Files()) std::remove((folder_ + "/" + name).c_str());
        ::rmdir(folder_.c_str());
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // The leading-dot check drops "." and "..". The names come in readdir order, unsorted, so
    // comparing the result with a fixed list is sound only for a single file.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder_.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
    // A file that can't be opened gives an empty vector, not an error, so check the size before
    // indexing into the result.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Each byte is widened to uint32_t before the shift; as an int, a byte of 0x80 or more would
    // overflow when shifted by 24. The caller must make sure that at + 3 is inside the vector.
    static uint32_t Word(const std::vector<uint8_t>& b, std::size_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    }
    static void SetWord(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    // A map-like picture: smooth areas and noise, so that the row shifts matter.
    static void MakePicture(TImg32& r, int w, int h) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(r.SetSize(w, h));
        std::mt19937 random(3);
        // The seed and the row-by-row order fix which pixel gets which random number, so a given
        // size always yields the same picture. The mask keeps the top byte zero in the noisy half.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                r.SetPixel(x, y, x < w / 2 ? static_cast<uint32_t>(x * 3 | y << 8) : random() & 0x00FFFFFF);
    }
    static void ExpectSame(const TImg32& a, const TImg32& b) {
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
    }
    std::string folder_;
};
} // namespace

TEST_F(PackedPicture, PlainFileHasReadableHeaderAndReadsBack) {
    TImg32 picture, back;
    MakePicture(picture, 37, 23);
    ASSERT_TRUE(SaveImg32Packed(picture, Path("map.ubp"), false, 12345));
    const std::vector<uint8_t> bytes = Read(Path("map.ubp"));
    // Guards the fixed offsets below, up to bytes[24], the first byte after the header.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "UBMP");
    EXPECT_EQ(Word(bytes, 4), 0u);
    EXPECT_EQ(Word(bytes, 8), 12345u);
    EXPECT_EQ(Word(bytes, 12), 37u);
    EXPECT_EQ(Word(bytes, 16), 23u);
    EXPECT_EQ(Word(bytes, 20), bytes.size() - 24);
    EXPECT_EQ(bytes[24], 0x78); // a zlib stream, stored plain
    ASSERT_TRUE(LoadImg32Packed(back, Path("map.ubp")));
    ExpectSame(picture, back);
    EXPECT_EQ(Files(), std::vector<std::string>{"map.ubp"}); // no temporary left behind
}

TEST_F(PackedPicture, ScrambledFileHidesItsHeaderAndReadsBack) {
    TImg32 picture, back;
    MakePicture(picture, 64, 31);
    ASSERT_TRUE(SaveImg32Packed(picture, Path("map.ubp"), true, 0xDEADBEEF));
    const std::vector<uint8_t> bytes = Read(Path("map.ubp"));
    // The flag stays readable in a scrambled file, while width and height no longer show their
    // true values.
    EXPECT_EQ(Word(bytes, 4), 1u);
    EXPECT_NE(Word(bytes, 12), 64u);
    EXPECT_NE(Word(bytes, 16), 31u);
    ASSERT_TRUE(LoadImg32Packed(back, Path("map.ubp")));
    ExpectSame(picture, back);
    ASSERT_TRUE(DecodeImg32Packed(back, bytes.data(), bytes.size()));
    ExpectSame(picture, back);
}

TEST_F(PackedPicture, RowsAreShiftedBeforeCompression) {
    // A picture whose rows are all alike packs to rows that are not.
    TImg32 picture, shifted;
    ASSERT_TRUE(picture.SetSize(50, 8));
    ASSERT_TRUE(shifted.SetSize(50, 8));
    // Each pixel holds its own column number, so after shuffling pixel 0 of a row tells how far
    // that row was shifted.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 50; ++x) picture.SetPixel(x, y, static_cast<uint32_t>(x));
    shifted.CopyCentered(picture);
    ShuffleRows(shifted, false, 0);
    // A shift of 0 is possible for some rows, so up to two of the eight may stay in place.
    int moved = 0;
    for (int y = 0; y < 8; ++y) moved += shifted.GetPixel(0, y) != 0;
    EXPECT_GE(moved, 6);
    // The modulus covers the wrap: a row that starts with 49 must go on with (49 + 1) % 50 = 0.
    for (int y = 0; y < 8; ++y) // each row is a cyclic shift
        EXPECT_EQ(shifted.GetPixel(1, y), (shifted.GetPixel(0, y) + 1) % 50);
    // Undoing the shifts takes the same last argument, 0, as making them.
    ShuffleRows(shifted, true, 0);
    ExpectSame(picture, shifted);
}

TEST_F(PackedPicture, ScrambleGeneratorBounds) {
    uint32_t a = 99, b = 99;
    EXPECT_EQ(NextScramble(0, a), 0);
    EXPECT_EQ(NextScramble(1, a), 0);
    EXPECT_NE(a, 99u); // advanced all the same
    // A range of 7 must give 0 to 6; for a negative range the result only has to be non-negative.
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = NextScramble(7, b);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ASSERT_GE(NextScramble(-1, b), 0);
    }
    // Six bytes are one whole 4-byte word and a tail of two.
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    XorScramble(bytes, 6, 5, -1);
    XorScramble(bytes + 0, 6, 5, -1); // undone by a second pass
    EXPECT_EQ(bytes[0], 1);
    XorScramble(bytes, 6, 5, -1);
    EXPECT_EQ(bytes[4], 5); // the tail after the last whole word stays plain
    EXPECT_EQ(bytes[5], 6);
    XorScramble(bytes, 3, 5, -1);
}

TEST_F(PackedPicture, BrokenFilesAreRefused) {
    TImg32 picture, back;
    MakePicture(picture, 20, 10);
    ASSERT_TRUE(SaveImg32Packed(picture, Path("good.ubp"), false, 1));
    const std::vector<uint8_t> good = Read(Path("good.ubp"));
    // Every damaged copy goes through both the file reader and the memory decoder, overwriting the
    // same bad.ubp.
    auto refused = [&](std::vector<uint8_t> bytes, const char* what) {
        Write(Path("bad.ubp"), bytes);
        EXPECT_FALSE(LoadImg32Packed(back, Path("bad.ubp"))) << what;
        EXPECT_FALSE(DecodeImg32Packed(back, bytes.data(), bytes.size())) << what;
    };
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    refused(b, "magic");
    refused(std::vector<uint8_t>(good.begin(), good.begin() + 20), "short header");
    refused(std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated data");
    // As a signed number 0xFFFFFFFF would be a width of -1.
    for (const uint32_t width : {0u, 20001u, 0xFFFFFFFFu}) {
        b = good;
        SetWord(b, 12, width);
        refused(b, "width");
    }
    b = good;
    SetWord(b, 20, 0);
    refused(b, "size 0");
    b = good;
    SetWord(b, 20, 100000001);
    refused(b, "size too large");
    b = good;
    // XOR with a non-zero value is certain to change the byte. The 100 noise pixels hardly
    // compress, so the middle of the file lies well past the header.
    b[good.size() / 2] ^= 0x5A;
    refused(b, "corrupt stream");
    b = good;
    SetWord(b, 16, 20); // decompresses to half the pixels the header promises
    refused(b, "short stream");
    b = good;
    SetWord(b, 12, 20000); // 1.6 GB of pixels promised by a few hundred bytes
    SetWord(b, 16, 20000);
    refused(b, "impossible size");
    EXPECT_FALSE(LoadImg32Packed(back, Path("missing.ubp")));
    // Linux lets a folder be opened for reading, but the read itself fails.
    EXPECT_FALSE(LoadImg32Packed(back, folder_));
}

TEST_F(PackedPicture, FailedWriteKeepsTheOldFile) {
    TImg32 picture, empty;
    MakePicture(picture, 8, 8);
    ASSERT_TRUE(SaveImg32Packed(picture, Path("map.ubp"), false, 1));
    const std::vector<uint8_t> before = Read(Path("map.ubp"));
    // An unsized picture can't be saved, and the second path has no folder to go in. Neither
    // attempt may change the existing file or leave a temporary beside it.
    EXPECT_FALSE(SaveImg32Packed(empty, Path("map.ubp"), false, 1));
    EXPECT_FALSE(SaveImg32Packed(picture, Path("no-folder/map.ubp"), false, 1));
    EXPECT_EQ(Read(Path("map.ubp")), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"map.ubp"});
}
