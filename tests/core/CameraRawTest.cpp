#include "core/uCameraRaw.h"

#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/ImaReaders.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using TBytes = std::string;

TBytes LE16(unsigned v) {
    return TBytes{char(v & 0xFF), char(v >> 8 & 0xFF)};
}
TBytes LE32(uint32_t v) {
    return LE16(v & 0xFFFF) + LE16(v >> 16);
}

struct TCiffRecord {
    unsigned tag;
    TBytes data;
    // A record whose offset and size are given rather than those of its data.
    int64_t offset = -1;
    uint32_t size = 0;
};

// The records' data, then the table (count and records) and the table's offset.
TBytes CiffHeap(const std::vector<TCiffRecord>& records) {
    TBytes data, table = LE16(static_cast<unsigned>(records.size()));
    for (const TCiffRecord& r : records) {
        const bool given = r.offset >= 0;
        table += LE16(r.tag) + LE32(given ? r.size : static_cast<uint32_t>(r.data.size())) +
                 LE32(given ? static_cast<uint32_t>(r.offset) : static_cast<uint32_t>(data.size()));
        data += r.data;
    }
    return data + table + LE32(static_cast<uint32_t>(data.size()));
}

TBytes CiffFile(const TBytes& heap) {
    return "II" + LE32(26) + "HEAPCCDR" + TBytes(12, '\0') + heap;
}

const TBytes kMakeModel("Canon\0Canon EOS D30\0", 20);

} // namespace

TEST(CiffRecords, TimeTextsAndNestedHeapsInTableOrder) {
    const TBytes inner = CiffHeap({{0x0815, TBytes("  inner owner \0", 15)}});
    const TBytes heap = CiffHeap({
        {0x180E, LE32(1709673247) + LE32(0)},
        {0x080A, kMakeModel},
        {0x300A, inner},
        {0x0815, TBytes("x", 1), 1000, 4}, // outside the heap
        {0x0815, TBytes(100, 'w')},        // only 64 bytes read
    });
    TTempHome home;
    TTempHome::WriteBytes(home.root + "a.crw", CiffFile(heap));
    std::string text;
    ReadCiffInfo(home.root + "a.crw", text);
    EXPECT_EQ(
        text,
        "DATE-OBS= '2024-03-05T21:14:07'\r\nCOMMENT Canon\r\nCOMMENT Canon EOS D30\r\nCOMMENT inner owner\r\n"
        "COMMENT " +
            TBytes(64, 'w'));
}

TEST(CiffRecords, DamagedHeapsEndTheWalk) {
    // 500 records of a heap that is the heap itself.
    const uint32_t loopedSize = 2 + 500 * 10 + 4;
    TBytes looped = LE16(500);
    for (int i = 0; i < 500; ++i)
        looped += LE16(0x2804) + LE32(loopedSize) + LE32(0);
    std::istringstream loop(looped + LE32(0));
    std::string text;
    ReadCiffHeap(loop, 0, loopedSize, text);
    EXPECT_EQ(text, "");

    // More than 500 text records count as none.
    TBytes crowded = LE16(501);
    for (int i = 0; i < 501; ++i)
        crowded += LE16(0x0815) + LE32(1) + LE32(2);
    crowded += LE32(0);
    std::istringstream many(crowded);
    ReadCiffHeap(many, 0, static_cast<int64_t>(crowded.size()), text);
    EXPECT_EQ(text, "");

    TTempHome home;
    for (const TBytes& bytes : {CiffFile(LE32(999)), CiffFile(LE16(3) + LE32(0)),
                                TBytes("II") + LE32(9999) + "HEAPCCDR", CiffFile("")}) {
        TTempHome::WriteBytes(home.root + "bad.crw", bytes);
        ReadCiffInfo(home.root + "bad.crw", text);
        EXPECT_EQ(text, "");
    }
}

TEST(CameraRawReader, WithoutTheLibraryARawFileIsIncompatible) {
    TTempHome home;
    const std::string path = home.root + "frame.dng";
    TTempHome::WriteBytes(path, TTempHome::ReadBytes(VELMORIX_TEST_DATA "/camera-raw/rggb.dng"));
    TQImage image;
    ReadCameraRawImage(path, nullptr, image);
    EXPECT_EQ(image.StatusFlags, 0u);
    EXPECT_EQ(LoadImageFileOrWarn(path, true), nullptr);
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "Incompatible file format\r" + path);
}
