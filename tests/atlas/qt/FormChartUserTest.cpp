// The star atlas window's user side: keys, wheel and mouse, the time buttons, the identification
// of image stars, manual and automatic, and printing.
#include "atlas/qt/fChart.h"

#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "engine/StarList.h"
#include "tests/atlas/ChartSkyImage.h"
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/VelmoDocument.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {
// The page that the window's print job draws on.
class TImagePrinting : public TPrintService {
public:
    // Refused, so a chart can reach the page only through PrintPage.
    bool PrintBitmap(const std::string&, const TBitmap&) override { return false; }
    bool PrintPage(const std::string&, const std::function<void(QPainter&, int, int)>& paint) override {
        // A new QImage has undefined pixels; without the fill the checks for white paper would
        // mean nothing.
        Page.fill(Qt::white);
        QPainter painter(&Page);
        paint(painter, Page.width(), Page.height());
        return true;
    }
    // The print test computes its frame from these same numbers, 1800 and 1200.
    QImage Page{1800, 1200, QImage::Format_RGB32};
};

// The window here has no download and a single provider, in the slot of catalogue 1, whose star
// list is empty until ShowStars fills it. The services point at members of the fixture, so they
// are set before the window is built and cleared after it is destroyed.
class FormChartUser : public TWithApplication, public ::testing::Test {
protected:
    FormChartUser() {
        saved = Options().Atlas;
        Options().Atlas.LastRA = 120;
        Options().Atlas.LastDe = 35;
        Options().Atlas.LastFOV = 1;
        // 0 stands for the present time, so the chart does not start at a remembered date.
        Options().Atlas.LastJD = 0;
        DocumentServices().Documents = &registry;
        DocumentServices().FindStarsDialog = [this] { return &findStars; };
        window = std::make_unique<TFormChart>(nullptr, nullptr, [this](const TCatalogOptions&, const TCatalogOptions&) {
            TChartProviders made;
            made.Slots[kSlotCatalog1] = std::make_unique<TFakeProvider>(log, stars);
            return made;
        });
        window->show();
        window->resize(650, 426);
    }
    ~FormChartUser() override {
        window.reset();
        // These services refer to members that are about to die; left in place they would dangle
        // in the next test.
        DocumentServices().Documents = nullptr;
        DocumentServices().FindStarsDialog = nullptr;
        Options().Atlas = saved;
    }
    // The chart shows these stars from now on.
    void ShowStars(std::vector<TSkyItem> items) {
        // The list is replaced before CreateProviders, because the provider is built from it, and
        // RefreshView then searches the new provider.
        stars = std::move(items);
        window->CreateProviders();
        window->RefreshView();
    }
    // Gives paint box pixels for the chart as it stands now. After a pan, zoom or recentring the
    // point has to be computed again.
    QPoint Screen(double ra, double dec) const {
        int x = 0, y = 0;
        window->SkyToScreen(ra, dec, 0, x, y);
        return {x, y};
    }
    // A document in an image window with stars at those pixels, the active image.
    TVelmoDocument& ImageWithStars(int count) {
        document = CreateEmptyDocument(100, 80, false, true);
        document->SetImageView(&imageView);
        // The stars lie 10 pixels apart in one row: a count of 3 puts them at x = 10, 20 and 30.
        for (int i = 0; i < count; ++i) document->Stars().AddStar(10 + 10 * i, 20, 0, 3, 1, 6);
        registry.Active = document.get();
        return *document;
    }
    // The sources as the active image.
    TVelmoDocument& SkyImage(const std::vector<TPlateSolveSource>& sources) {
        // Unlike ImageWithStars, this adds no stars to the document and attaches no image view;
        // the automatic identification has to find the stars itself.
        document = ChartSkyDocument(sky.Field, sources);
        registry.Active = document.get();
        return *document;
    }
    // Sends the event straight to the window, and it is handled before this returns. A delta of
    // 120 is one notch of an ordinary wheel, and positive means forward.
    void Wheel(int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(100, 100);
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &event);
    }

    TAtlasOptions saved;
    std::shared_ptr<TProviderLog> log = std::make_shared<TProviderLog>();
    std::vector<TSkyItem> stars;
    TActiveImage registry;
    TQuietFindStars findStars;
    // Declared before imageView, whose initialiser uses it.
    TCallJournal journal;
    TFakeImageView imageView{journal};
    TChartSky sky = RandomChartSky(24, 11);
    // Declared after the view it may point to and before the window, so the document dies before
    // the view and after the window.
    std::unique_ptr<TVelmoDocument> document;
    std::unique_ptr<TFormChart> window;
};
} // namespace

TEST_F(FormChartUser, KeysStepTheChart) {
    const double field = window->View().Chart.Field;
    QTest::keyClick(window.get(), Qt::Key_Up);
    // One step is an eighth of the field: with a field of 1 degree the centre moves from 35 to
    // 35.125.
    EXPECT_DOUBLE_EQ(window->View().Chart.CenterDec, 35 + field / 8);
    QTest::keyClick(window.get(), Qt::Key_Down, Qt::ShiftModifier);
    // Shift makes the step 1.6 times as long, so the way down is 0.2 and the centre ends at
    // 34.925.
    EXPECT_NEAR(window->View().Chart.CenterDec, 35 + field / 8 - field / 8 * 1.6, 1e-12);
    EXPECT_EQ(window->Navigator().Step, 1.0); // only while the key is handled
    QTest::keyClick(window.get(), Qt::Key_PageDown, Qt::ControlModifier);
    // Control halves the step, and for a zoom the step is the exponent: 0.707 to the power 0.5 is
    // about 0.841.
    EXPECT_NEAR(window->View().Chart.Field, field * std::pow(0.707, 0.5), 1e-12);
    QTest::keyClick(window.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_NEAR(window->View().Chart.Field, field * std::pow(0.707, 0.5) / 0.707, 1e-12);
    QTest::keyClick(window.get(), Qt::Key_Home);
    // Ten degrees in radians, cut to eight decimals. The tolerance is so tight that the fuller
    // value 0.1745329252 would fail.
    EXPECT_NEAR(window->View().Chart.Rotation, 0.17453292, 1e-12);
    QTest::keyClick(window.get(), Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(window->View().BrightnessStep, 1);
}

TEST_F(FormChartUser, WheelForwardZoomsOut) {
    Wheel(120, Qt::NoModifier);
    // A plain notch zooms with step 1.6, so the field grows from 1 to about 1.74 degrees.
    EXPECT_NEAR(window->View().Chart.Field, 1 / std::pow(0.707, 1.6), 1e-12);
    Wheel(-120, Qt::NoModifier);
    // The opposite notch divides out the same factor and gives the starting field back.
    EXPECT_NEAR(window->View().Chart.Field, 1, 1e-12);
    Wheel(120, Qt::ControlModifier);
    // Control halves the wheel's step to 0.8, which gives about 1.32.
    EXPECT_NEAR(window->View().Chart.Field, 1 / std::pow(0.707, 0.8), 1e-12);
    EXPECT_EQ(window->Navigator().Step, 1.0);
}

TEST_F(FormChartUser, RightClickRecentresAndMiddleDragZooms) {
    QWidget* box = window->PBoxCh();
    double ra = 0, dec = 0;
    // Taken before the click, since recentring changes which sky position lies under this pixel.
    window->ScreenToSky(400, 120, ra, dec);
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(400, 120));
    EXPECT_NEAR(window->View().Chart.CenterRA, ra, 1e-9);
    EXPECT_NEAR(window->View().Chart.CenterDec, dec, 1e-9);
    QTest::mousePress(box, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 10));
    QTest::mouseMove(box, QPoint(300, 160));
    QTest::mouseRelease(box, Qt::MiddleButton, Qt::NoModifier, QPoint(300, 160));
    // Dragging down by 150 pixels, from y = 10 to y = 160, widens the field from 1 to 1.1 degrees.
    EXPECT_NEAR(window->View().Chart.Field, 1.1, 1e-12);
    EXPECT_FALSE(window->Navigator().Dragging());
}

TEST_F(FormChartUser, TimeStepButtonsOffTheirMiddle) {
    window->ButViewTimeClick();
    QToolButton* hour = window->Button("ButMn1");
    const double epoch = window->View().Chart.Epoch;
    // The exact middle of a button is neutral; the left half steps back and the right half steps
    // forward.
    window->ButA1LMouseDown(hour, hour->width() / 2);
    EXPECT_EQ(window->View().Chart.Epoch, epoch);
    QTest::mousePress(hour, Qt::LeftButton, Qt::NoModifier, QPoint(hour->width() - 2, 5));
    QTest::mouseRelease(hour, Qt::LeftButton, Qt::NoModifier, QPoint(hour->width() - 2, 5));
    // The epoch counts days, so this button moves by one hour and ButHo1 below by one day,
    // whatever their names suggest. The tolerance of 1e-9 is only about twice the spacing of
    // doubles at present-day Julian dates.
    EXPECT_NEAR(window->View().Chart.Epoch, epoch + 1.0 / 24, 1e-9);
    window->ButA1LMouseDown(window->Button("ButHo1"), 1);
    EXPECT_NEAR(window->View().Chart.Epoch, epoch + 1.0 / 24 - 1, 1e-9);
    // A date away from now is remembered; "Now" is stored as 0.
    EXPECT_NEAR(Options().Atlas.LastJD, epoch + 1.0 / 24 - 1, 1e-9);
    window->ButA1LMouseDown(window->Button("ButTimeNow"), 1);
    // One minute of tolerance, because the clock runs on between the click and this check.
    EXPECT_NEAR(window->View().Chart.Epoch, JulianDateNow(), 1.0 / 1440);
    EXPECT_EQ(Options().Atlas.LastJD, 0);
}

TEST_F(FormChartUser, ManualIdentificationIgnoresDragsAndSkipsOnEmptySky) {
    ShowStars({FakeStar(120, 35, 6), FakeStar(120.1, 35.1, 7)});
    TVelmoDocument& image = ImageWithStars(3);
    window->Button("ButManual")->click();
    // The button takes the active image as pending and selects its first star, the one the next
    // chart click will apply to.
    EXPECT_EQ(window->PendingDocument(), &image);
    EXPECT_EQ(image.Stars().SelectedIndex, 0);
    QWidget* box = window->PBoxCh();
    // Valid only until the pan drag below moves the chart, which is why the last click computes
    // its point anew.
    const QPoint star = Screen(120, 35);
    // A pan drag that starts on a chart star and a zoom drag from empty sky change no image star.
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, star);
    QTest::mouseMove(box, star + QPoint(40, 0));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, star + QPoint(40, 0));
    QTest::mousePress(box, Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(box, QPoint(20, 60));
    QTest::mouseRelease(box, Qt::MiddleButton, Qt::NoModifier, QPoint(20, 60));
    ASSERT_EQ(image.Stars().Count(), 3);
    EXPECT_FALSE(image.Stars()[0].HasCoords);
    // Starting the identification does not make the image the matched one; that happens with the
    // first star identified.
    EXPECT_EQ(window->MatchedDocument(), nullptr);
    // A click on empty sky skips the flashing star.
    const int firstId = image.Stars()[0].Id;
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(image.Stars().Count(), 2);
    // The skipped star is removed and its neighbour moves to index 0, so the index alone shows no
    // change and the Id has to tell the two apart.
    EXPECT_NE(image.Stars()[0].Id, firstId);
    EXPECT_EQ(image.Stars().SelectedIndex, 0);
    // A click on a chart star identifies it; the next one flashes.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, Screen(120.1, 35.1));
    EXPECT_TRUE(image.Stars()[0].FlagA);
    // Position and magnitude are taken over from the chart star, not from the clicked pixel.
    EXPECT_DOUBLE_EQ(image.Stars()[0].Ra, 120.1);
    EXPECT_DOUBLE_EQ(image.Stars()[0].Dec, 35.1);
    EXPECT_EQ(image.Stars()[0].Mag, 7);
    EXPECT_EQ(window->MatchedDocument(), &image);
    EXPECT_EQ(image.Stars().SelectedIndex, 1);
    // Detaches the fake view, so that the teardown does not reach it through the document.
    image.SetImageView(nullptr);
}

TEST_F(FormChartUser, AutomaticIdentificationMatchesTheSourceStars) {
    ShowStars(sky.Items);
    const TVelmoDocument& image = SkyImage(sky.Sources);
    window->ButAutoClick(false);
    ASSERT_EQ(window->MatchedDocument(), &image);
    EXPECT_TRUE(window->LabError()->isHidden());
    TQImage probe;
    // Gives the probe the solution the sky was drawn with, so a matched star's catalogue position
    // can be turned into the pixel where it should lie.
    SetTrueSolution(sky.Field, probe.Solution);
    probe.AstroValid = true;
    const TStarList& found = image.Stars();
    int matched = 0;
    for (int i = 0; i < found.Count(); ++i) {
        if (!found[i].FlagA) continue;
        ++matched;
        EXPECT_TRUE(found[i].FlagP);
        // The star took the place of its own source.
        double x = 0, y = 0;
        probe.SkyToPixel(found[i].Ra, found[i].Dec, x, y);
        // Measured and true place may differ by less than 1.5 pixels; a star matched to the wrong
        // source would normally lie much further off.
        EXPECT_LT(std::hypot(x - found[i].Xc, y - found[i].Yc), 1.5) << i;
    }
    // Keeps the test from passing when nothing was matched and the loop checked nothing.
    EXPECT_GE(matched, 20);
}

TEST_F(FormChartUser, AutomaticIdentificationOfThreeStarsClearsThem) {
    std::vector<TSkyItem> items;
    std::vector<TPlateSolveSource> sources;
    for (int i = 0; i < 6; ++i) items.push_back(FakeStar(120 + 0.05 * i, 35 + 0.03 * (i % 3), 8));
    // The sources are copies of the first three catalogue stars, so each has a true counterpart
    // and the positions themselves give no reason to fail.
    for (int i = 0; i < 3; ++i) sources.push_back({items[i].RA, items[i].Dec, 8});
    ShowStars(items);
    TVelmoDocument& image = SkyImage(sources);
    // Set beforehand, so the null at the end shows that the attempt dropped the document.
    window->SetMatchedDocument(&image);
    window->ButAutoClick(false);
    EXPECT_EQ(image.Stars().Count(), 0);
    EXPECT_EQ(window->MatchedDocument(), nullptr);
}

TEST_F(FormChartUser, AFailedIdentificationKeepsTheStarsAndSaysWhy) {
    struct Case {
        std::string status; // of the catalogue's last search
        const char* reason;
    };
    // An empty status gives the general message; any other text is quoted after "Not found - ".
    for (const Case& c : {Case{"", " No catalogue stars in the field "}, Case{"GSC /nowhere/", " Not found - GSC /nowhere/ "}}) {
        ShowStars({});
        auto* catalogue = dynamic_cast<TFakeProvider*>(window->View().Provider(kSlotCatalog1));
        ASSERT_NE(catalogue, nullptr);
        // ShowStars has just made a new provider, so the status must be set after it, and the
        // refresh below lets the window see it.
        catalogue->Status = c.status;
        window->RefreshView();
        TVelmoDocument& image = SkyImage(sky.Sources);
        for (int i = 0; i < 7; ++i) image.Stars().AddStar(5 + 3 * i, 9, 0, 3, 1, 6);
        window->SetMatchedDocument(&image);
        window->ButAutoClick(false);
        ASSERT_EQ(image.Stars().Count(), 7) << c.reason;
        // The stars were placed at x = 5 + 3 * i, so the last of the seven is still at 23.
        EXPECT_EQ(image.Stars()[6].X, 23);
        // The stars survive but the match does not: the document set just before is dropped.
        EXPECT_EQ(window->MatchedDocument(), nullptr);
        EXPECT_FALSE(window->LabError()->isHidden());
        EXPECT_EQ(window->LabError()->text().toStdString(), c.reason);
    }
}

TEST_F(FormChartUser, PrintsTheFrameAndTheStars) {
    ShowStars({FakeStar(120, 35, 2)});
    TImagePrinting printing;
    DocumentServices().Printing = &printing;
    window->Button("ButPrint")->click();
    DocumentServices().Printing = nullptr;
    const QImage& page = printing.Page;
    // The frame: 90 % of the page, the chart's aspect kept.
    const int width = 1800 * 9 / 10;
    // Multiplied before dividing, since the integer quotient of the view's height and width would
    // lose the aspect.
    const int height = width * window->View().Height() / window->View().Width();
    const int left = (1800 - width) / 2, top = (1200 - height) / 2;
    EXPECT_EQ(page.pixel(left, 600), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(left + 5, top), qRgb(0, 0, 0));
    EXPECT_EQ(page.pixel(left - 3, 600), qRgb(255, 255, 255));
    // The bright star at the chart centre is a black disk there.
    const QPoint centre = Screen(120, 35);
    // Scales a paint box pixel to the page: its share of the view's width becomes the same share
    // of the frame, counted from the frame's left edge.
    const int x = left + static_cast<int>(std::nearbyint(centre.x() * double(width) / window->View().Width()));
    const int y = top + static_cast<int>(std::nearbyint(centre.y() * double(height) / window->View().Height()));
    EXPECT_EQ(page.pixel(x, y), qRgb(0, 0, 0));
    // White 120 pixels away shows that the disk is small and that the sky prints as paper.
    EXPECT_EQ(page.pixel(x + 120, y), qRgb(255, 255, 255));
    // Some text above the frame.
    int dark = 0;
    for (int py = 0; py < top; ++py)
        for (int px = 0; px < 1800; ++px) dark += qGray(page.pixel(px, py)) < 128;
    // Counts dark pixels instead of reading the words, so the result does not depend on the font.
    EXPECT_GT(dark, 20);
}

TEST_F(FormChartUser, PrintsIntoAPdfFile) {
    ShowStars({FakeStar(120, 35, 2)});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = folder.filePath("chart.pdf");
    {
        // The inner block ends the painter first and then the printer. The file is complete only
        // after that and must not be read earlier.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        QPainter painter(&printer);
        // The printable area in device pixels at the printer's own resolution, the units in which
        // the painter draws.
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        window->PrintChart(painter, page.width(), page.height());
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(4), QByteArray("%PDF"));
}
