/*
 * Drives the histogram window and the histogram stretch dialog through their real widgets on a
 * document opened by the fixture. The fixture replaces the message box handler and the clock, so
 * tests read the warnings from a list and move time by hand. A typical test opens an image, sets
 * levels or a view, calls the click handlers directly and then compares the document's levels, its
 * pixels or the label texts. Services that a test plugs into DocumentServices() point at local
 * objects and are set back to null before the test ends.
 */
#include "core/ImaFits.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/FormHisto.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the \r\n line ends, which the tests compare. A file that cannot be opened
    // reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next call loads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string TempPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

bool SamePixels(const TQImage& a, const TQImage& b) {
    // Equal pixel counts are enough here; width and height are not compared. The first plane is
    // then compared bit by bit, 4 bytes a pixel.
    if (a.GetPixelCount() != b.GetPixelCount()) return false;
    return std::memcmp(a.Plane1().Data(), b.Plane1().Data(), static_cast<size_t>(a.GetPixelCount()) * 4) == 0;
}

// Keeps the handlers that were installed before and puts them back, because the replacements
// capture this fixture and must not outlive it.
struct FormHistoTest : MainChildFixture {
    FormHistoTest() {
        // The histogram windows hold state beyond a single window, so it is reset before each
        // test; otherwise the order of the tests could change their results.
        ResetHistoWindowsState();
        previousBox = SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
            boxes.push_back(caption + "|" + text);
            // Answers each box with OK, so a command that asks first goes on.
            return IDOK;
        });
        previousClock = SetHistoClock([this] { return now; });
    }
    ~FormHistoTest() override {
        // The windows go first, while the replaced handlers and clock are still in place. A window
        // already closed has turned the QPointer to null, and deleting null does nothing.
        delete histo.data();
        if (TFormHisto* stretch = HistogramStretchDialog()) delete stretch;
        SetMessageBoxHandler(previousBox);
        SetHistoClock(previousClock);
    }
    TFormHisto& OpenHisto(int width = 64, int height = 48) {
        // At the default size the largest value is 63 * 37 + 47 * 11 = 2848, so the modulo does
        // not take effect and the data maximum is known.
        Open(width, height, [](int x, int y) { return static_cast<float>((x * 37 + y * 11) % 4000); });
        document->UpdateDataRange();
        // The data range and the levels are set before the window is shown, because its first view
        // is derived from them.
        document->SetVisualization(0, 0, 4095);
        histo = ShowHistogramView(document);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(histo.data()));
        return *histo;
    }

    TMessageBoxHandler previousBox;
    THistoClock previousClock;
    std::vector<std::string> boxes;
    // The time the window sees, in milliseconds. It stands still until a test adds to it, so no
    // test depends on real waiting.
    int64_t now = 100000;
    QPointer<TFormHisto> histo;
};

} // namespace

TEST_F(FormHistoTest, TransferFunctionFileRoundTrip) {
    TFormHisto& h = OpenHisto();
    const std::string path = TempPath("levels.trf");
    ASSERT_TRUE(h.SaveTransferFunctionTo(path));
    // The second line holds low, high and mode in that order.
    EXPECT_EQ(ReadFile(path), "Velmorix compressed transfer function\r\n0 4095 0\r\n");
    // Moves all three values away from the saved ones, so the checks below can pass through
    // loading alone.
    document->SetVisualization(-3, 10, 20);
    ASSERT_TRUE(h.LoadTransferFunctionFrom(path));
    EXPECT_EQ(document->VisualLow(), 0);
    EXPECT_EQ(document->VisualHigh(), 4095);
    EXPECT_EQ(document->VisualMode(), 0);
    // An empty title line is accepted as well; the numbers on the second line are what counts.
    WriteFile(path, "\r\n100 2000 -2\r\n");
    ASSERT_TRUE(h.LoadTransferFunctionFrom(path));
    EXPECT_EQ(document->VisualHigh(), 2000);
    EXPECT_EQ(document->VisualMode(), -2);
    EXPECT_TRUE(boxes.empty());
    WriteFile(path, "Velmorix compressed transfer function\r\nlow 2000 0\r\n");
    EXPECT_FALSE(h.LoadTransferFunctionFrom(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ERROR|Incompatible file format\r" + path);
    // A refused file leaves the levels of the last successful load, 100 and -2, untouched.
    EXPECT_EQ(document->VisualLow(), 100);
    EXPECT_EQ(document->VisualMode(), -2);
}

TEST_F(FormHistoTest, HistogramTextIsWrittenAsCounted) {
    TQImage field;
    LoadFitsFile(field, VELMORIX_TEST_DATA "/histogram/histo_u16.fits");
    // Copies the pixels of the test image into the document, so the written text can be compared
    // byte for byte with the stored one.
    Open(64, 32, [&](int x, int y) { return field.GetLuminance(x, y); });
    histo = ShowHistogramView(document);
    const std::string path = TempPath("histogram.txt");
    ASSERT_TRUE(histo->SaveHistogramTextTo(path));
    EXPECT_EQ(ReadFile(path), ReadFile(VELMORIX_TEST_DATA "/histogram/histo_u16.txt"));
}

TEST_F(FormHistoTest, AFailedSaveLeavesTheOldFilesAndSaysSo) {
    TFormHisto& h = OpenHisto();
    const std::string levels = TempPath("kept.trf"), counts = TempPath("kept.txt");
    WriteFile(levels, "old levels");
    WriteFile(counts, "old counts");
    {
        // Writes fail while this object lives. The inner block ends it before the files are read
        // back.
        TScopedWriteFailure diskFull;
        EXPECT_FALSE(h.SaveTransferFunctionTo(levels));
        EXPECT_FALSE(h.SaveHistogramTextTo(counts));
    }
    // The old content survives, so a save must not empty the target before the new text is written
    // successfully.
    EXPECT_EQ(ReadFile(levels), "old levels");
    EXPECT_EQ(ReadFile(counts), "old counts");
    EXPECT_EQ(boxes, (std::vector<std::string>{"ERROR|Cannot write file to disk", "ERROR|Cannot write file to disk"}));
}

TEST_F(FormHistoTest, CountsFollowTheView) {
    TFormHisto& h = OpenHisto();
    // 2 x 4095 is above the data maximum (2848): the view ends there.
    ASSERT_EQ(document->Image().Maximum, 2848);
    EXPECT_EQ(h.View().Width, 2848);
    EXPECT_EQ(h.View().Start, 0);
    int64_t total = 0;
    for (int b = 0; b < h.Histograms().BinCount; ++b) total += h.Histograms().First[b];
    // Each of the 3072 pixels falls into a bin, also the maximum 2848, which lies exactly on the
    // upper edge of the view.
    EXPECT_EQ(total, 64 * 48);
    EXPECT_FALSE(h.ButSplit()->isVisible()) << "a monochrome image never splits";
    EXPECT_EQ(h.Picture().Width(), h.PnHist()->width());
    // The caption is the whole part of the binary logarithm of the width: 2848 lies between 2^11
    // and 2^12. Doubling it to 5696 gives 12.
    EXPECT_EQ(h.BitCaption()->text(), "11 BIT");
    h.ButBitClick(true);
    EXPECT_EQ(h.View().Width, 5696);
    EXPECT_EQ(h.BitCaption()->text(), "12 BIT");
}

TEST_F(FormHistoTest, ExponentButtonStopsAtTwenty) {
    TFormHisto& h = OpenHisto();
    for (int i = 0; i < 25; ++i) h.ButExpClick(true);
    EXPECT_EQ(document->VisualMode(), -20);
    EXPECT_EQ(h.ExpCaption()->text(), "LOG");
    // From -20 it takes 40 clicks to reach 20; the other five check that it stops there.
    for (int i = 0; i < 45; ++i) h.ButExpClick(false);
    EXPECT_EQ(document->VisualMode(), 20);
    EXPECT_EQ(h.ExpCaption()->text(), "EXP");
    EXPECT_EQ(document->VisualLow(), 0);
    EXPECT_EQ(document->VisualHigh(), 4095);
    h.ButEquClick();
    EXPECT_EQ(document->VisualMode(), 1000);
    h.ButExpClick(true);
    // Leaving mode 1000 goes back to the exponent used before it, 20, and steps down from there to
    // 19.
    EXPECT_EQ(document->VisualMode(), 19);
}

TEST_F(FormHistoTest, UpperTrackDraggedBelowTheLowerGivesLowEqualHigh) {
    TFormHisto& h = OpenHisto();
    document->SetVisualization(0, 1000, 3000);
    // The document was changed behind the window's back, so the tracks must be refreshed before
    // their positions are read.
    h.RefreshLevels();
    const int lower = h.TBMin()->value();
    // A slider that is held down makes the change count as a drag by the user and not as a
    // position set by the program.
    h.TBMax()->setSliderDown(true);
    h.TBMax()->setValue(lower - 2000);
    h.TBMax()->setSliderDown(false);
    EXPECT_EQ(h.TBMin()->value(), lower - 2000);
    EXPECT_EQ(document->VisualLow(), document->VisualHigh());
    EXPECT_LT(document->VisualHigh(), 1000);
}

TEST_F(FormHistoTest, ReadoutShowsTheCountOfLongValuesAndFreezesAfterTyping) {
    TFormHisto& h = OpenHisto();
    h.SetView({0, 2e7});
    // Over 8 digits the label is "ADU 12345678"; its count must be that value's bin.
    QMouseEvent move(QEvent::MouseMove, QPointF(h.PnHist()->width() * 0.6, 20), QPointF(), Qt::NoButton, {}, {});
    QApplication::sendEvent(h.PnHist(), &move);
    const std::string shown = h.LabVal()->text().toStdString();
    ASSERT_EQ(shown.rfind("ADU ", 0), 0u) << shown;
    EXPECT_EQ(shown.find("="), std::string::npos) << shown;
    // The data end at 2848, so the bin under the mouse is empty. A count taken for a wrongly read
    // value could land in a filled bin instead.
    EXPECT_EQ(h.LabCount()->text(), "CNT = 0");
    h.SetView({0, 2848});
    QMouseEvent low(QEvent::MouseMove, QPointF(1, 20), QPointF(), Qt::NoButton, {}, {});
    QApplication::sendEvent(h.PnHist(), &low);
    EXPECT_EQ(h.LabVal()->text(), "ADU = 0");
    // Pixel (0, 0) has the value 0, so the first bin cannot be empty.
    EXPECT_NE(h.LabCount()->text(), "CNT = 0");
    // A typed value holds against mouse moves for 2000 ms.
    TAnsweringAsk ask;
    ask.Answer = 500;
    DocumentServices().Ask = &ask;
    h.LabValClick();
    EXPECT_EQ(h.LabVal()->text(), "ADU = 500");
    // One millisecond short of the limit the typed value still holds; the next one, at exactly
    // 2000, lets the mouse take over again.
    now += 1999;
    QApplication::sendEvent(h.PnHist(), &low);
    EXPECT_EQ(h.LabVal()->text(), "ADU = 500");
    now += 1;
    QApplication::sendEvent(h.PnHist(), &low);
    EXPECT_EQ(h.LabVal()->text(), "ADU = 0");
    // The local object is about to go out of scope, so the service must not keep its address.
    DocumentServices().Ask = nullptr;
}

TEST_F(FormHistoTest, RangeArrowsWalkTheBitDepths) {
    Open(64, 48);
    TFormHisto* stretch = ShowHistogramStretch(document);
    ASSERT_NE(stretch, nullptr);
    EXPECT_TRUE(stretch->StretchMode());
    stretch->EdRange()->SetValue(65535);
    stretch->EdRangeIncDecClick(true);
    EXPECT_EQ(stretch->EdRange()->GetValue(), 262143);
    stretch->EdRange()->SetValue(65535);
    stretch->EdRangeIncDecClick(false);
    EXPECT_EQ(stretch->EdRange()->GetValue(), 16383);
    stretch->EdRange()->SetValue(63);
    stretch->EdRangeIncDecClick(true);
    EXPECT_EQ(stretch->EdRange()->GetValue(), 255);
}

TEST_F(FormHistoTest, StretchCancelRestoresPixelsAndDisplay) {
    Open(64, 48, [](int x, int y) { return static_cast<float>(x * 60 + y); });
    document->SetVisualization(-3, 100, 2000);
    // The copy is taken before the dialog opens and serves as the reference for pixels and display
    // table.
    TQImage before;
    document->Image().CopyTo(before);
    QPointer<TFormHisto> stretch = ShowHistogramStretch(document);
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::HistogramStretch), stretch.data());
    stretch->EdRange()->SetValue(255);
    stretch->ButApplyClick();
    EXPECT_FALSE(stretch->ButOK()->isEnabled());
    // The stretch finishes later, so the loop keeps events running until OK is enabled again, for
    // about 2 seconds at most.
    for (int i = 0; i < 200 && !stretch->ButOK()->isEnabled(); ++i) QTest::qWait(10);
    EXPECT_TRUE(stretch->ButOK()->isEnabled());
    EXPECT_EQ(document->VisualHigh(), 255);
    EXPECT_FALSE(SamePixels(document->Image(), before));
    stretch->ButApplyClick();
    // Cancel follows the second Apply without waiting, so it must also cope with a stretch that
    // may still be under way, and go back to the pixels before the first one.
    stretch->ButCaClick();
    // The dialog is deleted through the event loop; without this the QPointer would not yet be
    // null.
    ProcessDeletes();
    EXPECT_TRUE(stretch.isNull());
    EXPECT_TRUE(SamePixels(document->Image(), before));
    EXPECT_EQ(document->VisualLow(), 100);
    EXPECT_EQ(document->VisualHigh(), 2000);
    EXPECT_EQ(document->VisualMode(), -3);
    // The display table must come back too, not just the three values it is built from.
    EXPECT_EQ(std::memcmp(document->Image().Visu().ByteTable(), before.Visu().ByteTable(), kVisuLutSize), 0);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(FormHistoTest, StretchCancelAloneRestoresTheDisplayAndOkMarksModified) {
    Open(64, 48, [](int x, int y) { return static_cast<float>(x * 60 + y); });
    document->SetVisualization(0, 100, 2000);
    TFormHisto* stretch = ShowHistogramStretch(document);
    stretch->ButExpClick(true);
    EXPECT_EQ(document->VisualMode(), -1);
    // Nothing was applied to the pixels here, yet the changed display mode has to be undone as
    // well.
    stretch->ButCaClick();
    ProcessDeletes();
    EXPECT_EQ(document->VisualMode(), 0);
    EXPECT_EQ(HistogramStretchDialog(), nullptr);
    // The old pointer is dead after Cancel, so the dialog is opened again before it is used.
    stretch = ShowHistogramStretch(document);
    stretch->ButApplyClick();
    stretch->MarkValue(100);
    EXPECT_GE(stretch->MarkerColumnShown(), 0);
    // OK is given while a marker is on the picture and without waiting for the button to be
    // enabled.
    stretch->ButOKClick();
    ProcessDeletes();
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(document->VisualHigh(), 65535);
}

TEST_F(FormHistoTest, ClosingTheDocumentClosesTheStretchDialog) {
    Open(64, 48);
    QPointer<TFormHisto> stretch = ShowHistogramStretch(document);
    document->NotifyClosing();
    ProcessDeletes();
    EXPECT_TRUE(stretch.isNull());
}

TEST_F(FormHistoTest, CountOfAReadoutOverEightDigitsIsItsOwnBin) {
    // 12345678 is below 2^24, so a float holds it exactly and all 3072 pixels share one bin.
    Open(64, 48, [](int, int) { return 12345678.0f; });
    document->UpdateDataRange();
    histo = ShowHistogramView(document);
    histo->SetView({0, 2e7});
    TAnsweringAsk ask;
    ask.Answer = 12345678;
    DocumentServices().Ask = &ask;
    histo->LabValClick();
    DocumentServices().Ask = nullptr;
    EXPECT_EQ(histo->LabVal()->text(), "ADU 12345678");
    EXPECT_EQ(histo->LabCount()->text(), "CNT = 3072");
}

TEST_F(FormHistoTest, HistogramStretchOfTheWindowWarnsOnceAndScalesToTheHighLevel) {
    TFormHisto& h = OpenHisto();
    // Records the requested ranges and changes no pixels, so the window's own behaviour can be
    // checked alone.
    struct : TImageCommands {
        void CropToRectangle(TVelmoDocument&, int, int, int, int) override {}
        void ScaleTransferFunction(TVelmoDocument&, double range) override { Ranges.push_back(range); }
        void EditPixels(TVelmoDocument&, int, int) override {}
        std::vector<double> Ranges;
    } commands;
    // No image commands are plugged in yet, so the click must end before the warning; a warning
    // here would use up the one shown below.
    h.Apply1Click();
    EXPECT_TRUE(boxes.empty()) << "without the command nothing is asked";
    DocumentServices().ImageCommands = &commands;
    h.Apply1Click();
    h.Apply1Click();
    DocumentServices().ImageCommands = nullptr;
    EXPECT_EQ(commands.Ranges, (std::vector<double>{4095, 4095}));
    // Two clicks ran the command twice but warned once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Warning|This command will modify pixel values. ");
    // The view then leaves a fifth of room above the high level: 1.2 * 4095 = 4914.
    EXPECT_DOUBLE_EQ(h.View().Width, 1.2 * 4095);
}
