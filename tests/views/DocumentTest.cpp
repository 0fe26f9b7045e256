#include "tests/views/DocumentFakes.h"

#include "core/ImaFitsHeader.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
struct Document : DocumentFixture, ::testing::Test {};

// Counts message boxes and keeps the last one.
struct TMessageRecorder {
    TMessageRecorder()
        : previous(SetMessageBoxHandler([this](const std::string& c, const std::string& t, int) {
              caption = c;
              text = t;
              ++count;
              return IDOK;
          })) {}
    ~TMessageRecorder() { SetMessageBoxHandler(previous); }
    TMessageBoxHandler previous;
    std::string caption, text;
    int count = 0;
};

int IndexOf(const TCallJournal& journal, const std::string& call) {
    const auto it = std::find(journal.Calls.begin(), journal.Calls.end(), call);
    return it == journal.Calls.end() ? -1 : static_cast<int>(it - journal.Calls.begin());
}
} // namespace

TEST_F(Document, WindowedDocumentsAreNumberedFromOneAndOthersKeepTheLastNumber) {
    TVelmoDocument before;
    EXPECT_EQ(before.Number(), 0);
    TVelmoDocument& first = Windowed();
    TVelmoDocument& second = Windowed();
    EXPECT_EQ(first.Number(), 1);
    EXPECT_EQ(second.Number(), 2);
    EXPECT_EQ(DocumentCounter(), 2);
    TVelmoDocument after;
    EXPECT_EQ(after.Number(), 2);
}

TEST_F(Document, CreateViewRegistersWithTheMainWindowBeforeTheNumberIsGiven) {
    TVelmoDocument& document = Windowed();
    document.SetFileName("/data/m51.fit");
    EXPECT_EQ(journal.Calls.front(), "AddWindowMenuItem #0 ");
    EXPECT_TRUE(document.HasView());
    EXPECT_TRUE(document.HasMainForm());
    EXPECT_EQ(factory.Last().Document(), &document);
    EXPECT_EQ(document.NumberedName(), "#1 m51.fit");
    EXPECT_THROW(document.CreateView(0), std::runtime_error);
}

TEST_F(Document, FailedWindowSizingLeavesTheDocumentWithItsCreator) {
    TMessageRecorder messages;
    std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(10, 10, false, true);
    factory.FailNextSizing = true;
    EXPECT_FALSE(document->CreateView(0));
    EXPECT_FALSE(document->HasView());
    EXPECT_TRUE(factory.Last().Released);
    EXPECT_EQ(factory.Last().Document(), nullptr);
    EXPECT_EQ(messages.count, 1);
    EXPECT_EQ(messages.caption, "Error");
    EXPECT_EQ(messages.text, "Out of memory");
    EXPECT_EQ(DocumentCounter(), 0);
}

TEST_F(Document, ImageAllocationFailureGivesNoDocument) {
    TMessageRecorder messages;
    SetPlaneAllocFailAbove(1000);
    EXPECT_EQ(CreateEmptyDocument(100, 100, false, true), nullptr);
    EXPECT_EQ(messages.count, 0);
    EXPECT_EQ(CreateEmptyDocument(100, 100, true, false), nullptr);
    EXPECT_EQ(messages.count, 1);
    SetPlaneAllocFailAbove(0);

    EXPECT_EQ(CreateDocumentFromImage(nullptr), nullptr);
    auto failed = std::make_unique<TQImage>();
    failed->OutOfMemory = true;
    EXPECT_EQ(CreateDocumentFromImage(std::move(failed)), nullptr);
    auto image = std::make_unique<TQImage>();
    image->Allocate(5, 4, true);
    const TQImage* given = image.get();
    std::unique_ptr<TVelmoDocument> document = CreateDocumentFromImage(std::move(image));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(&document->Image(), given);
    EXPECT_TRUE(document->IsColor());
}

TEST_F(Document, DefaultNamesCountPerKindModuloHundredInTheFolderOfTheFile) {
    TVelmoDocument document;
    document.SetFileName("/data/night/m51.fit");
    document.AssignDefaultName(dnNoName);
    EXPECT_EQ(document.FileName(), "/data/night/NoName00.fit");
    EXPECT_TRUE(document.IsNeverSaved());
    document.AssignDefaultName(dnDark);
    EXPECT_EQ(document.ShortName(), "Dark00.fit");
    for (int i = 1; i < 99; ++i) document.AssignDefaultName(dnNoName);
    EXPECT_EQ(document.ShortName(), "NoName98.fit");
    document.AssignDefaultName(dnNoName);
    EXPECT_EQ(document.ShortName(), "NoName99.fit");
    document.AssignDefaultName(dnNoName);
    EXPECT_EQ(document.ShortName(), "NoName00.fit");

    const std::pair<int, const char*> kinds[] = {{dnFlat, "Flat00.fit"}, {dnFDark, "FDark00.fit"},
                                                 {dnBias, "Bias00.fit"}, {dnMask, "Mask00.fit"},
                                                 {6, "00.fit"},          {-1, "00.fit"}};
    for (const auto& [kind, name] : kinds) {
        document.AssignDefaultName(kind);
        EXPECT_EQ(document.ShortName(), name) << kind;
    }
    document.AssignDefaultName(dnDark);
    EXPECT_EQ(document.ShortName(), "Dark01.fit");
    document.SetNeverSaved(false);
    EXPECT_FALSE(document.IsNeverSaved());
}

TEST_F(Document, TranslatedDefaultNames) {
    const std::string file = ::testing::TempDir() + "/QLng6_doc.ini";
    {
        FILE* f = fopen(file.c_str(), "w");
        fputs("NoName=Sansnom\nMask=Masque\nDark=Noir\n", f);
        fclose(f);
    }
    ASSERT_TRUE(LoadLanguage(file));
    TVelmoDocument document;
    document.AssignDefaultName(dnNoName);
    EXPECT_EQ(document.ShortName(), "Sansnom00.fit");
    document.AssignDefaultName(dnMask);
    EXPECT_EQ(document.ShortName(), "Masque00.fit");
    document.AssignDefaultName(dnDark);
    EXPECT_EQ(document.ShortName(), "Dark00.fit");
    ClearLanguage();
}

TEST_F(Document, NamesAndExtensions) {
    TVelmoDocument document;
    document.SetFileName("/a/m51.fit");
    EXPECT_EQ(document.NameWithExtension("png"), "m51.png");
    EXPECT_EQ(document.NameWithExtension(".jpg"), "m51.jpg");
    EXPECT_EQ(document.NameWithExtension(""), "m51");
    document.Rename("m42.fts");
    EXPECT_EQ(document.FileName(), "/a/m42.fts");

    const std::pair<const char*, bool> fits[] = {
        {"m51.fit", false}, {"/a/m51.FIT.bak", false}, {"/a/M51.FTS", true},
        {"/a/x.fits", true}, {"/a/x.png", false},       {"/a.b/noext", false}};
    for (const auto& [name, expected] : fits) {
        document.SetFileName(name);
        EXPECT_EQ(document.IsFitsFileWithPath(), expected) << name;
    }
}

TEST_F(Document, TitleUpdatesReachTheWindow) {
    TVelmoDocument& document = Windowed();
    journal.Calls.clear();
    document.SetFileName("/a/b.fit");
    document.UpdateTitle(true);
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"UpdateTitle", "UpdateTitleAsSelected"}));
}

TEST_F(Document, ShowRefreshesPlacesAndShowsTheWindow) {
    TVelmoDocument& document = Windowed();
    journal.Calls.clear();
    document.UpdateAndShow();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"UpdateTitle", "RedrawFromImage", "PlaceToneArrows",
                                                       "SetStartupPosition", "PlaceToneArrows", "ShowWindow"}));
    TVelmoDocument windowless;
    windowless.Show();
}

TEST_F(Document, UpdateAllViewsRefreshesEveryOpenWindow) {
    TVelmoDocument& document = Windowed();
    TFakeZoomView zoom(journal, "Zoom");
    TFakeHistogramView histogram(journal, "Histogram");
    TFake3dView view3d(journal, "3d");
    document.SetZoomView(&zoom);
    document.SetHistogramView(&histogram);
    document.SetView3d(&view3d);
    journal.Calls.clear();
    document.UpdateAllViews();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"RedrawFromImage", "Zoom Refresh", "3d Refresh",
                                                       "Histogram Refresh", "PlaceToneArrows"}));
    journal.Calls.clear();
    document.RedrawView();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"DrawView"}));
}

TEST_F(Document, ClosingTellsToolWindowsThenDialogsInOrderThenClosesTheWindow) {
    TVelmoDocument& document = Windowed();
    document.SetFileName("/a/m51.fit");
    TFakeStarsView stars(journal, "Stars");
    TFakeZoomView zoom(journal, "Zoom");
    TFakeHistogramView histogram(journal, "Histogram");
    TFakeHeaderView header(journal, "Header");
    TFake3dView view3d(journal, "3d");
    document.SetStarsView(&stars);
    document.SetZoomView(&zoom);
    document.SetHistogramView(&histogram);
    document.SetHeaderView(&header);
    document.SetView3d(&view3d);
    TFakeBoundDialog trichromy(journal, "Trichromy"), gauss(journal, "Gauss"), mosaic(journal, "Mosaic"),
        atlas(journal, "Atlas");
    TFakeEntryList preprocessing(journal, "Preproc"), macro(journal, "Macro");
    TFakeAnnotationEditor editor(journal);
    TDocumentServices& services = DocumentServices();
    services.BoundDialog(TBoundDialog::Mosaic) = &mosaic;
    services.BoundDialog(TBoundDialog::Gauss) = &gauss;
    services.BoundDialog(TBoundDialog::Trichromy) = &trichromy;
    services.StarAtlas = &atlas;
    services.AnnotationEditor = &editor;
    services.Preprocessing = &preprocessing;
    services.ApplyMacro = &macro;
    journal.Calls.clear();
    document.NotifyClosing();
    EXPECT_EQ(journal.Calls,
              (std::vector<std::string>{"Stars Close", "Zoom Close", "Histogram Close", "Header Close", "3d Close",
                                        "Trichromy Forget", "Gauss Forget", "Mosaic Forget", "Atlas Forget", "Editor Forget",
                                        "Preproc Remove [ #1 m51.fit ]", "Macro Remove [ #1 m51.fit ]",
                                        "ImageView Close"}));
    EXPECT_FALSE(document.HasView());
}

TEST_F(Document, DuplicateIsAModifiedNamedCopyShownAtTheSourceZoom) {
    TVelmoDocument& source = Windowed(20, 10, true);
    source.SetFileName("/night/m51.fit");
    source.SetZoom(-2);
    source.Image().SetPixelRGB(3, 4, 10, 20, 30);
    source.Image().GetMask().Allocate();
    source.Image().GetMask().SetValue(3, 4, 65535);
    source.SetAstrometryAllowed(false);
    source.SetSelectionRect(2, 8, 1, 5);
    auto label = std::make_unique<TAnnotation>();
    label->Text = "M51";
    source.Annotations().Add(std::move(label));
    journal.Calls.clear();
    TVelmoDocument* copy = source.Duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FileName(), "/night/NoName00.fit");
    EXPECT_TRUE(copy->IsModified());
    EXPECT_TRUE(copy->Image().GetMask().Modified());
    EXPECT_EQ(copy->Image().GetMask().GetValue(3, 4), 65535);
    EXPECT_EQ(copy->GetZoom(), -2);
    EXPECT_EQ(copy->Number(), 2);
    EXPECT_NE(copy->Image().Id(), source.Image().Id());
    float r = 0, g = 0, b = 0;
    copy->Image().GetPixelRGB(3, 4, r, g, b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 30);
    EXPECT_TRUE(copy->HasRectSelection());
    EXPECT_EQ(copy->SelectionRect().Right, 8);
    ASSERT_EQ(copy->Annotations().Count(), 1);
    EXPECT_EQ(copy->Annotations().Item(0)->Text, "M51");
    EXPECT_EQ(journal.CountOf("ShowWindow"), 1);
}

TEST_F(Document, DerivedDocumentsTakeEnabledStatesNotSwitches) {
    TVelmoDocument& source = Windowed(20, 10);
    source.Image().AstroValid = true;
    source.SetPhotometryAllowed(false);
    source.SavedVisualization.High = 77;
    source.SetFileName("/a/src.fit");
    TVelmoDocument* derived = source.CreateDerived(8, 6);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->Width(), 8);
    EXPECT_EQ(GetFitsReal(derived->Image().Header(), "NAXIS1"), 8);
    EXPECT_EQ(derived->FileName(), "/a/src.fit");
    EXPECT_EQ(derived->SavedVisualization.High, 77);
    derived->Image().AstroValid = derived->Image().PhotoValid = true;
    EXPECT_TRUE(derived->AstrometryEnabled());
    EXPECT_FALSE(derived->PhotometryEnabled());
    EXPECT_EQ(journal.CountOf("ShowWindow"), 0);
}

TEST_F(Document, NeedsSavingFollowsImageAnnotationAndHeaderEdits) {
    TVelmoDocument document;
    EXPECT_FALSE(document.NeedsSaving());
    document.SetAnnotationsModified(true);
    EXPECT_TRUE(document.NeedsSaving());
    document.SetAnnotationsModified(false);
    TFakeHeaderView header(journal, "Header");
    document.SetHeaderView(&header);
    header.Edited = true;
    EXPECT_TRUE(document.NeedsSaving());
    document.CommitHeaderEdits();
    EXPECT_EQ(journal.CountOf("Header StoreToImage"), 1);
    header.Edited = false;
    document.SetModified(true);
    EXPECT_TRUE(document.NeedsSaving());
}

TEST_F(Document, TheEditorShowsTheSelectedAnnotationOrNone) {
    TVelmoDocument document;
    document.ShowSelectedAnnotation();
    TFakeAnnotationEditor editor(journal);
    DocumentServices().AnnotationEditor = &editor;
    journal.Calls.clear();
    document.ShowSelectedAnnotation();
    auto label = std::make_unique<TAnnotation>();
    label->Text = "NGC 891";
    TAnnotation* added = label.get();
    document.Annotations().Add(std::move(label));
    document.Annotations().Select(added);
    document.ShowSelectedAnnotation();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"Editor Refresh none", "Editor Show NGC 891",
                                                       "Editor Refresh NGC 891"}));
}

TEST_F(Document, ZoomAndWindowFallbacks) {
    TVelmoDocument windowless;
    windowless.Image().Allocate(41, 30, false);
    int x = 0, y = 0;
    windowless.ViewCenter(x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(windowless.GetZoom(), 0);
    EXPECT_EQ(windowless.GetZoom48th(), 0);
    EXPECT_EQ(windowless.GetWindowState(), wsNormal);
    EXPECT_EQ(windowless.ViewBitmap(), nullptr);

    TVelmoDocument& document = Windowed();
    document.SetZoom(12);
    EXPECT_EQ(document.GetZoom(), 7);
    journal.Calls.clear();
    document.ZoomOut();
    EXPECT_EQ(document.GetZoom(), 6);
    document.ZoomIn();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"FitToImageOut", "FitToImageIn"}));
    document.ViewCenter(x, y);
    EXPECT_EQ(x, 7);
}

TEST_F(Document, ActivateViewBringsTheOtherWindowForward) {
    TVelmoDocument& document = Windowed();
    TFakeZoomView zoom(journal, "Zoom");
    journal.Calls.clear();
    document.ActivateView(zoom);
    zoom.Active = true;
    document.ActivateView(zoom);
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"Zoom BringToFront", "ImageView BringToFront"}));
}

TEST_F(Document, NorthEastMarkOnlyWithTheFileOption) {
    TVelmoDocument& document = Windowed();
    journal.Calls.clear();
    document.DrawNEMark();
    document.RedrawForNEMark();
    EXPECT_TRUE(journal.Calls.empty());
    Options().File.SaveNEMark = true;
    document.DrawNEMark();
    document.RedrawForNEMark();
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"DrawNE", "RedrawFromImage"}));
}

TEST_F(Document, SetVisualizationKeepsLowAtOrBelowHigh) {
    TVelmoDocument document;
    document.SetVisualization(0, 300.4f, 200.6f);
    EXPECT_EQ(document.VisualLow(), 201);
    EXPECT_EQ(document.VisualHigh(), 201);
    document.Image().RealFloat = true;
    document.SetVisualization(-3, 1.25f, 2.5f);
    EXPECT_EQ(document.VisualLow(), 1.25f);
    EXPECT_EQ(document.VisualMode(), -3);
}

TEST_F(Document, StepVisualization) {
    struct Case {
        bool real;
        float low, high;
        int key;
        uint32_t shift;
        float newLow, newHigh;
    };
    const Case cases[] = {
        {false, 100, 100, kKeyPageUp, 0, 100, 101},          // zero range: exactly one step
        {true, 100, 100, kKeyPageUp, 0, 100, 100.02f},        // real-valued: a fiftieth
        {false, 0, 1000, kKeyPageDown, 0, 0, 800},            // top down by r / 5
        {false, 0, 1000, kKeyPageUp, 0, 0, 1250},             // top up by r / 4
        {false, 0, 1000, kKeyPageDown, ssShift, -50, 1000},   // bottom down by r / 20
        {false, 0, 2100, kKeyPageUp, ssShift, 100, 2100},     // bottom up by r / 21
        {false, 0, 2000, kKeyPageDown, ssCtrl, 0, 1900},      // Ctrl: r / 20
        {false, 0, 1000, 40, 0, 0, 1000},                     // other keys: nothing
    };
    for (const Case& c : cases) {
        TVelmoDocument document;
        document.Image().RealFloat = c.real;
        document.SetVisualization(0, c.low, c.high);
        document.StepVisualization(c.key, c.shift);
        EXPECT_FLOAT_EQ(document.VisualLow(), c.newLow) << c.key << " " << c.high;
        EXPECT_FLOAT_EQ(document.VisualHigh(), c.newHigh) << c.key << " " << c.high;
    }
}

TEST_F(Document, PageUpUndoesPageDown) {
    TVelmoDocument document;
    document.Image().RealFloat = true;
    document.SetVisualization(0, 0, 1000);
    document.StepVisualization(kKeyPageDown, 0);
    document.StepVisualization(kKeyPageUp, 0);
    EXPECT_FLOAT_EQ(document.VisualHigh(), 1000);
}

TEST_F(Document, WheelStepsAndTheMiddleButtonMovesTheBottom) {
    TVelmoDocument document;
    document.SetVisualization(0, 0, 1000);
    document.WheelVisualization(0, 0);
    EXPECT_EQ(document.VisualHigh(), 1000);
    document.WheelVisualization(-120, 0);
    EXPECT_EQ(document.VisualHigh(), 800);
    document.WheelVisualization(-120, ssMiddle);
    EXPECT_EQ(document.VisualLow(), -40);
}

TEST_F(Document, PaletteGoesToZoomAndToneBar) {
    TVelmoDocument& document = Windowed();
    TFakeZoomView zoom(journal, "Zoom");
    document.SetZoomView(&zoom);
    journal.Calls.clear();
    document.SetPalette(8, 0);
    EXPECT_TRUE(journal.Calls.empty());
    document.SetPalette(3, 0);
    EXPECT_EQ(document.PaletteKind(), 3);
    EXPECT_EQ(zoom.PaletteType, 3);
    EXPECT_EQ(journal.Calls.back(), "DrawToneBar");
    EXPECT_LT(IndexOf(journal, "Zoom TakePalette"), IndexOf(journal, "RedrawFromImage"));
}

TEST_F(Document, SourceVisualizationRoundTrip) {
    TVelmoDocument source, spectrum, back;
    source.Image().RealFloat = true;
    source.SetVisualization(2, 10, 0.5f);
    spectrum.Image().RealFloat = true;
    spectrum.StoreSourceVisualization(source);
    EXPECT_EQ(spectrum.SavedVisualization.High, 1);
    EXPECT_EQ(spectrum.SavedVisualization.Mode, 2);
    EXPECT_TRUE(spectrum.SavedVisualization.FloatData);
    EXPECT_EQ(spectrum.VisualMode(), -4);
    EXPECT_EQ(spectrum.VisualLow(), -0.5f);
    back.CopyVisualizationFrom(spectrum);
    back.RestoreSourceVisualization(spectrum);
    EXPECT_TRUE(back.IsFloatData());
    EXPECT_EQ(back.VisualMode(), 2);
    EXPECT_EQ(back.VisualHigh(), 1);

    TVelmoDocument plain;
    plain.Image().Minimum = 5;
    plain.Image().Maximum = 50;
    source.SetVisualization(1, 0, 100);
    plain.RestoreSourceVisualization(source);
    EXPECT_EQ(plain.VisualMode(), 1);
    EXPECT_EQ(plain.VisualLow(), 5);
    EXPECT_EQ(plain.VisualHigh(), 50);
}

TEST_F(Document, CenterCoordinatesFromHeaderTexts) {
    TVelmoDocument document;
    document.Image().WriteGeometry();
    TFitsStrings& header = document.Image().Header();
    SetFitsString(header, "RA", "12 00 00", true);
    SetFitsString(header, "DEC", "-05 30 00", true);
    double ra = 1, dec = 1;
    EXPECT_TRUE(document.GetCenterCoordinates(ra, dec));
    EXPECT_DOUBLE_EQ(dec, -5.5);
    EXPECT_DOUBLE_EQ(ra, 180);

    SetFitsString(header, "DEC", "-00 30 00", true);
    EXPECT_TRUE(document.GetCenterCoordinates(ra, dec));
    EXPECT_DOUBLE_EQ(dec, -0.5);

    SetFitsString(header, "DEC", "+41 16", true);
    EXPECT_FALSE(document.GetCenterCoordinates(ra, dec));
}

TEST_F(Document, CenterCoordinatesByObjectName) {
    TVelmoDocument document;
    document.SetFileName("/a/m51.fit");
    double ra = 1, dec = 1;
    EXPECT_FALSE(document.GetCenterCoordinates(ra, dec));
    EXPECT_EQ(ra, 0);
    TFakeObjectLookup objects;
    DocumentServices().Objects = &objects;
    EXPECT_FALSE(document.GetCenterCoordinates(ra, dec));
    EXPECT_EQ(objects.AskedFor, "m51.fit");
    objects.Known = true;
    EXPECT_TRUE(document.GetCenterCoordinates(ra, dec));
    EXPECT_DOUBLE_EQ(ra, 202.47);
}

TEST_F(Document, CenterCoordinatesFromTheSolution) {
    TVelmoDocument document;
    document.Image().Allocate(101, 51, false);
    SetSolutionFromCdelt(document.Image().Solution, 51, 26, -0.001, 0.001, 150, 20, 0);
    document.Image().AstroValid = true;
    double ra = 0, dec = 0;
    EXPECT_TRUE(document.GetCenterCoordinates(ra, dec));
    // Reference pixel 51, 26 (counted from 1) is the middle pixel of 101 x 51.
    EXPECT_NEAR(ra, 150, 1e-9);
    EXPECT_NEAR(dec, 20, 1e-9);
}

TEST_F(Document, ObservationDateCarriesTheTimeOffset) {
    TVelmoDocument document;
    document.Image().WriteGeometry();
    SetFitsString(document.Image().Header(), "DATE-OBS", "2000-01-01T12:00:00", true);
    Options().File.FITSTimeOffset = -12;
    double jd = 0;
    EXPECT_TRUE(document.GetObservationJD(jd));
    EXPECT_DOUBLE_EQ(jd, 2451544.5);
}

TEST_F(Document, OutsideValueByTheImageOption) {
    TVelmoDocument document;
    document.Image().Background = 123;
    Options().Image.OutSideValue = 7;
    document.ApplyOutsideMode();
    EXPECT_EQ(document.Image().GetOutsideValue(), 7);
    Options().Image.OutSideMode = TOutsideMode::omBackground;
    document.ApplyOutsideMode();
    EXPECT_EQ(document.Image().GetOutsideValue(), 123);
}

TEST_F(Document, AnnotationsTravelThroughTheSaveKeysAndBack) {
    TVelmoDocument saved;
    saved.Image().Allocate(64, 48, false);
    saved.Image().WriteGeometry();
    saved.SetVisualization(0, 10, 900);
    auto label = std::make_unique<TAnnotation>();
    label->Text = "Whirlpool";
    label->Rect = {5, 6, 30, 20};
    saved.Annotations().Add(std::move(label));
    AddSaveKeys(saved);
    const TFitsStrings& header = saved.Image().Header();
    EXPECT_EQ(GetFitsReal(header, "QVISUMAX"), 900);
    EXPECT_TRUE(std::any_of(header.begin(), header.end(),
                            [](const std::string& card) { return card.starts_with("COMMENT {ANNOTATE "); }));

    TVelmoDocument opened;
    saved.Image().CopyTo(opened.Image());
    opened.SetAnnotationsModified(true);
    LoadAnnotationsFromHeader(opened);
    ASSERT_EQ(opened.Annotations().Count(), 1);
    EXPECT_EQ(opened.Annotations().Item(0)->Text, "Whirlpool");
    EXPECT_EQ(opened.Annotations().Item(0)->Rect.X2, 30);
    EXPECT_FALSE(opened.AnnotationsModified());
}
