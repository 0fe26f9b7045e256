/*
 * Checks how the table of image readers finds one for a file, and what LoadImageFile and
 * LoadImageFileOrWarn make of the outcome. A test that needs to steer or watch the search puts its
 * own function into slot 0 through TSlotZero, ahead of the built-in readers; the stubs report
 * through the image's status flags or the shared counter gReaderCalls. Input files are built on
 * the spot in a TTempHome folder, whose messages list collects the warnings a load gives. The
 * remaining tests cover star files, the averaging of several files, the raw decoder and
 * thumbnails.
 */
#include "core/ImaReaders.h"

#include "FitsTestFiles.h"
#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsKeys.h"
#include "core/LibBitmap.h"
#include "core/LibStrings.h"

#include <gtest/gtest.h>

namespace {

// Shared by ReadTestPicture and CountingReader. TSlotZero sets it to 0, so a count starts when the
// stub is put in place.
int gReaderCalls = 0;

// A picture reader of slot 0 for files named "*.pic8": 8-bit samples without a FITS header.
void ReadTestPicture(const std::string& fileName, TBitmap* preview, TQImage& image) {
    // Counted before the name is checked, so a file this reader refuses counts as a call too.
    // Refusing means returning with no status flag set, which leaves the file to the later slots.
    ++gReaderCalls;
    if (!fileName.ends_with(".pic8") && fileName != kClipboardFileName) return;
    image.Allocate(8, 6, false);
    image.Fill(100);
    image.SetPixel(1, 1, 200);
    InitFitsHeader(image.Header());
    // sfRendered claims that the preview is already drawn, so it is set only when a preview was
    // asked for. sfSamples8Bit is what leads to the display levels 0..255 in the import test.
    image.AddFlags(sfRecognised | sfRasterPicture | sfSamples8Bit | (preview ? uint32_t{sfRendered} : 0u));
}

void ThrowingReader(const std::string&, TBitmap*, TQImage&) { throw std::runtime_error("broken"); }

void CountingReader(const std::string&, TBitmap*, TQImage&) { ++gReaderCalls; }

// Slot 0 holds the given reader for the test's lifetime.
class TSlotZero {
public:
    // ReplaceImageReader hands back the reader it displaces, and the destructor puts that one
    // back, also when an ASSERT leaves the test early.
    explicit TSlotZero(TImageReader reader) : previous_(ReplaceImageReader(0, reader)) { gReaderCalls = 0; }
    ~TSlotZero() { ReplaceImageReader(0, previous_); }
    // A copy would restore slot 0 a second time, possibly while the other object still needs its
    // stub there.
    TSlotZero(const TSlotZero&) = delete;
    TSlotZero& operator=(const TSlotZero&) = delete;

private:
    TImageReader previous_;
};

// A 6 x 4 16-bit FITS image with the extra cards.
std::string SmallFits(const std::vector<std::string>& extra) {
    std::string data;
    // Big-endian samples: the high byte is i / 8 and the low byte i * 10, so the values rise from
    // 0 to 2 * 256 + 230 = 742. The 48 data bytes are then padded with zeros to one FITS block of
    // 2880.
    for (int i = 0; i < 24; ++i) data += {static_cast<char>(i / 8), static_cast<char>(i * 10)};
    return FitsBytes(GeometryCards(16, {6, 4}, extra), data + std::string(2880 - data.size(), '\0'));
}

} // namespace

TEST(ReaderTable, SlotsInTheirOrder) {
    for (int slot = 0; slot < kImageReaderSlots; ++slot) EXPECT_EQ(ImageReaderAt(slot) != nullptr, slot < 20) << slot;
    TTempHome home;
    const std::string path = home.root + "small.fits";
    TTempHome::WriteBytes(path, SmallFits({}));
    TQImage image;
    // Slot 6 holds the FITS reader. The loop below shows that the other 19 readers leave the flags
    // at 0 for the same file, so the order of the slots cannot change who takes it.
    ImageReaderAt(6)(path, nullptr, image);
    EXPECT_EQ(image.StatusFlags, sfRecognised | sfHeaderKeys);
    for (int slot = 0; slot < 20; ++slot) {
        TQImage other;
        if (slot != 6) ImageReaderAt(slot)(path, nullptr, other);
        EXPECT_EQ(other.StatusFlags, 0u) << "slot " << slot << " takes a FITS file";
    }
}

TEST(ReaderTable, FilesNoReaderTakes) {
    TTempHome home;
    TSlotZero counting(CountingReader);
    TTempHome::WriteBytes(home.root + "notes.xyz", "nothing an image reader knows");
    TTempHome::WriteBytes(home.root + "tiny.fits", "abc");
    TQImage unknown;
    LoadImageFile(home.root + "notes.xyz", nullptr, unknown);
    EXPECT_EQ(unknown.StatusFlags, sfFailed);
    // The stub in slot 0 saw the file once and set no flag; none of the later readers took it
    // either, which ends in sfFailed alone.
    EXPECT_EQ(gReaderCalls, 1);

    gReaderCalls = 0;
    // Three bytes, no file at all, and the folder itself, which is what the empty name leaves of
    // the path.
    for (const std::string name : {"tiny.fits", "missing.fits", ""}) {
        TQImage image;
        LoadImageFile(home.root + name, nullptr, image);
        EXPECT_EQ(image.StatusFlags, sfFailed) << name;
    }
    EXPECT_EQ(gReaderCalls, 0) << "a file of fewer than 4 bytes reached a reader";
}

TEST(ReaderTable, ReaderErrorsStopTheSearch) {
    TTempHome home;
    const std::string path = home.root + "small.fits";
    TTempHome::WriteBytes(path, SmallFits({}));
    {
        // The file is valid and slot 6 would take it, so sfFailed shows that an exception in slot
        // 0 ends the search instead of passing the file on.
        TSlotZero throwing(ThrowingReader);
        TQImage image;
        LoadImageFile(path, nullptr, image);
        EXPECT_EQ(image.StatusFlags, sfFailed);
    }
    TTempHome::WriteBytes(home.root + "big.fits", FitsBytes(GeometryCards(8, {600, 600}), std::string(360000, '\1')));
    // The 600 x 600 image has 360000 pixels and so exceeds the limit. The limit is taken away
    // again before the first check, because a failing ASSERT would otherwise leave it set for the
    // tests that follow.
    SetPlaneAllocFailAbove(100000);
    std::unique_ptr<TQImage> image = LoadImageFileOrWarn(home.root + "big.fits", true);
    SetPlaneAllocFailAbove(0);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "Out of memory\r" + home.root + "big.fits");
}

TEST(ReaderTable, RefusedFilesAreIncompatibleAndMissingOnesMissing) {
    TTempHome home;
    // One case for each kind of refusal: a width of 20001, data cut to 47 of the 48 bytes that 6 x
    // 4 samples of 16 bits need, a single axis, and a file unknown to the readers. They share one
    // message, unlike a missing file.
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"wide.fits", FitsBytes(GeometryCards(8, {20001, 2}), std::string(40002, '\0'))},
        {"truncated.fits", SmallFits({}).substr(0, 2880 + 47)},
        {"naxis1.fit", FitsBytes(GeometryCards(16, {6}), std::string(2880, '\0'))},
        {"notes.xyz", "nothing an image reader knows"},
    };
    for (const auto& c : cases) {
        TTempHome::WriteBytes(home.root + c.name, c.bytes);
        home.messages.clear();
        EXPECT_EQ(LoadImageFileOrWarn(home.root + c.name, true), nullptr) << c.name;
        ASSERT_EQ(home.messages.size(), 1u) << c.name;
        EXPECT_EQ(home.messages[0], "Incompatible file format\r" + home.root + c.name);
    }
    // A name that leads nowhere is said to be one.
    for (const std::string& missing : {home.root + "gone.fits", home.root + "no/such/folder.fit"}) {
        home.messages.clear();
        EXPECT_EQ(LoadImageFileOrWarn(missing, true), nullptr);
        ASSERT_EQ(home.messages.size(), 1u);
        EXPECT_EQ(home.messages[0], "File does not exist\r" + missing);
    }
    home.messages.clear();
    // The second argument turns the warning off: the load still returns null, but the message list
    // stays empty.
    EXPECT_EQ(LoadImageFileOrWarn(FitsData("cfitsio-iter_c.fit"), false), nullptr);
    EXPECT_TRUE(home.messages.empty());
}

TEST(ReaderTable, OpenedFitsFileTakesItsDisplayKeys) {
    TTempHome home;
    const struct {
        std::string name;
        std::vector<std::string> cards;
        bool fromHeader;
    } cases[] = {
        {"levels.fits", {"QVISUMIN= 20", "QVISUMAX= 300", "QVISUTYP= 3"}, true},
        {"curve.fits", {"QVISUMIN= 20", "QVISUMAX= 300", "QVISUTYP= 1002", "QVISUCRV= '200800000000000000000000'"}, true},
        {"lowonly.fits", {"QVISUMIN= 20"}, false},
    };
    for (const auto& c : cases) {
        const std::string path = home.root + c.name;
        TTempHome::WriteBytes(path, SmallFits(c.cards));
        // Cleared in each round, so that the flag seen afterwards was set by this load and not by
        // the one before.
        Options().Run.ImageOpened = false;
        std::unique_ptr<TQImage> image = LoadImageFileOrWarn(path, true);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_TRUE(Options().Run.ImageOpened);
        EXPECT_EQ(image->Minimum, 0);
        EXPECT_EQ(image->Maximum, 2 * 256 + 230 % 256);
        EXPECT_FALSE(HasFitsKey(image->Header(), "COMMENT")) << "a file with a header gets no file-name comment";
        // A complete set of keys fixes the levels and the display type. The case with four cards
        // is the one that carries a curve, hence dtUserCurve; the others with levels keep type 3.
        if (c.fromHeader) {
            EXPECT_EQ(image->DisplayLow, 20);
            EXPECT_EQ(image->DisplayHigh, 300);
            EXPECT_EQ(image->DisplayType, c.cards.size() == 4 ? dtUserCurve : 3);
        } else {
            // QVISUMIN alone does not count. The levels must be those that AutoVisu finds for the
            // same file, so the test computes them instead of writing numbers down.
            TQImage same;
            LoadFitsFile(same, path);
            same.CalcMinMaxExact();
            same.AutoVisu();
            EXPECT_EQ(image->DisplayLow, same.DisplayLow);
            EXPECT_EQ(image->DisplayHigh, same.DisplayHigh);
        }
    }
    std::unique_ptr<TQImage> curve = LoadImageFileOrWarn(home.root + "curve.fits", false);
    EXPECT_EQ(FormatCurve(curve->Visu().Curve), "200800000000000000000000");
}

TEST(ReaderTable, PictureWithoutHeaderGetsNameLevelsAndImportKeys) {
    TTempHome home;
    TFileOptionsGuard guard;
    Options().File.AddInsKeysOnImport = true;
    Options().Observatory.Telescope = "C14";
    TSlotZero picture(ReadTestPicture);
    const std::string path = home.root + "photo.pic8";
    TTempHome::WriteBytes(path, "some picture bytes");
    TQImage image;
    LoadImageFile(path, nullptr, image);
    ASSERT_TRUE(image.StatusFlags & sfRecognised);
    // Maximum 200 is the single bright pixel at (1, 1) and background 100 the fill, so both come
    // from statistics taken after the reader returned.
    EXPECT_EQ(image.Maximum, 200);
    EXPECT_EQ(image.Background, 100);
    EXPECT_EQ(image.DisplayType, dtLinear);
    EXPECT_EQ(image.DisplayLow, 0);
    EXPECT_EQ(image.DisplayHigh, 255);
    EXPECT_EQ(GetFitsString(image.Header(), "TELESCOP"), "C14");
    // A FITS card has 80 characters. "COMMENT " takes 8 of them, which leaves 72 for the path; a
    // longer one is cut.
    bool named = false;
    for (const std::string& card : image.Header())
        named = named || card == "COMMENT " + path.substr(0, 72);
    EXPECT_TRUE(named);

    // The clipboard has no file name worth recording, so the picture gets its header without the
    // name comment.
    TQImage clip;
    LoadImageFile(kClipboardFileName, nullptr, clip);
    ASSERT_TRUE(clip.StatusFlags & sfRecognised);
    for (const std::string& card : clip.Header()) EXPECT_FALSE(card.starts_with("COMMENT")) << card;
}

TEST(ReaderTable, PreviewDrawnByTheReaderSkipsStatistics) {
    TTempHome home;
    TSlotZero picture(ReadTestPicture);
    const std::string path = home.root + "photo.pic8";
    TTempHome::WriteBytes(path, "some picture bytes");
    TBitmap thumbnail(64, 64);
    TQImage image;
    LoadImageFile(path, &thumbnail, image);
    EXPECT_TRUE(image.StatusFlags & sfRendered);
    // The same picture gives 200 once statistics are taken, as the import test shows. A value of
    // 100 therefore means that sfRendered made the loader skip them.
    EXPECT_EQ(image.Maximum, 100) << "statistics were taken";
    EXPECT_FALSE(HasFitsKey(image.Header(), "TELESCOP"));
}

TEST(ReaderTable, StarFilesAndFilesWithData) {
    TTempHome home;
    // The words "star file" must begin at offset 8 or later: offset 8 passes, 7 does not, and 22
    // is too far. The name must fit as well; .sta and .TXT pass, .dat does not, whatever the
    // content.
    const struct {
        std::string name, bytes;
        bool star;
    } cases[] = {
        {"a.sta", "Velmorix star file 1.0\r\n", true},
        {"b.TXT", "12345678star file", true},
        {"c.sta", "1234567star file", false},
        {"d.sta", std::string(22, ' ') + "star file", false},
        {"e.dat", "Velmorix star file", false},
        {"f.sta", "", false},
    };
    for (const auto& c : cases) {
        TTempHome::WriteBytes(home.root + c.name, c.bytes);
        EXPECT_EQ(IsStarFile(home.root + c.name), c.star) << c.name;
    }
    EXPECT_FALSE(IsStarFile(home.root + "missing.sta"));
    TTempHome::WriteBytes(home.root + "three", "abc");
    TTempHome::WriteBytes(home.root + "four", "abcd");
    // Four bytes are the least that count as data. A missing file and a folder give false instead
    // of an error.
    EXPECT_FALSE(FileHasData(home.root + "three"));
    EXPECT_TRUE(FileHasData(home.root + "four"));
    EXPECT_FALSE(FileHasData(home.root + "missing"));
    EXPECT_FALSE(FileHasData(home.root));
}

TEST(ReaderTable, AverageOfFiles) {
    TTempHome home;
    auto save = [&](const std::string& name, int width, float value, bool real) {
        TQImage image;
        image.Allocate(width, 3, false);
        InitFitsHeader(image.Header());
        image.Fill(value);
        image.RealFloat = real;
        EXPECT_TRUE(SaveFitsFile(image, home.root + name));
        return home.root + name;
    };
    const std::string a = save("a.fits", 4, 10, false), b = save("b.fits", 4, 13, false);
    const std::string real = save("real.fits", 4, 1.25f, true), wide = save("wide.fits", 5, 1, false);

    // The names come one to a line, with either kind of line end, and a trailing line end adds no
    // file.
    std::unique_ptr<TQImage> mean = AverageFiles(a + "\r\n" + b + "\n");
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->Plane1().GetPixel(2, 1), 12) << "11.5 rounds to even";
    EXPECT_EQ(GetFitsReal(mean->Header(), "NCOMBINE"), 2);

    // A single file comes back with its fractional value intact and without NCOMBINE, as nothing
    // was combined.
    std::unique_ptr<TQImage> one = AverageFiles(real);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Plane1().GetPixel(0, 0), 1.25f);
    EXPECT_FALSE(HasFitsKey(one->Header(), "NCOMBINE"));

    // One file of another width or one missing file voids the whole average; there is no mean of
    // the rest. A list without names gives null too.
    EXPECT_EQ(AverageFiles(a + "\n" + wide), nullptr);
    EXPECT_EQ(AverageFiles(a + "\n" + home.root + "missing.fits"), nullptr);
    EXPECT_EQ(AverageFiles("\r\n"), nullptr);
}

TEST(ReaderTable, RawLibraryAbsentLeavesTheDecoderInert) {
    // The program folder of the tests holds no decoding library.
    EXPECT_FALSE(RawDecoder().Available());
    EXPECT_EQ(RawDecoder().Initialize, nullptr);
}

TEST(ReaderTable, PreviewOfAFitsFileGetsItsThumbnail) {
    TTempHome home;
    const std::string path = home.root + "small.fits";
    TTempHome::WriteBytes(path, SmallFits({}));
    TBitmap thumbnail(48, 48);
    TQImage image;
    LoadImageFile(path, &thumbnail, image);
    ASSERT_EQ(image.StatusFlags, sfRecognised | sfHeaderKeys);
    // The image is 6 x 4, so a longer side of 48 gives a height of 48 * 4 / 6 = 32, and the square
    // bitmap passed in is resized. The samples rise from 0 to 742, so opposite corners must differ
    // in brightness.
    EXPECT_EQ(thumbnail.Width(), 48) << "the longer side is the bitmap's width";
    EXPECT_EQ(thumbnail.Height(), 32);
    EXPECT_NE(thumbnail.GetPixel(47, 31), thumbnail.GetPixel(0, 0)) << "nothing was drawn";
}
