/*
 * Runs the zoom window against a real document and its image window. Most tests fix the client
 * size, since factor and client size together decide how many image pixels are shown, then move
 * the centre and read the status line, the area bitmap or the document's star list. Expected
 * statistics come from a values file stored beside the test image. Printing and cropping go to a
 * recording object, and the last tests check how the zoom follows the image window and closes with
 * it.
 */
#include "core/ImaFits.h"
#include "core/LibNumText.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/FormHisto.h"
#include "views/FormZoom.h"
#include "views/MainChildMenu.h"
#include "views/VelmoDocument.h"

#include <QLabel>

#include <fstream>
#include <sstream>

namespace {

// One line of the values file: an area of the test image and the statistics expected for it.
struct TAreaValues {
    int Left, Bottom, Width, Height;
    double Min, Max, Mean, Deviation;
};

std::vector<TAreaValues> ReadAreaValues() {
    std::ifstream in(VELMORIX_TEST_DATA "/zoom/zoom_field.values");
    std::vector<TAreaValues> areas;
    TAreaValues a{};
    // Reading stops at the first line that does not hold eight numbers. A missing file gives an
    // empty list, which the caller catches by asserting the number of areas.
    while (in >> a.Left >> a.Bottom >> a.Width >> a.Height >> a.Min >> a.Max >> a.Mean >> a.Deviation)
        areas.push_back(a);
    return areas;
}

// The text between a label and the next double blank.
std::string Field(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + label.size();
    // The last field has no double blank after it; find then gives npos and substr takes the rest
    // of the text.
    return text.substr(from, text.find("  ", from) - from);
}

// Stands in for both services and writes their calls into one list, so a test can compare the
// order across cropping and printing too.
class TRecordingCommands : public TImageCommands, public TPrintService {
public:
    void CropToRectangle(TVelmoDocument&, int x1, int y1, int x2, int y2) override {
        Calls.push_back("Crop " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                        std::to_string(y2));
    }
    void ScaleTransferFunction(TVelmoDocument&, double range) override {
        Calls.push_back("Scale " + std::to_string(static_cast<int>(range)));
    }
    void EditPixels(TVelmoDocument&, int x, int y) override {
        Calls.push_back("Pixels " + std::to_string(x) + " " + std::to_string(y));
    }
    bool PrintBitmap(const std::string& title, const TBitmap& bitmap) override {
        Calls.push_back("Print " + title + " " + std::to_string(bitmap.Width()));
        return true;
    }
    bool PrintPage(const std::string&, const std::function<void(QPainter&, int, int)>&) override { return false; }
    std::vector<std::string> Calls;
};

struct FormZoomTest : MainChildFixture {
    // The zoom window is deleted before the base fixture takes down the document it shows. The
    // pointer is null if a test has closed it already.
    ~FormZoomTest() override { delete zoom.data(); }

    TFormZoom& OpenZoom(int clientWidth, int clientHeight) {
        zoom = ShowZoomView(document);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(zoom.data()));
        // Set after the window is exposed, so the size given by the test is the last one to take
        // effect.
        zoom->SetClientSize(clientWidth, clientHeight);
        return *zoom;
    }
    TMainChild& OpenField() {
        TQImage field;
        LoadFitsFile(field, VELMORIX_TEST_DATA "/zoom/zoom_field.fits");
        EXPECT_EQ(field.GetWidth(), 64);
        // Reopens the field's luminance as a document of the fixture, so the window works on the
        // same pixels as the stored statistics.
        return Open(64, 48, [&](int x, int y) { return field.GetLuminance(x, y); });
    }
    std::string Status() const { return zoom->LabStat()->text().toStdString(); }

    QPointer<TFormZoom> zoom;
};

} // namespace

TEST_F(FormZoomTest, SmallImagesOpenAtFactor8And16) {
    Open(50, 40);
    EXPECT_EQ(OpenZoom(334, 290).Factor(), 8);
    delete zoom.data();
    // The document must notice the deletion by itself, or the next request would get a window that
    // is gone.
    EXPECT_FALSE(document->HasZoomView());
    ProcessDeletes();
    delete window.data();
    Open(20, 20);
    EXPECT_EQ(OpenZoom(334, 290).Factor(), 16);
    // 16 is the largest factor, so a further step up changes nothing.
    zoom->ButUpClick();
    EXPECT_EQ(zoom->Factor(), 16);
    EXPECT_EQ(ShowZoomView(document), zoom.data()) << "one zoom window per document";
}

TEST_F(FormZoomTest, NarrowClientAtFactor16ShowsFivePixels) {
    Open(20, 20);
    TFormZoom& z = OpenZoom(100, 290);
    EXPECT_EQ(z.AreaWidth(), 5);
    EXPECT_EQ(z.AreaBitmap().Width(), 5);
    EXPECT_EQ(z.ZPBox()->width(), 80);
    // The steps are 8, 4 and 2; the fourth click checks that it stays at 2.
    for (int i = 0; i < 4; ++i) z.ButDownClick();
    EXPECT_EQ(z.Factor(), 2);
}

TEST_F(FormZoomTest, StatusLineHoldsTheAreasStatistics) {
    OpenField();
    // 12 x 10 image pixels at factor 8 (the image is lower than 60 pixels).
    TFormZoom& z = OpenZoom(106, 106);
    ASSERT_EQ(z.Factor(), 8);
    ASSERT_EQ(z.AreaWidth(), 12);
    ASSERT_EQ(z.AreaHeight(), 10);
    const std::vector<TAreaValues> areas = ReadAreaValues();
    ASSERT_EQ(areas.size(), 2u);
    for (const TAreaValues& a : areas) {
        // Reverses the centring rule, so the area starts exactly at Left and Bottom. The assertion
        // after it catches an area pushed back from the image edge, whose statistics would not be
        // comparable.
        z.SetCenter(a.Left + a.Width / 2, a.Bottom + a.Height / 2);
        ASSERT_EQ(z.AreaOrigin(), (TZoomPoint{a.Left, a.Bottom}));
        // The pointer is drawn into the bitmap and must not enter the statistics, so the same
        // numbers are expected in each mode.
        for (int mode : {zpNone, zpCross, zpDot}) {
            z.SetPointerMode(mode);
            const std::string text = Status();
            // The range is padded with blanks before B, which are trimmed off before comparing.
            const std::string range = text.substr(0, text.find(" B = "));
            EXPECT_EQ(range.substr(0, range.find_last_not_of(' ') + 1),
                      FormatGeneral(a.Min, 7) + " : " + FormatGeneral(a.Max, 7))
                << text;
            EXPECT_EQ(Field(text, "M = "), FormatGeneral(a.Mean, 6)) << text;
            EXPECT_EQ(Field(text, "D = "), FormatGeneral(a.Deviation, 6)) << text;
        }
    }
}

TEST_F(FormZoomTest, CrossOfTheCornerIsAtTheLowerLeft) {
    Open(64, 48);
    TFormZoom& z = OpenZoom(106, 106);
    z.SetCenter(0, 0);
    EXPECT_EQ(z.AreaOrigin(), (TZoomPoint{0, 0}));
    const TBitmap& bitmap = z.AreaBitmap();
    // Memory row 0 is the bottom row.
    for (TZoomPoint p : {TZoomPoint{2, 0}, {3, 0}, {0, 2}, {0, 3}}) EXPECT_EQ(bitmap.GetPixel(p.X, p.Y), 0xFF0000u);
    // The centre and its nearest neighbour stay free, so the pixel being looked at is not covered.
    EXPECT_NE(bitmap.GetPixel(0, 0), 0xFF0000u);
    EXPECT_NE(bitmap.GetPixel(1, 0), 0xFF0000u);
}

TEST_F(FormZoomTest, EnterAddsAStarWithTheKeptBackground) {
    OpenField();
    TFormZoom& z = OpenZoom(106, 106);
    z.SetCenter(30, 21);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&z, &enter);
    ASSERT_EQ(document->Stars().Count(), 1);
    EXPECT_EQ(document->Stars()[0].X, 30);
    // Nothing has been kept as background yet, so the star's sky is 0.
    EXPECT_EQ(document->Stars()[0].Sky, 0.0f);
    EXPECT_GT(document->Stars()[0].Adu, 0);
    z.SetKeptBackground(1000);
    // A second Enter at the same place adds another star, now with the kept 1000; the first one
    // keeps its own value.
    QApplication::sendEvent(&z, &enter);
    ASSERT_EQ(document->Stars().Count(), 2);
    EXPECT_EQ(document->Stars()[1].Sky, 1000.0f);
}

TEST_F(FormZoomTest, ImageWindowMovesTheZoomUnlessLocked) {
    OpenField();
    TFormZoom& z = OpenZoom(106, 106);
    Move(BoxOf(10, 12));
    EXPECT_EQ(z.Center(), (TZoomPoint{10, 12}));
    EXPECT_TRUE(Key(Qt::Key_Right));
    EXPECT_EQ(z.Center(), (TZoomPoint{11, 12}));
    // The lock is read from the menu item of the image window, so checking it is enough to stop
    // the following.
    window->PopupChild()->Item("Lockzoom1")->setChecked(true);
    Move(BoxOf(20, 20));
    EXPECT_EQ(z.Center(), (TZoomPoint{11, 12}));
    window->PopupChild()->Item("Lockzoom1")->setChecked(false);
    // A new star holds the zoom for three moves.
    Move(BoxOf(30, 21));
    Click(BoxOf(30, 21));
    ASSERT_EQ(document->Stars().Count(), 1);
    EXPECT_EQ(z.FollowCounter(), 3);
    // These three moves use up the counter, and the centre stays on the star; the fourth move is
    // followed again.
    for (int i = 0; i < 3; ++i) Move(BoxOf(5 + i, 5));
    EXPECT_EQ(z.Center().X, document->Stars()[0].X);
    Move(BoxOf(9, 5));
    EXPECT_EQ(z.Center(), (TZoomPoint{9, 5}));
}

TEST_F(FormZoomTest, CircleMeasuresTheCentreAndTintsItsRing) {
    OpenField();
    TFormZoom& z = OpenZoom(106, 106);
    TAnsweringAsk ask;
    // The answer to the question Circle1Click asks.
    ask.Answer = 3;
    DocumentServices().Ask = &ask;
    z.SetCenter(30, 21);
    z.Circle1Click();
    EXPECT_EQ(z.PointerMode(), zpCircle);
    EXPECT_EQ(Status().rfind("V = ", 0), 0u) << Status();
    // No background has been kept yet, so B reads 0 although the sky of the image is well above
    // it.
    EXPECT_NE(Status().find("B = 0"), std::string::npos) << Status();
    int tinted = 0;
    const TBitmap& bitmap = z.AreaBitmap();
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) tinted += (bitmap.GetPixel(x, y) >> 16) == 0xC0;
    EXPECT_GT(tinted, 8);
    // The background measured at the centre becomes the kept one without asking (key End).
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&z, &end);
    EXPECT_GT(z.KeptBackground(), 1000);
    DocumentServices().Ask = nullptr;
}

TEST_F(FormZoomTest, NewImageAndPrintTakeTheShownArea) {
    OpenField();
    TFormZoom& z = OpenZoom(106, 106);
    z.SetCenter(30, 21);
    // Without the services both do nothing.
    z.NewImage1Click();
    z.Print1Click();
    TRecordingCommands commands;
    DocumentServices().ImageCommands = &commands;
    DocumentServices().Printing = &commands;
    z.NewImage1Click();
    z.Print1Click();
    // Centre 30, 21 with 12 x 10 pixels gives corners 24, 16 and 35, 25, both inclusive. The
    // printed bitmap is 12 wide, one pixel for each image pixel and not enlarged.
    EXPECT_EQ(commands.Calls, (std::vector<std::string>{"Crop 24 16 35 25",
                                                        "Print Zoom [24,16][35,25] /tmp/velmorix-tests/m42.fit 12"}));
    DocumentServices().ImageCommands = nullptr;
    DocumentServices().Printing = nullptr;
}

TEST_F(FormZoomTest, ToolWindowsCloseWithTheImageWindow) {
    Open(64, 48);
    OpenZoom(106, 106);
    QPointer<TFormHisto> histogram = ShowHistogramView(document);
    ASSERT_TRUE(document->HasZoomView() && document->HasHistogramView());
    // The windows are deleted through the event loop, so the pointers are checked after
    // ProcessDeletes.
    window->close();
    ProcessDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(zoom.isNull());
    EXPECT_TRUE(histogram.isNull());
}
