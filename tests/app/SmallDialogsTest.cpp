// The dialogs made for one use (rectangle, new image size, borders) and the print dialogs, which
// print to a PDF file here.
#include "app/smalldialogs/fBorder.h"
#include "app/smalldialogs/fNew.h"
#include "app/smalldialogs/fPrint.h"
#include "app/smalldialogs/fRect.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "tests/app/AppTestSupport.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs check while the dialog is shown, then presses its OK button.
template <class TDialog> void WhileShown(TDialog& dialog, std::function<void()> check) {
    QTimer::singleShot(0, &dialog, [&dialog, check] {
        check();
        dialog.template findChild<QPushButton*>("ButOK")->click();
    });
}

} // namespace

TEST(SmallDialogs, RectangleTakesTheCornersWithinTheImage) {
    EnsureTestApplication();
    TFormRect form;
    form.PrepareProfile();
    EXPECT_EQ(form.windowTitle(), "Profile ?");
    form.PrepareRectangle();
    EXPECT_EQ(form.windowTitle(), "Rectangle ?");
    form.SetRect(100, 50, TRectEx{1, 500, 2, 8});
    EXPECT_EQ(form.X1(), 1);
    EXPECT_EQ(form.Y1(), 2);
    EXPECT_EQ(form.X2(), 100); // the right edge held to the image
    EXPECT_EQ(form.Y2(), 8);
}

TEST(SmallDialogs, NewImageSizeStartsFromTheFirstImageThenFromTheLastEntry) {
    EnsureTestApplication();
    TFormNew::Primed() = false;
    TFormNew::Remembered() = {};
    TQImage image;
    image.Allocate(3000, 2000, true);
    {
        TFormNew form;
        form.PrimeFromImage(image);
        WhileShown(form, [&form] {
            EXPECT_EQ(form.EdX()->AsInteger(), 3000);
            EXPECT_EQ(form.EdY()->AsInteger(), 2000);
            EXPECT_TRUE(form.CBColor()->isChecked());
            form.EdX()->SetValue(640);
            form.CBColor()->setChecked(false);
        });
        ASSERT_EQ(form.exec(), QDialog::Accepted);
        int32_t w = 0, h = 0;
        bool colour = true;
        form.GetValues(w, h, colour);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 2000);
        EXPECT_FALSE(colour);
    }
    TFormNew later;
    later.PrimeFromImage(image); // only the first use takes the image
    WhileShown(later, [&later] { EXPECT_EQ(later.EdX()->AsInteger(), 640); });
    later.exec();
}

TEST(SmallDialogs, BordersGiveTheNewSizeAndATypedSizeGivesTheBorders) {
    EnsureTestApplication();
    TFormBorder::Remembered() = {};
    std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(1000, 800, false, true);
    ASSERT_TRUE(document);
    {
        TFormBorder form;
        WhileShown(form, [&form] {
            EXPECT_FALSE(form.EdTone()->isVisible()); // Cut
            form.EdL()->SetValue(10);
            form.EdR()->SetValue(30);
            EXPECT_EQ(form.EdSizeX()->AsInteger(), 960);
            form.EdSizeX()->SetValue(900);
            form.NewSizeTyped(true);
            EXPECT_EQ(form.EdR()->AsInteger(), 60); // round(100 / 2 + 20 / 2)
            EXPECT_EQ(form.EdL()->AsInteger(), 40);
            form.SetMethod(TBorderMethod::Add);
            EXPECT_EQ(form.EdSizeX()->AsInteger(), 1100);
            form.EdU()->SetValue(5);
            EXPECT_EQ(form.EdSizeY()->AsInteger(), 805);
            form.SetMethod(TBorderMethod::Overwrite);
            EXPECT_TRUE(form.EdTone()->isVisible());
            form.EdTone()->SetValue(250);
        });
        ASSERT_EQ(form.Execute(document.get()), QDialog::Accepted);
    }
    int32_t up = 0, down = 0, left = 0, right = 0;
    int method = 0;
    double tone = 0;
    TFormBorder().GetValues(up, down, left, right, method, tone);
    EXPECT_EQ(std::vector<int>({up, down, left, right, method}), std::vector<int>({5, 0, 40, 60, 2}));
    EXPECT_EQ(tone, 250);
    // A negative border typed last time may be negative again.
    TFormBorder::Remembered().left = -20;
    TFormBorder again;
    WhileShown(again, [&again] {
        EXPECT_EQ(again.EdL()->AsInteger(), -20);
        EXPECT_EQ(again.EdR()->MinValue(), 0);
    });
    again.Execute(nullptr);
}

TEST(SmallDialogs, PrintDialogSetsTheOrientationAndPrintsBitmapAndTitleToPdf) {
    TAppHome home;
    const QString pdf = QString::fromStdString(home.root + "page.pdf");
    QPrinter& printer = ProgramPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Portrait);
    TFormPrint form;
    EXPECT_EQ(form.EdSca()->AsInteger(), 100);
    EXPECT_EQ(form.findChild<QPushButton*>("ButPrinter")->text(), " Printer ..");
    WhileShown(form, [&form] {
        EXPECT_EQ(form.CbOri()->currentIndex(), 0);
        form.CbOri()->setCurrentIndex(1);
        form.EdTit()->setText("Zoom [0,0][99,49] m31.fit");
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    TBitmap bitmap(100, 50);
    {
        TPrintJob job("Velmorix");
        ASSERT_TRUE(job.Active());
        form.PrintBitmap(job, bitmap, 50);
        form.PrintTitle(job);
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_GT(file.size(), 500);
    printer.setOutputFileName({});
}

TEST(SmallDialogs, BottomUpBitmapBecomesATopDownImage) {
    EnsureTestApplication();
    TBitmap bitmap(2, 2);
    uint8_t* bottom = bitmap.Row(0);
    bottom[0] = 0x30, bottom[1] = 0x20, bottom[2] = 0x10, bottom[3] = 0; // B, G, R, tag
    const QImage image = BitmapToImage(bitmap);
    EXPECT_EQ(image.pixel(0, 1), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(qAlpha(image.pixel(0, 1)), 0xFF);
}
