// The picture decoder process and its client: hostile pictures end as failed reads of this
// process, and the answer it reads is checked before any of it is believed.
#include "core/uPictureDecoder.h"

#include "core/ImaColor.h"
#include "core/uPictureDecoderProtocol.h"
#include "core/uRasters.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::string;

// Appends the low byte first. The GIF size 18761 is 0x4949, so its two bytes are equal in either
// order.
void Put16LE(TBytes& b, unsigned v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); }
void Put16BE(TBytes& b, unsigned v) { b += char(v >> 8 & 0xFF), b += char(v & 0xFF); }
void Put32BE(TBytes& b, uint32_t v) { Put16BE(b, v >> 16), Put16BE(b, v & 0xFFFF); }

// The size is exact: a longer string would be cut.
TBytes Padded(TBytes b, size_t size, char fill) {
    b.resize(size, fill);
    return b;
}

// A GIF whose one frame claims 18761 x 18761 pixels from 75 bytes.
TBytes GiantGif() {
    TBytes b = "GIF89a";
    Put16LE(b, 18761), Put16LE(b, 18761);
    // These pieces contain zero bytes, so their lengths are given; built from a bare literal, the
    // string would end at the first zero.
    b += TBytes("\0\0\0", 3) + ",";
    Put16LE(b, 0), Put16LE(b, 0), Put16LE(b, 18761), Put16LE(b, 18761);
    b += TBytes("\0\x02\x02\x4c\x01\0;", 7);
    return Padded(b, 75, '\0');
}

// A 43-byte Photoshop file with a damaged run-length table: the outside decoder dies on it.
TBytes DamagedPsd() {
    TBytes b = "8BPS";
    Put16BE(b, 1);
    b += TBytes(6, '\0');
    // Three channels of 64 x 64 at 8 bits. The fields up to the compression word take 40 bytes, so
    // padding to 43 leaves three bytes of 0xFF where a table of 3 x 64 two-byte row lengths should
    // stand.
    Put16BE(b, 3), Put32BE(b, 64), Put32BE(b, 64), Put16BE(b, 8), Put16BE(b, 3);
    Put32BE(b, 0), Put32BE(b, 0), Put32BE(b, 0), Put16BE(b, 1);
    return Padded(b, 43, '\xFF');
}

TBytes TruncatedRadiance() {
    // The header promises 8000 x 8000 pixels, and the first row repeats that width as 0x1F40, but
    // the data stops at 115 bytes.
    return Padded("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n\x02\x02\x1f\x40", 115, '\x80');
}

// A TIFF of one grey pixel with a private tag the decoder warns about.
TBytes TiffWithPrivateTag() {
    struct TEntry {
        unsigned tag, type, value;
    };
    // Tags must be in ascending order in a TIFF directory. Type 3 is a 16-bit value and type 4 a
    // 32-bit one. The 0 for tag 273, the offset of the pixel data, is replaced in the loop below.
    const std::vector<TEntry> entries = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8},   {259, 3, 1}, {262, 3, 1},
                                         {273, 4, 0}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}, {65000, 3, 7}};
    TBytes b("II*\0\x08\0\0\0", 8);
    Put16LE(b, static_cast<unsigned>(entries.size()));
    // Header 8, entry count 2, ten entries of 12 and the 4-byte link to a next directory: the
    // pixel lies at offset 134. Adding an entry moves it, and this sum follows.
    const unsigned data = 8 + 2 + 12 * static_cast<unsigned>(entries.size()) + 4;
    for (const TEntry& e : entries) {
        Put16LE(b, e.tag), Put16LE(b, e.type), Put16LE(b, 1), Put16LE(b, 0);
        const unsigned v = e.tag == 273 ? data : e.value;
        // Low half first, so a 16-bit value lands in the first two bytes of the field, where a
        // little-endian TIFF expects it.
        Put16LE(b, v & 0xFFFF), Put16LE(b, v >> 16);
    }
    b += TBytes(4, '\0') + "\x80";
    return b;
}

// Builds a tag, the payload's length in bytes, then the payload, all as little-endian words.
// Pixels that follow a picture record are appended by the caller and aren't part of that length.
TBytes Record(uint32_t tag, std::initializer_list<uint32_t> words) {
    TBytes b;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char(v >> (8 * i) & 0xFF);
    };
    put(tag);
    put(static_cast<uint32_t>(4 * words.size()));
    for (uint32_t w : words) put(w);
    return b;
}

// Hands over the bytes in pieces, with a shorter last one if need be, and stops at the first piece
// the reply refuses. A piece of 0 would never advance.
bool FeedAll(TPictureReply& reply, const TBytes& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece)
        if (!reply.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(piece, bytes.size() - at)))
            return false;
    return true;
}

// A stand-in decoder program: a shell script in the test's folder.
struct TFakeDecoder {
    // The decoder path is a setting shared by the whole process, so the destructor resets it along
    // with the time limit; otherwise later tests would run the script. The script lies in the home
    // folder, so home must be declared first. It is made executable because it is started as a
    // program.
    explicit TFakeDecoder(const TTempHome& home, const std::string& script) {
        const std::string path = home.root + "fake-decoder";
        TTempHome::WriteBytes(path, "#!/bin/sh\n" + script + "\n");
        ::chmod(path.c_str(), 0700);
        SetPictureDecoderPath(path);
    }
    ~TFakeDecoder() {
        SetPictureDecoderPath("");
        SetPictureDecoderTimeLimit(0);
    }
};

} // namespace

TEST(PictureDecoder, HostilePicturesAreFailedReadsOfTheirReader) {
    TTempHome home;
    const struct {
        const char* name;
        TBytes bytes;
    } cases[] = {
        {"giant.gif", GiantGif()},                                   // more than the memory limit
        {"damaged.psd", DamagedPsd()},                               // the decoder crashes
        {"truncated.hdr", TruncatedRadiance()},                      // rows the file does not hold
        {"xpm.hdr", TBytes("/* XPM */{\"9999 9999 9 9\",\"", 28)}, // content first: not a Radiance file
        {"empty.pcx", TBytes(5, '\0')},
    };
    for (const auto& c : cases) {
        const std::string path = home.root + c.name;
        TTempHome::WriteBytes(path, c.bytes);
        TQImage image;
        // The failure has to arrive as status flags on the image, with the test process itself
        // still running.
        ReadFreeImageFormats(path, nullptr, image);
        EXPECT_TRUE(image.StatusFlags & sfFailed) << c.name;
        EXPECT_FALSE(image.StatusFlags & sfRecognised) << c.name;
    }
}

TEST(PictureDecoder, AFifoOrADeviceIsNeverOpenedForReading) {
    TTempHome home;
    // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so a reader that opened
    // either could hang. Both names end in .gif, so the extension gives no reason to refuse them.
    const std::string fifo = home.root + "x.gif", device = home.root + "zero.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& path : {fifo, device}) {
        TDecodedPicture picture;
        EXPECT_EQ(DecodePicture(path, TPictureMode::Native, picture), TPictureResult::Failed) << path;
    }
}

TEST(PictureDecoder, WarningsOfTheDecodersArriveAsLinesNotOnStandardError) {
    TTempHome home;
    const std::string path = home.root + "tagged.tif";
    TTempHome::WriteBytes(path, TiffWithPrivateTag());
    std::vector<std::string> warnings;
    const TPictureWarningHandler previous =
        SetPictureWarningHandler([&](const std::string& text) { warnings.push_back(text); });
    TDecodedPicture picture;
    const TPictureResult result = DecodePicture(path, TPictureMode::Native, picture);
    // The handler holds a reference to the local warnings, so the previous one must be back before
    // any ASSERT below can leave the test.
    SetPictureWarningHandler(previous);
    ASSERT_EQ(result, TPictureResult::Decoded);
    EXPECT_EQ(picture.width, 1);
    EXPECT_EQ(picture.Row(0)[0], 0x80);
    ASSERT_FALSE(warnings.empty());
    EXPECT_LE(warnings.size(), kMaxPictureWarnings);
    // The warning has to name the private tag that TiffWithPrivateTag put in.
    EXPECT_NE(warnings.front().find("65000"), std::string::npos) << warnings.front();
}

TEST(PictureDecoder, ACrashAHangOrGarbageOfTheDecoderIsAFailure) {
    TTempHome home;
    const std::string path = home.root + "any.gif";
    TTempHome::WriteBytes(path, GiantGif());
    // The kill hits the script's own shell, and exec puts sleep in the place of the shell, so no
    // child process is left between. The printf escapes are octal: \010 is a length of 8 for two
    // words, and \030 is 24 for six.
    const char* scripts[] = {
        "kill -SEGV $$",
        "exec sleep 60",                                   // ended at the time limit
        "printf 'SIZE\\010\\0\\0\\0\\001\\0\\0\\0\\001\\0\\0\\0'; exec sleep 60", // a size, then nothing
        "printf 'PICT\\030\\0\\0\\0'; head -c 64 /dev/zero", // a picture record of zeros
        "head -c 100000 /dev/urandom",
        "exit 0",
    };
    for (const char* script : scripts) {
        TFakeDecoder fake(home, script);
        // Has to be set anew in each round, because the fake decoder of the round before reset it
        // when it was destroyed.
        SetPictureDecoderTimeLimit(300);
        TDecodedPicture picture;
        EXPECT_EQ(DecodePicture(path, TPictureMode::Native, picture), TPictureResult::Failed) << script;
        // Even a decoder that announced a size or a picture first must leave no pixels behind.
        EXPECT_TRUE(picture.bits.empty()) << script;
    }
    // Used here for its destructor, which resets the path that the next line changes.
    TFakeDecoder missing(home, "");
    SetPictureDecoderPath(home.root + "no-such-decoder");
    TDecodedPicture picture;
    EXPECT_EQ(DecodePicture(path, TPictureMode::Native, picture), TPictureResult::Failed);
}

TEST(PictureReply, AWellFormedAnswerInPiecesOfAnySize) {
    // A 2 x 1 picture of 16-bit values has rows of 2 x 2 = 4 bytes, so the four bytes after the
    // record are all its pixels.
    const TBytes answer = Record(kRecordSize, {2, 1}) + Record(kRecordPicture, {ptUInt16, 16, 2, 1, 4, 0}) + "\x01\x02\x03\x04";
    // Pieces of 1 and 3 bytes split the records inside their words, so the reply has to keep
    // partial input between calls.
    for (size_t piece : {size_t{1}, size_t{3}, answer.size()}) {
        TPictureReply reply;
        EXPECT_TRUE(FeedAll(reply, answer, piece));
        ASSERT_TRUE(reply.Complete());
        EXPECT_EQ(reply.AnnouncedPixels(), 2u);
        const TDecodedPicture& picture = reply.Picture();
        EXPECT_EQ(picture.type, ptUInt16);
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.pitch, 4u);
        EXPECT_EQ(picture.bits, (std::vector<uint8_t>{1, 2, 3, 4}));
    }
    // A refusal is a complete answer too: the feed succeeds, and the reason is read from
    // Failure().
    TPictureReply refused;
    EXPECT_TRUE(FeedAll(refused, Record(kRecordFailure, {dfTooLarge}), 2));
    EXPECT_TRUE(refused.Complete());
    EXPECT_EQ(refused.Failure(), dfTooLarge);
}

TEST(PictureReply, MalformedAnswersBreakIt) {
    // Valid by itself, so the cases that use it fail for what stands around it: an announced size
    // of 2 x 2, or a fifth byte after the four of its only row.
    const TBytes picture = Record(kRecordPicture, {ptBitmap, 24, 1, 1, 4, 0});
    // Most cases bend one value of a valid record. For the width of 20001 the pitch is right, as 3
    // x 20001 = 60003 rounds up to 60004, so only the size is at fault.
    const TBytes cases[] = {
        Record(0x4B4E554A, {1}),                                     // unknown record
        Record(kRecordPicture, {ptBitmap, 8, 1, 1, 4, 0}),           // no 8-bit bitmaps cross
        Record(kRecordPicture, {ptFloat, 16, 1, 1, 4, 0}),           // width of the type
        Record(kRecordPicture, {ptBitmap, 24, 1, 1, 3, 0}),          // pitch not 4-byte aligned rows
        Record(kRecordPicture, {ptBitmap, 24, 20001, 1, 60004, 0}), // larger than any image
        Record(kRecordPicture, {ptBitmap, 24, 1, 1, 4, 2}),          // transparency is 0 or 1
        Record(kRecordSize, {0, 5}),
        Record(kRecordSize, {2, 2}) + picture,                       // another size than announced
        Record(kRecordFailure, {9}),
        Record(kRecordFailure, {dfUnreadable}) + "x",                // bytes after the end
        picture + "abcd" + "e",
        TBytes("SIZE\xff\xff\xff\xff", 8),                           // a record longer than its kind
        Record(kRecordSize, {}),                                     // shorter than its kind
        Record(kRecordSize, {1, 1}) + Record(kRecordSize, {1, 1}),
    };
    for (const TBytes& bytes : cases) {
        TPictureReply reply;
        EXPECT_FALSE(FeedAll(reply, bytes, bytes.size())) << bytes.size();
        // A broken reply must not count as complete as well, or its contents might be used.
        EXPECT_TRUE(reply.Broken());
        EXPECT_FALSE(reply.Complete());
    }
}
