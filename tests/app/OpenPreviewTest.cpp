// The open dialog's preview: size, sample type and date of the selected file, its header, the
// thumbnail, and the crossed frame without one.
#include "app/commands/uOpenPreview.h"
#include "tests/app/AppTestSupport.h"
#include "views/FCDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

struct OpenPreviewTest : ::testing::Test {
    TAppHome home;
    TOpenVelmoDialog dialog;
    TOpenPreview preview{dialog};
    OpenPreviewTest() { preview.Prepare(); }

    QRgb PixelAt(int x, int y) {
        QImage surface(dialog.PicturePaintBox()->size(), QImage::Format_RGB32);
        QPainter painter(&surface);
        preview.Paint(painter);
        painter.end();
        return surface.pixel(x, y);
    }
};

} // namespace

TEST_F(OpenPreviewTest, ShowsSizeSampleBitsAndHeaderOfAFitsFile) {
    struct Case {
        const char* file;
        const char* bits;
    } cases[] = {{"image_bitpix-64.fits", " x 64     "}, {"image_bitpix-32.fits", " x 32     "},
                 {"image_bitpix16.fits", " x 16     "}};
    for (const Case& c : cases) {
        const QString path = QString(VELMORIX_TEST_DATA) + "/fits/" + c.file;
        preview.SelectionChange(path);
        ASSERT_TRUE(preview.Valid()) << c.file;
        const QString info = dialog.HeaderLabel()->text();
        EXPECT_TRUE(info.contains(c.bits)) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("^\\d+ x \\d+ x \\d+     \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")))
            << info.toStdString();
        EXPECT_EQ(dialog.CheckPreview()->text(), c.file);
    }
    // The thumbnail is drawn, not the frame.
    EXPECT_NE(PixelAt(1, 1), qRgb(0xEC, 0xB8, 0xB8));
}

TEST_F(OpenPreviewTest, NothingToShowClearsTheTextsAndCrossesTheBox) {
    preview.SelectionChange(QString(VELMORIX_TEST_DATA) + "/fits/image_bitpix16.fits");
    ASSERT_TRUE(preview.Valid());
    const std::string junk = home.root + "junk.fit";
    std::ofstream(junk) << "not an image at all";
    for (const QString& path : {QString::fromStdString(junk), QString::fromStdString(home.root + "missing.fit")}) {
        preview.SelectionChange(path);
        EXPECT_FALSE(preview.Valid());
        EXPECT_TRUE(dialog.HeaderLabel()->text().isEmpty());
        EXPECT_TRUE(dialog.FitsHeader()->toPlainText().isEmpty());
    }
    EXPECT_EQ(PixelAt(1, 1), qRgb(0xEC, 0xB8, 0xB8));
    EXPECT_EQ(dialog.CheckPreview()->text(), "Preview");
    // Switched off, a good file shows nothing either.
    dialog.CheckPreview()->setChecked(false);
    preview.SelectionChange(QString(VELMORIX_TEST_DATA) + "/fits/image_bitpix16.fits");
    EXPECT_FALSE(preview.Valid());
}

TEST_F(OpenPreviewTest, ANameTypedIntoTheDialogShowsItsPreview) {
    dialog.setDirectory(QString(VELMORIX_TEST_DATA) + "/fits");
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "image_bitpix16.fits");
    EXPECT_TRUE(preview.Valid());
    EXPECT_EQ(dialog.CheckPreview()->text(), "image_bitpix16.fits");
}
