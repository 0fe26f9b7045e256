// The star atlas window: its place among the document services, the documents it forgets, the
// plug-in position, the layout of its paint box, the error label and the drawn overlays.
#include "atlas/qt/fChart.h"

#include "core/uVelmorix.h"
#include "tests/atlas/ChartViewFakes.h"
#include "tests/views/controls/ModalProbe.h"
#include "tests/views/controls/TestApplication.h"
#include "views/VelmoDocument.h"
#include "views/controls/ModalsInFront.h"

#include <QDialog>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace {
// Drives a real star atlas window on fake providers and a fake download, and checks its buttons,
// sizes, labels and pixels. The options are set before the window is built, because the chart
// takes its starting centre from them, and they are put back once it is gone. Whenever the window
// makes its providers, the lambda runs again with the current `items` and `online` and puts a new
// object in `log`. A test therefore changes those members first and calls CreateProviders
// afterwards.
class FormChart : public TWithApplication, public ::testing::Test {
protected:
    FormChart() {
        saved = Options().Atlas;
        Options().Atlas.LastRA = 83.8;
        Options().Atlas.LastDe = -5.4;
        Options().Atlas.LastFOV = 2;
        OnlineCatalogReply().clear();
        window = std::make_unique<TFormChart>(&download, nullptr, [this](const TCatalogOptions&, const TCatalogOptions&) {
            TChartProviders made;
            log = std::make_shared<TProviderLog>();
            made.Slots[kSlotDeepSky] = std::make_unique<TFakeProvider>(log, items);
            if (online) made.Slots[kSlotCatalog2] = std::make_unique<TFakeOnlineProvider>(log, items);
            made.Caption2 = "USNOB";
            return made;
        });
        window->show();
    }
    ~FormChart() override {
        // The window goes first: it uses the fakes and the options, and anything it still writes
        // to the options is then overwritten by the saved copy.
        window.reset();
        Options().Atlas = saved;
        OnlineCatalogReply().clear();
    }
    // The client height whose band between top panel and status bar is that high.
    int ClientHeightFor(int band) const { return band + window->SBInfo()->height() + window->PBoxCh()->y() - 2 + 4; }
    // Counts the pixels in a square of 2 * radius + 1 a side whose low byte is strong, whose
    // middle byte is weaker and whose bits 16 to 23 are nearly empty. 0x0080FF counts; white fails
    // on its high byte and a grey on its equal bytes.
    int Orange(int x0, int y0, int radius) const {
        int n = 0;
        const TBitmap& bitmap = window->View().Bitmap();
        for (int y = y0 - radius; y <= y0 + radius; ++y)
            for (int x = x0 - radius; x <= x0 + radius; ++x) {
                // y counts down from the top as in the paint box, while the bitmap's rows are
                // addressed from the bottom.
                const uint32_t p = bitmap.GetPixel(x, bitmap.Height() - y - 1);
                n += (p >> 16 & 0xFF) < 0x40 && (p & 0xFF) > 0x40 && (p & 0xFF) > (p >> 8 & 0xFF);
            }
        return n;
    }

    TAtlasOptions saved;
    TFakeDownload download;
    std::vector<TSkyItem> items = {FakeStar(83.8, -5.4, 6)};
    std::shared_ptr<TProviderLog> log;
    // Read when the providers are made, so a change shows only after the next CreateProviders.
    bool online = false;
    std::unique_ptr<TFormChart> window;
};
} // namespace

TEST_F(FormChart, IsTheAtlasOfTheDocumentsWhileItLives) {
    EXPECT_EQ(DocumentServices().StarAtlas, window.get());
    EXPECT_EQ(DocumentServices().StarAtlasSteps, window.get());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A catalogue without provider has no button.
    EXPECT_FALSE(window->Button("ButDisplay1")->isVisibleTo(window.get()));
    // The caption is set even now; the button stays hidden because the slot of catalogue 2 is
    // empty.
    EXPECT_FALSE(window->Button("ButDisplay2")->isVisibleTo(window.get()));
    online = true;
    window->CreateProviders();
    EXPECT_FALSE(window->Button("ButDisplay1")->isVisibleTo(window.get()));
    EXPECT_TRUE(window->Button("ButDisplay2")->isVisibleTo(window.get()));
    EXPECT_EQ(window->Button("ButDisplay2")->text(), "USNOB");
    EXPECT_EQ(window->Button("ButDisplay2")->toolTip(), "Catalog 2");
    EXPECT_EQ(window->Button("ButManual")->toolTip(), "Astrometry - reference stars: Manual");
    EXPECT_FALSE(window->TimeBarShown());
    window.reset();
    EXPECT_EQ(DocumentServices().StarAtlas, nullptr);
    EXPECT_EQ(DocumentServices().StarAtlasSteps, nullptr);
}

TEST_F(FormChart, ForgetsTheMatchedAndPendingDocuments) {
    std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(40, 30, false, true);
    std::unique_ptr<TVelmoDocument> other = CreateEmptyDocument(40, 30, false, true);
    window->SetMatchedDocument(document.get());
    window->SetPendingDocument(document.get());
    // Only the document passed in is dropped, so forgetting another one leaves both references
    // alone.
    window->ForgetDocument(*other);
    EXPECT_EQ(window->MatchedDocument(), document.get());
    // Clearing its stars tells the atlas through the document services.
    document->Stars().AddStar(10, 10, 0, 3, 1, 6);
    document->ClearStars();
    EXPECT_EQ(window->MatchedDocument(), nullptr);
    EXPECT_EQ(window->PendingDocument(), nullptr);
    window->SetPendingDocument(other.get());
    window->ForgetDocument(*other);
    EXPECT_EQ(window->PendingDocument(), nullptr);
}

TEST_F(FormChart, MatchedStarsAreMarkedOnTheChart) {
    window->resize(650, ClientHeightFor(400));
    std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(40, 30, false, true);
    document->Stars().AddStar(10, 10, 0, 3, 1, 6);
    TStarItem& star = document->Stars()[0];
    // The chart's own centre, which falls on pixel (323, 200) of the 646 x 400 paint box.
    star.Ra = 83.8;
    star.Dec = -5.4;
    star.FlagA = true;
    window->RenderChart();
    // Zero here also shows that the catalogue star at the same place adds nothing to the count.
    EXPECT_EQ(Orange(323, 200, 7), 0);
    window->SetMatchedDocument(document.get());
    window->RenderChart();
    EXPECT_GT(Orange(323, 200, 7), 3);
    window->ForgetDocument(*document);
    // There is no RenderChart before this check: ForgetDocument has to redraw the chart itself, or
    // the old mark would still be in the bitmap.
    EXPECT_EQ(Orange(323, 200, 7), 0);
}

TEST_F(FormChart, PluginPositionRefreshesFromRightAscensionZero) {
    const int searches = log->Searches;
    window->SetPluginPosition(-1, 10);
    EXPECT_EQ(log->Searches, searches);
    // Right ascension 0 is a real position, so only the negative value above counts as none. Each
    // accepted position costs exactly one search.
    window->SetPluginPosition(0, 10);
    EXPECT_EQ(log->Searches, searches + 1);
    EXPECT_DOUBLE_EQ(window->View().Chart.CenterRA, 83.8); // the position is not drawn or taken
}

TEST_F(FormChart, PaintBoxFillsTheBandAtMostTwiceAsWideAsHigh) {
    window->resize(650, ClientHeightFor(400));
    const int panelTop = window->PBoxCh()->y();
    EXPECT_EQ(window->PBoxCh()->size(), QSize(646, 400));
    EXPECT_EQ(window->View().Width(), 646);
    EXPECT_EQ(window->View().Height(), 400);
    // ClientHeightFor reads the box's present y, so it must be called while the box still fills
    // its band. Once the box is shifted, as below, the result would be off by that shift.
    window->resize(650, ClientHeightFor(200));
    // Half of 646 is 323, more than the band of 200, so the height stops there and the box
    // overlaps its neighbours.
    EXPECT_EQ(window->PBoxCh()->size(), QSize(646, 323));
    // The box is centred on the band: (200 - 323) / 2 is -61 in integer division, so its top lies
    // 61 pixels higher than before.
    EXPECT_EQ(window->PBoxCh()->y(), panelTop + (200 - 323) / 2);
    // The label hangs from the panel's lower edge, 2 pixels above the unshifted box, and does not
    // move up with the box.
    EXPECT_EQ(window->LabError()->y(), panelTop - 2 + 17);
}

TEST_F(FormChart, TimeBarShowsTheTimeText) {
    EXPECT_EQ(window->View().TimeText(), "");
    const int boxTop = window->PBoxCh()->y();
    window->ButViewTimeClick();
    EXPECT_TRUE(window->TimeBarShown());
    EXPECT_GT(window->PBoxCh()->y(), boxTop);
    // With start position 0, rfind can only match at the beginning, which makes this a test of the
    // prefix.
    EXPECT_EQ(window->View().TimeText().rfind("UT = ", 0), 0u);
    EXPECT_NE(window->View().TimeText().find("      LT = "), std::string::npos);
    window->ButViewTimeClick();
    EXPECT_FALSE(window->TimeBarShown());
    EXPECT_EQ(window->View().TimeText(), "");
}

TEST_F(FormChart, EveryButtonShowsAtTheDefaultWidthAndTheTimeBarAtItsFirstPress) {
    online = true;
    window->CreateProviders();
    ASSERT_EQ(window->width(), 650);
    // childAt gives the topmost visible child at the button's centre, so a hidden button or one
    // under another widget fails.
    const auto uncovered = [this](const char* name) {
        QToolButton* button = window->Button(name);
        return window->childAt(button->mapTo(window.get(), button->rect().center())) == button;
    };
    for (const char* name : {"ButDisplay2", "ButPref", "ButViewTime", "ButFind", "ButFlip", "ButScope", "ButManual",
                             "ButAuto", "ButPrint", "ButHelp"}) {
        EXPECT_LE(window->Button(name)->geometry().right(), 649) << name;
        EXPECT_TRUE(uncovered(name)) << name;
    }
    EXPECT_FALSE(uncovered("ButA1L"));
    // No events are processed between the click and the checks, so the bar must be laid out within
    // the click itself.
    window->Button("ButViewTime")->click();
    for (const char* name : {"ButA1L", "ButHo3", "ButTimeSet", "ButTimeNow"}) {
        EXPECT_TRUE(uncovered(name)) << name;
        EXPECT_LE(window->Button(name)->mapTo(window.get(), QPoint(0, window->Button(name)->height())).y(),
                  window->PBoxCh()->y())
            << name;
    }
}

TEST_F(FormChart, ThePreferencesOpenInFrontOfTheAtlas) {
    InstallModalsInFront(); // as the program does
    QWidget main;
    main.show();
    // The dialog belongs to the main window and not to the atlas, which stays on top of ordinary
    // windows and could otherwise cover it.
    QDialog preferences(&main);
    DocumentServices().ShowStarAtlasPreferences = [&] { preferences.exec(); };
    const TModalProbe probe = ProbeFirstModal([&] { window->Button("ButPref")->click(); });
    // The callback refers to the local dialog and must not outlive it. The cleanup comes before
    // ASSERT_TRUE, which leaves the test at once when it fails.
    DocumentServices().ShowStarAtlasPreferences = nullptr;
    RemoveModalsInFront();
    ASSERT_TRUE(probe.Shown);
    EXPECT_TRUE(probe.OnTop);
    EXPECT_TRUE(probe.HandleOnTop);
}

TEST_F(FormChart, ErrorLabelFollowsTheDownload) {
    online = true;
    window->CreateProviders();
    // The refresh starts the online catalogue's download, which stays open until the test
    // completes it by hand.
    window->RefreshView();
    EXPECT_FALSE(window->LabError()->isHidden());
    EXPECT_EQ(window->LabError()->text(), " Download ... ");
    download.Complete("ERROR - No data");
    EXPECT_EQ(window->LabError()->text(), " No internet connection ");
    // Catalogue 2 switched off hides the label.
    window->Button("ButDisplay2")->click();
    EXPECT_TRUE(window->LabError()->isHidden());
    EXPECT_EQ(window->SBInfo()->text().toStdString(), window->View().ViewStatus());
}
