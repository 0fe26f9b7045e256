/*
 * Runs the preprocessor against real document windows, with its setup dialogs replaced by
 * functions that the tests fill in. The fixture puts a registry and a menu bar recorder into the
 * shared services, and its settings are what the run reads as the user's choices. Images come from
 * temporary files or from open documents, results appear as new windows in the factory, and the
 * review window is answered by timers, since Execute blocks until the run has ended.
 */
#include "views/PreprocessDocumentHost.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "engine/Preprocessor.h"
#include "tests/views/DocumentFakes.h"
#include "tests/views/NullDocumentRegistry.h"
#include "tests/views/controls/TestApplication.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCButton.h"
#include "views/fPreConfirm.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The open documents, found by their numbered titles.
class TTitleRegistry : public TNullDocumentRegistry {
public:
    TVelmoDocument* ActiveDocument() override { return Documents.empty() ? nullptr : Documents.back(); }
    int Count() const override { return static_cast<int>(Documents.size()); }
    TVelmoDocument* FindByTitle(const std::string& title) override {
        for (TVelmoDocument* document : Documents)
            if (document->NumberedName() == title) return document;
        return nullptr;
    }
    std::vector<TVelmoDocument*> Documents;
};

struct PreprocessDocumentHost : TWithApplication, DocumentFixture, ::testing::Test {
    PreprocessDocumentHost() {
        DocumentServices().Documents = &registry;
        DocumentServices().EnableMenuBar = [this](bool enabled) { menuStates.push_back(enabled); };
        PreprocessDialogs() = TPreprocessDialogs{};
        // Acts as a user who confirms the setup dialog, after which the run reads the fixture's
        // settings. They must be filled in before Execute.
        PreprocessDialogs().ShowModal = [] { return true; };
        PreprocessDialogs().ReadSettings = [this](TPreprocessSettings& s) { s = settings; };
        PreprocessDialogs().ShowText = [this](const std::vector<std::string>& lines) { texts.push_back(lines); };
    }
    // The dialogs are shared by the whole program and their functions hold a pointer to this
    // fixture, so they must be gone before it is.
    ~PreprocessDocumentHost() override { PreprocessDialogs() = TPreprocessDialogs{}; }

    // Writes a 6 by 4 image of one value, so sums can be checked at any pixel. The file stays on
    // disk and the caller removes it.
    std::string SaveFlat(const std::string& name, float value) {
        TQImage image;
        image.Allocate(6, 4, false);
        image.Fill(value);
        const std::string path = (std::filesystem::temp_directory_path() / name).string();
        EXPECT_TRUE(SaveFitsFile(image, path));
        return path;
    }

    TTitleRegistry registry;
    TPreprocessSettings settings;
    std::vector<bool> menuStates;
    std::vector<std::vector<std::string>> texts;
    TPreprocessDocumentHost host{nullptr};
};

} // namespace

TEST_F(PreprocessDocumentHost, NoSetupDialogMeansNoRun) {
    // Takes out the functions the fixture has just set. Execute then returns 0, where a run that
    // took place returns 1, and no window appears.
    PreprocessDialogs() = TPreprocessDialogs{};
    TPreprocessor run(host);
    EXPECT_EQ(run.Execute(false, true, ""), 0);
    EXPECT_EQ(run.Execute(false, false, "#PREPROCESSING"), 0);
    EXPECT_EQ(factory.Count(), 0);
}

TEST_F(PreprocessDocumentHost, ARunOverAFileAndAnOpenDocumentWaitsForTheReviewWindow) {
    TVelmoDocument& open = Windowed(6, 4);
    open.Image().Fill(5);
    open.SetFileName("/data/m42.fit");
    registry.Documents.push_back(&open);
    // The first entry is read from disk and the second is found among the open documents by its
    // numbered title. Added together they give 2 + 5 = 7.
    settings.ImageLv = {{SaveFlat("velmorix-preprocess-a.fit", 2), "a.fit"}, {open.NumberedName(), "m42"}};
    settings.RGResult = rmAdd;
    settings.CBAsk = true;
    settings.CBLog = true;
    settings.CBKeep = true;
    const int windowsBefore = factory.Count();

    // Each wait is answered from the event loop: the first image accepted by Enter, the second by OK.
    int answered = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TFormPreConfirm& review = host.ReviewWindow();
        // The timer also fires while the run is loading or combining, so it acts only when an
        // answer is awaited and a file name is shown.
        if (review.PollAnswer() != raWaiting || review.LabFileName->text().isEmpty()) return;
        if (answered++ == 0)
            QTest::keyClick(&review, Qt::Key_Return);
        else
            QTest::mouseClick(review.ButAccept, Qt::LeftButton);
        // An empty name marks this image as answered. The next tick does nothing until the run
        // shows another one, so no image is answered twice.
        review.LabFileName->clear();
    });
    answer.start(5);
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    EXPECT_EQ(answered, 2);
    // The menu bar is off during the run and on again at its end, with one call for each.
    EXPECT_EQ(menuStates, (std::vector<bool>{false, true}));
    EXPECT_FALSE(host.ReviewWindow().isVisible());
    // Two kept images and the result.
    ASSERT_EQ(factory.Count(), windowsBefore + 3);
    TVelmoDocument* result = factory.Last().Document();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Image().Plane1().GetPixel(1, 1), 7);
    // The result takes the file name of the first image in the list.
    EXPECT_EQ(std::filesystem::path(result->FileName()).filename(), "velmorix-preprocess-a.fit");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].back().substr(texts[0].back().size() - 7), "seconds");
    std::filesystem::remove(settings.ImageLv[0].FileName);
}

TEST_F(PreprocessDocumentHost, ClosingTheReviewWindowStopsTheRun) {
    settings.ImageLv = {{SaveFlat("velmorix-preprocess-b.fit", 3), "b"}, {SaveFlat("velmorix-preprocess-c.fit", 4), "c"}};
    settings.RGResult = rmAdd;
    settings.CBAsk = true;
    // Queued before the run starts; it fires in the event loop of the first wait and closes the
    // window there.
    QTimer::singleShot(20, &host.ReviewWindow(), [this] { host.ReviewWindow().close(); });
    TPreprocessor run(host);
    // Stopping isn't a failure: Execute still returns 1.
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    // The loop ended at the first image, so there is nothing to combine.
    EXPECT_EQ(factory.Count(), 0);
    for (const auto& entry : settings.ImageLv) std::filesystem::remove(entry.FileName);
}

TEST_F(PreprocessDocumentHost, MastersTakeTheirDefaultNames) {
    // With darks but no images the master dark is the run's one result. Made from a single frame,
    // it keeps that frame's value of 40, and it opens as a document that was never saved.
    settings.DarkLv = {SaveFlat("velmorix-preprocess-d.fit", 40)};
    TPreprocessor run(host);
    ASSERT_EQ(run.Execute(false, true, ""), 1);
    ASSERT_EQ(factory.Count(), 1);
    TVelmoDocument* dark = factory.Last().Document();
    ASSERT_NE(dark, nullptr);
    EXPECT_TRUE(dark->IsNeverSaved());
    EXPECT_EQ(dark->Image().Plane1().GetPixel(0, 0), 40);
    std::filesystem::remove(settings.DarkLv[0]);
}
