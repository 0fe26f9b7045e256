/*
 * Checks the functions that work on the host's active image: selections, marks, header keys,
 * statistics, centre cross, undo and refresh. The tests add images to TFakeImageHost, set their
 * fields directly, call a function and compare its results or the host's journal. The selection,
 * mark and statistics calls take no image argument, so they act on the image just added.
 */
#include "plugin/picamdesk/host/uCcdActive.h"

#include "tests/plugin/picamdesk/PanelTestBed.h"

#include <gtest/gtest.h>

namespace {

struct CcdActive : ::testing::Test {
    TPanelTestBed bed;
};

TEST_F(CcdActive, SelectionsInChipFractionsCountRowsFromTheTop) {
    int x = 0, y = 0, w = 0, h = 0;
    SelectionRect100k(x, y, w, h);
    // -2 stands for no image at all, the -1 below for an image without a selection.
    EXPECT_EQ(x, -2);
    const intptr_t image = TFakeImageHost::Add(200, 100, false);
    SelectionRect100k(x, y, w, h);
    EXPECT_EQ(x, -1);
    double cx = 0, cy = 0;
    EXPECT_FALSE(SelectionCentre(cx, cy));

    TFakeImage& fake = TFakeImageHost::images.at(image);
    fake.x1 = 20;
    fake.y1 = 10;
    fake.x2 = 59;
    fake.y2 = 39;
    SelectionRect100k(x, y, w, h);
    // Both corners belong to the selection, so columns 20 to 59 make 40 of 200 and rows 10 to 39
    // make 30 of 100. Pixel rows count from the bottom: the upper edge lies 100 - 40 = 60 rows
    // down, hence 60000.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10000, 60000, 20000, 30000}));
    ASSERT_TRUE(SelectionRect(x, y, w, h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{20, 10, 40, 30}));
    ASSERT_TRUE(SelectionCentre(cx, cy));
    EXPECT_DOUBLE_EQ(cx, 39.5);
    EXPECT_DOUBLE_EQ(cy, 24.5);
    PixelsToChipFraction(50, 25, x, y);
    EXPECT_EQ(x, 25000);
    EXPECT_EQ(y, 75000);
}

TEST_F(CcdActive, MarksGiveTheCentreAndTheLastOffset) {
    double dx = 0, dy = 0;
    EXPECT_FALSE(LastMarkOffset(dx, dy));
    TFakeImage& fake = TFakeImageHost::images.at(TFakeImageHost::Add(200, 100, false));
    EXPECT_FALSE(LastMarkOffset(dx, dy));
    fake.marks = {{10, 20}, {150, 25}};
    ASSERT_TRUE(LastMarkOffset(dx, dy));
    // The offset runs from the image centre as a share of each side: (150 - 100) / 200 and (25 -
    // 50) / 100. The last mark counts here, while SelectionCentre below falls back on the first.
    EXPECT_DOUBLE_EQ(dx, 0.25);
    EXPECT_DOUBLE_EQ(dy, -0.25);
    double x = 0, y = 0;
    ASSERT_TRUE(SelectionCentre(x, y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST_F(CcdActive, HeaderKeysAreWrittenAndReadBack) {
    const intptr_t image = TFakeImageHost::Add(10, 10, false);
    SetImageHeaderKey(image, " object ", "M 27", 0);
    // The text NUM%DAT makes the last argument the value, written as a number.
    SetImageHeaderKey(image, "AIRMASS", "NUM%DAT", 1.25);
    SetImageHeaderKey(image, "comment", "guided", 0);
    const std::string& header = TFakeImageHost::images.at(image).header;
    std::string text;
    double number = 0;
    ASSERT_TRUE(ReadHeaderText(header, "OBJECT", text));
    EXPECT_EQ(text, "M 27");
    ASSERT_TRUE(ReadHeaderNumber(header, "airmass", number));
    EXPECT_DOUBLE_EQ(number, 1.25);
    EXPECT_NE(header.find("\r\nCOMMENT guided\r\n"), std::string::npos);
    EXPECT_EQ(header.substr(header.size() - 6), "\r\nEND ");
    EXPECT_FALSE(ReadHeaderText(header, "FILTER", text));
}

TEST_F(CcdActive, StatisticsCleanTheImageAndTheCrossComesBack) {
    TImageStatistics none = ActiveImageStatistics();
    EXPECT_EQ(none.maximum, 0);
    TFakeImage& fake = TFakeImageHost::images.at(TFakeImageHost::Add(20, 10, false, 10));
    // The statistics set this pixel to 0 in the image itself, so 0 becomes the minimum; the mean
    // still divides by all 200 pixels.
    fake.planes[0][3] = 1e30f;
    fake.planes[0][4] = 30;
    const TImageStatistics s = ActiveImageStatistics();
    EXPECT_EQ(fake.planes[0][3], 0);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_EQ(s.maximum, 30);
    EXPECT_NEAR(s.mean, (198 * 10 + 30) / 200.0, 1e-9);

    const std::vector<float> before = fake.planes[0];
    ShowCentreCross();
    EXPECT_EQ(fake.planes[0], before);
    // One refresh shows the cross, the other the restored pixels.
    EXPECT_EQ(std::count(TFakeImageHost::journal.begin(), TFakeImageHost::journal.end(), "refresh 0 0"), 2);
    EXPECT_GE(bed.services.ticks, 300u);
}

TEST_F(CcdActive, TheGuiderImageIsKnownByItsName) {
    EXPECT_FALSE(IsGuiderImage());
    TFakeImageHost::images.at(TFakeImageHost::Add(10, 10, false)).fileName = "Guider.fit";
    EXPECT_TRUE(IsGuiderImage());
    StoreUndoActiveImage();
    RefreshActiveImage();
    EXPECT_EQ(TFakeImageHost::journal, (std::vector<std::string>{"undo", "refresh 1 0"}));
}

} // namespace
