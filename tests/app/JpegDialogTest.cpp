// The JPEG compression dialog: its encoding at every new compression, its texts, its busy cursor,
// its wheel and what OK and Cancel leave behind.
#include "app/smalldialogs/fJpeg.h"
#include "app/smalldialogs/uJpegRules.h"
#include "core/uJpeg.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"
#include "views/controls/FCBars.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A picture with fine detail, so that compressions differ in size and look.
TBitmap Checkers(int width, int height) {
    TBitmap bitmap(width, height, TPixelFormat::pf32bit);
    // Integer division makes tiles 2 pixels wide and 3 high: (1,2) gives 0+0 and is dark, (2,2)
    // gives 1+0 and is light, (2,3) gives 1+1 and is dark again.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, ((x / 2 + y / 3) % 2) ? 0xE0D0C0 : 0x203040);
    return bitmap;
}

// Walks the bounds of a alone, so b must be at least as large. An empty a compares equal to
// anything.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

// Options() outlives a test, and the OK test leaves 37 in it. The compression is therefore set to
// 10 before and after each test, or the expected start value would depend on the order of the
// tests.
struct JpegDialogTest : ::testing::Test {
    JpegDialogTest() { Options().File.JpegCompress = 10; }
    ~JpegDialogTest() override { Options().File.JpegCompress = 10; }
    TAppHome home;
    TBitmap view = Checkers(96, 64);
};

} // namespace

TEST(JpegRulesTest, SizesStepsAndLimits) {
    // Both ends fit quality = 101 - compression: 101 - 1 = 100 and 101 - 100 = 1.
    EXPECT_EQ(JpegQualityOf(1), 100);
    EXPECT_EQ(JpegQualityOf(100), 1);
    // The caption counts in units of 1024 bytes and rounds: 1535 is just under one and a half
    // units and shows 1, while 1536 is exactly one and a half and shows 2.
    EXPECT_EQ(JpegSizeCaption(1535), "Save JPEG - 1 kb");
    EXPECT_EQ(JpegSizeCaption(1536), "Save JPEG - 2 kb");
    EXPECT_EQ(JpegStatusText(10, 12345), "Compression = 10 / File size = 12345");
    // 2000 x 2000 is 4,000,000 pixels and counts as busy; one column less, 3,998,000, does not.
    EXPECT_TRUE(JpegEncodeShowsBusy(2000, 2000));
    EXPECT_FALSE(JpegEncodeShowsBusy(1999, 2000));
    struct {
        int compression, delta;
        bool middle;
        int expected;
    } wheel[] = {{98, -120, true, 100}, {98, -120, false, 99}, {10, 120, false, 9}, {3, 120, true, 1}, {50, 0, true, 50}};
    // A negative delta raises the compression. Without the middle button a notch moves it by 1 (98
    // to 99, 10 to 9). With it the step is larger and stops at the limits, 98 at 100 and 3 at 1.
    for (const auto& w : wheel)
        EXPECT_EQ(JpegWheelCompression(w.compression, w.delta, w.middle), w.expected) << w.compression << " " << w.delta;
}

TEST_F(JpegDialogTest, ShowingEncodesOnceAndNewCompressionsChangeThePreview) {
    TFormJpeg form;
    form.SetBitmap(&view);
    form.show();
    EXPECT_EQ(form.EncodeCount(), 1);
    EXPECT_EQ(form.TBJpeg()->Value(), 10);
    EXPECT_EQ(form.LabJpeg()->text(), "10 %");
    const size_t fine = form.EncodedBytes().size();
    ASSERT_GT(fine, 0u);
    EXPECT_EQ(form.windowTitle().toStdString(), JpegSizeCaption(static_cast<int64_t>(fine)));
    EXPECT_EQ(form.StatBar()->currentMessage().toStdString(), JpegStatusText(10, static_cast<int64_t>(fine)));
    // A copy, because the encodings further down change the form's working bitmap.
    const TBitmap preview10 = *form.WorkingBitmap();
    EXPECT_FALSE(SamePixels(preview10, view)); // the artefacts are shown

    form.Encode();
    EXPECT_EQ(form.EncodeCount(), 1); // same compression: nothing to do
    form.TBJpeg()->SetValue(90);
    form.Encode();
    EXPECT_EQ(form.EncodeCount(), 2);
    EXPECT_LT(form.EncodedBytes().size(), fine);
    EXPECT_FALSE(SamePixels(*form.WorkingBitmap(), preview10));
    form.TBJpeg()->SetValue(10);
    form.Encode();
    // Starting from the preview made at 90 would carry its losses along, and the pixels could not
    // match the first preview at 10.
    EXPECT_TRUE(SamePixels(*form.WorkingBitmap(), preview10)); // from the view again, not from the last preview

    // A new showing encodes once although the slider shows the value already encoded.
    form.hide();
    EXPECT_EQ(form.WorkingBitmap(), nullptr);
    // Hiding let the working bitmap go, so the view is handed over again before the next showing.
    form.SetBitmap(&view);
    form.show();
    // The four are the first showing, 90, back to 10, and this showing.
    EXPECT_EQ(form.EncodeCount(), 4);
}

TEST_F(JpegDialogTest, OkStoresTheCompressionAndCancelDoesNot) {
    TFormJpeg form;
    form.SetBitmap(&view);
    form.show();
    form.TBJpeg()->SetValue(37);
    form.ButCancel()->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Options().File.JpegCompress, 10);
    EXPECT_EQ(form.TBJpeg()->Value(), 37); // the slider keeps its place for the next use

    form.SetBitmap(&view);
    form.show();
    // The slider still stands at 37 from the cancelled round, so OK stores 37 without a new
    // SetValue.
    form.ButOk()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Options().File.JpegCompress, 37);
    // A dialog made later starts where OK left the compression.
    TFormJpeg next;
    EXPECT_EQ(next.TBJpeg()->Value(), 37);
}

TEST_F(JpegDialogTest, LargeViewsShowTheHourglassWhileEncoding) {
    std::vector<bool> cursor;
    // The handler writes into the local vector, so the previous one must be put back before the
    // test returns.
    const TCursorHandler previous = SetCursorHandler([&](bool busy) { cursor.push_back(busy); });
    const TBitmap below(1999, 2000, TPixelFormat::pf24bit);
    const TBitmap large(2000, 2000, TPixelFormat::pf24bit);
    TFormJpeg form;
    form.SetBitmap(&below);
    form.show();
    EXPECT_TRUE(cursor.empty());
    form.hide();
    form.SetBitmap(&large);
    form.show();
    // Exactly one pair: busy before the encoding and released after it.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    SetCursorHandler(previous);
}

TEST_F(JpegDialogTest, WheelStepsTheCompressionAndEncodes) {
    TFormJpeg form;
    form.SetBitmap(&view);
    form.show();
    form.TBJpeg()->SetValue(98);
    // One notch toward the user with the middle button held; from 98 the larger step is cut off at
    // 100.
    QWheelEvent towardUser(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::MiddleButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&form, &towardUser);
    EXPECT_TRUE(towardUser.isAccepted());
    EXPECT_EQ(form.TBJpeg()->Value(), 100);
    // One encoding from the showing and one from the wheel; SetValue(98) in between added none.
    EXPECT_EQ(form.EncodeCount(), 2);
    EXPECT_EQ(form.LabJpeg()->text(), "100 %");
    QWheelEvent awayFromUser(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&form, &awayFromUser);
    EXPECT_EQ(form.TBJpeg()->Value(), 99);
}

TEST_F(JpegDialogTest, CommandDialogIsMadeOnceAndKept) {
    TFormJpeg& dialog = JpegDialog();
    dialog.TBJpeg()->SetValue(42);
    EXPECT_EQ(&JpegDialog(), &dialog);
    EXPECT_EQ(JpegDialog().TBJpeg()->Value(), 42);
    // JpegDialog() returns a reference to an object on the heap that stays alive between calls, so
    // the test deletes it itself.
    delete &dialog;
}
