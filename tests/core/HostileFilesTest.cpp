// Files made to hurt: special files under a picture's or a settings file's name, sizes in headers
// that the file cannot fill, and counts that would make a pass quadratic. Each ends in the
// reader's failure status, or reads what the file really holds.
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaReaders.h"
#include "core/LibIni.h"
#include "core/uAvi.h"
#include "core/uCameraFormats.h"
#include "core/uRasters.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using TBytes = std::string;

TBytes LE32(uint32_t v) {
    TBytes b;
    for (int i = 0; i < 4; ++i) b += char(v >> (8 * i) & 0xFF);
    return b;
}
TBytes LE16(unsigned v) { return TBytes{char(v & 0xFF), char(v >> 8 & 0xFF)}; }

TBytes Padded(TBytes b, size_t size) {
    b.resize(std::max(b.size(), size), '\0');
    return b;
}

TBytes Chunk(const char* id, const TBytes& data) {
    TBytes b = TBytes(id, 4) + LE32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2 == 1) b += '\0';
    return b;
}
TBytes List(const char* type, const TBytes& body) { return Chunk("LIST", TBytes(type, 4) + body); }

// An AVI of 24-bit frames: the main header's size, the stream's size and the movi list's chunks.
TBytes Avi(uint32_t mainWidth, uint32_t mainHeight, uint32_t width, uint32_t height, uint32_t frames,
           const TBytes& movi) {
    TBytes avih(56, '\0');
    avih.replace(32, 8, LE32(mainWidth) + LE32(mainHeight));
    TBytes strh(56, '\0');
    strh.replace(0, 4, "vids");
    strh.replace(32, 4, LE32(frames));
    TBytes strf = LE32(40) + LE32(width) + LE32(height) + LE16(1) + LE16(24) + TBytes(24, '\0');
    const TBytes body = "AVI " + List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf))) +
                        List("movi", movi);
    return "RIFF" + LE32(static_cast<uint32_t>(body.size())) + body;
}

// A 2 x 2 frame of one colour (B, G, R), rows padded to 8 bytes.
TBytes Frame(char b, char g, char r) {
    const TBytes row = TBytes{b, g, r, b, g, r} + TBytes(2, '\0');
    return Chunk("00db", row + row);
}

struct HostileFiles : ::testing::Test {
    TTempHome home;
    std::string Write(const std::string& name, const TBytes& bytes) {
        const std::string path = home.root + name;
        TTempHome::WriteBytes(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(HostileFiles, SpecialFilesAreNeverReadAsImagesOrSettings) {
    const std::string fifo = home.root + "x.fits", zero = home.root + "zero.txt", folder = home.root + "dir.fits";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_directory(folder);
    for (const std::string& path : {fifo, zero, folder}) {
        TQImage image;
        LoadImageFile(path, nullptr, image);
        EXPECT_TRUE(image.StatusFlags & sfFailed) << path;
        EXPECT_FALSE(image.StatusFlags & sfRecognised) << path;
        EXPECT_FALSE(FileHasData(path)) << path;
    }
    const std::string starFifo = home.root + "list.sta", settingsZero = home.root + "Velmorix.conf";
    ASSERT_EQ(::mkfifo(starFifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", settingsZero);
    EXPECT_FALSE(IsStarFile(starFifo));
    for (const std::string& path : {fifo, settingsZero}) {
        EXPECT_TRUE(LoadUtf8Strings(path).empty()) << path;
        EXPECT_EQ(TIniFile(path).ReadInteger("Misc", "WindowX", -1), -1) << path;
    }
}

TEST_F(HostileFiles, HeaderSizesTheFileCannotFillFailBeforeTheMemoryIsTaken) {
    const std::string matrix = Write("big.txt", "20000\r\n20000\r\nCOLOR\r\n1 2 3\r\n");
    const std::string shortMatrix = Write("short.txt", "2\n2\n\x1d\x1d\x1f");
    // An 8-bit run-length BMP of 1080 bytes claiming 20000 x 20000 pixels.
    const std::string rle = Write("runs.bmp", "BM" + LE32(1080) + LE32(0) + LE32(1078) + LE32(40) + LE32(20000) +
                                                  LE32(20000) + LE16(1) + LE16(8) + LE32(1) + LE32(2) +
                                                  TBytes(16, '\0') + TBytes(1024, '\0') + TBytes("\0\x01", 2));
    ASSERT_EQ(std::filesystem::file_size(rle), 1080u);
    // The stream format of a 1000-byte AVI claims 20000 x 20000, its one frame holds 16 bytes.
    const std::string avi = Write("huge.avi", Padded(Avi(2, 2, 20000, 20000, 1, Frame(1, 2, 3)), 1000));
    for (const std::string& path : {matrix, shortMatrix, rle, avi}) {
        TQImage image;
        LoadImageFile(path, nullptr, image);
        EXPECT_TRUE(image.StatusFlags & sfFailed) << path;
        EXPECT_FALSE(image.StatusFlags & sfRecognised) << path;
    }
}

TEST_F(HostileFiles, AviFramesHaveTheSizeOfTheirStreamInFileOrder) {
    // The main header claims 20000 x 20000; the frames are 2 x 2, the first in its own "rec " list.
    const TBytes movi = List("rec ", Frame(10, 20, 30)) + List("rec ", Frame(40, 50, 60)) + Frame(70, 80, 90);
    const std::string path = Write("small.avi", Avi(20000, 20000, 2, 2, 3, movi));
    TAvi avi;
    ASSERT_EQ(avi.Open(path), aviOpened);
    EXPECT_EQ(avi.Width(), 2);
    EXPECT_EQ(avi.Height(), 2);
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(avi.ReadFrame(n)) << n;
        EXPECT_EQ(avi.Frame().Row(1)[3], 10 + 30 * n) << n;
    }
    TQImage image;
    ReadAviImage(path, nullptr, image);
    EXPECT_TRUE(image.StatusFlags & sfRecognised);
    EXPECT_EQ(image.GetWidth(), 2);
}

TEST_F(HostileFiles, CountsInTheFileCostOnePassOverThem) {
    // 300,000 empty "rec " lists before the one frame, nested ones among them.
    TBytes lists;
    for (int i = 0; i < 300000; ++i) lists += List("rec ", "");
    const std::string path = Write("lists.avi", Avi(2, 2, 2, 2, 1, lists + List("rec ", List("rec ", Frame(1, 2, 3)))));
    TAvi avi;
    ASSERT_EQ(avi.Open(path), aviOpened);
    ASSERT_TRUE(avi.ReadFrame(0));
    EXPECT_EQ(avi.Frame().Row(0)[0], 1);

    // A picture's header text with 300,000 END cards keeps one, at its end.
    TBytes text;
    for (int i = 0; i < 300000; ++i) text += i == 1000 ? "OBJECT  = 'M31'\n" : "END\n";
    TFitsStrings header;
    ParseFitsHeaderText(header, text, 3, 2, false, 16);
    EXPECT_EQ(GetFitsValueText(header, "OBJECT"), "M31");
    EXPECT_EQ(std::count_if(header.begin(), header.end(), [](const std::string& c) { return IsFitsEndCard(c); }), 1);
    EXPECT_TRUE(IsFitsEndCard(header[header.Count() - 1]));

    // The tag text of a TIFF or JPEG file with 200,000 cards, half of them setting a key again.
    TBytes tags;
    for (int i = 0; i < 200000; ++i) tags += "K" + std::to_string(i % 100000 + 1000000) + "=" + std::to_string(i) + "\n";
    TFitsStrings tagged;
    InitFitsHeader(tagged);
    MergeFitsCards(tagged, tags);
    EXPECT_EQ(tagged.Count(), 6 + 100000);
    EXPECT_EQ(GetFitsValueText(tagged, "K1000007"), "100007");
    EXPECT_TRUE(IsFitsEndCard(tagged[tagged.Count() - 1]));
}

TEST_F(HostileFiles, SettingsKeepTheirTextLinesWhateverTheLineEnds) {
    // Lone CR, CR LF and LF mixed; lines that are not settings text among them.
    const std::string path = Write("Velmorix.conf", "[Misc]\rWindowX=7\r\n\x01\x02=\xff\nnot a setting\r\n"
                                                    "Key\xc3=bad\r[Other]\nA=1\r\rB=2");
    EXPECT_EQ(LoadUtf8Strings(path), (TStringLines{"[Misc]", "WindowX=7", "\x01\x02=\xff", "not a setting",
                                                   "Key\xc3=bad", "[Other]", "A=1", "", "B=2"}));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Misc", "WindowX", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Other", "B", 0), 2);
    ini.WriteInteger("Misc", "WindowY", 3);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(TTempHome::ReadBytes(path), "[Misc]\nWindowX=7\nWindowY=3\n\n[Other]\nA=1\nB=2\n");
}

TEST_F(HostileFiles, ASettingsFileIsReadForItsFirstMegabytesOnly) {
    TBytes bytes = "[Misc]\nWindowX=7\n";
    const TBytes filler = "Filler=" + TBytes(1000, 'x') + "\n";
    while (bytes.size() < kMaxSettingsFileBytes + 100000) bytes += filler;
    bytes += "[Late]\nKey=1\n";
    const std::string path = Write("Velmorix.conf", bytes);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Misc", "WindowX", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Late", "Key", 0), 0);
    ini.WriteInteger("Misc", "WindowX", 8);
    ASSERT_TRUE(ini.Save());
    const TBytes saved = TTempHome::ReadBytes(path);
    EXPECT_LE(saved.size(), kMaxSettingsFileBytes);
    EXPECT_TRUE(saved.starts_with("[Misc]\nWindowX=8\nFiller="));
    EXPECT_TRUE(saved.ends_with(filler));
}
