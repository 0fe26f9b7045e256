// The batch run of a macro over files and open windows, the apply-macro dialog and the macro
// progress window, with real image windows offscreen and the saves recorded.
#include "dialogs/macros/fAppMacro.h"
#include "dialogs/macros/fProgMacro.h"
#include "dialogs/macros/uMacroBatch.h"
#include "dialogs/macros/uMacroProcessor.h"

#include "core/ImaReaders.h"
#include "core/ImaWriters.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "engine/uMacros.h"
#include "tests/core/TempHome.h"
#include "tests/dialogs/MacroTestSupport.h"
#include "tests/views/MainChildTestSupport.h"
#include "tests/views/NullDocumentRegistry.h"
#include "views/FilterHost.h"
#include "views/controls/DirCompo.h"
#include "views/controls/FCGauge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <thread>

namespace {

// An open window as the file list shows it.
std::string WindowEntry(const std::string& numberedName) { return "[ " + numberedName + " ]"; }

// The open image windows: files open through the reader into real windows.
class TBatchRegistry : public TNullDocumentRegistry {
public:
    int Count() const override { return static_cast<int>(Open().size()); }
    // Takes the bare numbered name, without the brackets that ListTitles puts round it. Returns
    // null when no shown window has that name.
    TVelmoDocument* FindByTitle(const std::string& title) override {
        TVelmoDocument* found = nullptr;
        for (TVelmoDocument* d : Open())
            if (d->NumberedName() == title) found = d;
        return found;
    }
    std::vector<std::string> ListTitles() const override {
        std::vector<std::string> titles;
        for (TVelmoDocument* d : Open()) titles.push_back("[ " + d->NumberedName() + " ]");
        return titles;
    }
    // The document is released from its pointer only once it has a view, so a failed load or view
    // returns null and leaks nothing. The path is set after loading, and it gives the window its
    // name.
    TVelmoDocument* OpenImage(const std::string& path, bool) override {
        std::unique_ptr<TVelmoDocument> document = CreateDocumentFromImage(LoadImageFileOrWarn(path, true));
        if (!document || !document->CreateView(0)) return nullptr;
        TVelmoDocument* opened = document.release();
        opened->SetFileName(path);
        opened->Show();
        Opened.push_back(opened);
        return opened;
    }
    // The documents of the image windows still shown, whoever made them.
    static std::vector<TVelmoDocument*> Open() {
        std::vector<TVelmoDocument*> open;
        // Qt returns the widgets in no fixed order, so callers must sort the result or search it,
        // not rely on positions.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* child = qobject_cast<TMainChild*>(w); child != nullptr && child->isVisible())
                open.push_back(child->Document());
        return open;
    }
    // Grows with each image opened and is never trimmed when a window closes. Its pointers may be
    // stale, so the tests use just its size, as a count of how many files the batch got round to
    // opening.
    std::vector<TVelmoDocument*> Opened;
};

struct MacroBatch : MainChildFixture {
    // The services point at members of this fixture. Folders and macros are shared by the whole
    // process, so they are cleared both here and in the destructor.
    MacroBatch() {
        DocumentServices().Ask = &ask;
        DocumentServices().Documents = &registry;
        ask.Answer = 5;
        Options().ForgetFolders();
        ResetMacros();
        folder = home.root + "images/";
        std::filesystem::create_directories(folder);
    }
    // The windows must go first: this body runs before the members are destroyed, so the registry
    // and the filter host still exist while the windows close.
    ~MacroBatch() override {
        CloseAll();
        ResetMacros();
        Options().ForgetFolders();
    }
    // A 20 x 10 FITS file of value 100 + x + 20 y.
    std::string WriteFits(const std::string& name) {
        auto source = CreateEmptyDocument(20, 10, false, true);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) source->Image().SetPixel(x, y, static_cast<float>(100 + x + 20 * y));
        const std::string path = folder + name;
        // Throws because a fatal gtest assertion can't be used in a function that returns a value.
        // This write goes straight to the disk and isn't recorded in saving, which the tests keep
        // for the saves of the batch.
        if (!SaveImageData(source->Image(), path, TSaveFormat::Fits)) throw std::runtime_error("no fits");
        return path;
    }
    // Each entry pairs the caption shown in the list with the full path. The files really are
    // written, so the batch can load them.
    std::vector<TMacroImageEntry> Files(std::initializer_list<const char*> names) {
        std::vector<TMacroImageEntry> entries;
        for (const char* name : names) entries.push_back({name, WriteFits(name)});
        return entries;
    }
    // A window of the user's with a 20 x 10 image of value 7, modified.
    TVelmoDocument& UserWindow() {
        Open(20, 10, [](int, int) { return 7.0f; });
        // Marked modified so that a test can see whether a cancelled batch gives this state back
        // as well.
        document->SetModified(true);
        return *document;
    }
    // The number goes through the same text form that a user types: "0001" gives first number 1
    // and width 4, "7" gives 7 and width 1.
    TMacroProcessor Run(int slot, bool rename, const std::string& number = "0001", bool disk = false, int format = 0) {
        TMacroProcessor run;
        run.Slot = slot;
        run.Rename = rename;
        run.Prefix = "Test";
        const TMacroNumbering numbering = ParseMacroNumbering(number);
        run.FirstNumber = numbering.First;
        run.NumberWidth = numbering.Width;
        run.WriteToDisk = disk;
        run.Format = format;
        return run;
    }
    static void CloseAll() {
        // Open() returns a list of its own, so deleting windows inside the loop doesn't disturb
        // it.
        for (TVelmoDocument* d : TBatchRegistry::Open()) {
            d->SetModified(false);
            delete static_cast<TMainChild*>(d->ImageView());
        }
    }
    static float Pixel(const TVelmoDocument& d, int x, int y) { return d.Image().Plane1().GetPixel(x, y); }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (TVelmoDocument* d : registry.Open()) names.push_back(d->ShortName());
        // Sorted because the order of the windows isn't fixed, and the tests compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the temporary home outlives the progress window,
    // the registry and the rest.
    TTempHome home;
    TAnsweringAsk ask;
    TFilterHostInstall host;
    TBatchRegistry registry;
    TFormProgMacro progress{nullptr};
    // Ends in a slash, as file names are appended to it directly.
    std::string folder;
};

} // namespace

TEST_F(MacroBatch, ResultsInMemoryAreRenamedInTheirFolderAndChanged) {
    const struct {
        // The width of the text sets the zero padding: "0001" counts in four digits, "7" in one,
        // and an empty text starts at 0.
        const char* number;
        std::vector<std::string> names;
    } cases[] = {
        {"0001", {"Test0001.fit", "Test0002.fit", "Test0003.fit"}},
        {"7", {"Test7.fit", "Test8.fit", "Test9.fit"}},
        {"", {"Test0.fit", "Test1.fit", "Test2.fit"}},
    };
    PutRecord(1, Record(kAddOffset, {5}));
    for (const auto& c : cases) {
        TMacroProcessor run = Run(1, true, c.number);
        RunMacroBatch(run, Files({"a.fit", "b.fit", "c.fit"}), progress);
        EXPECT_EQ(OpenNames(), c.names) << c.number;
        for (TVelmoDocument* d : registry.Open()) {
            EXPECT_EQ(d->FileName(), folder + d->ShortName());
            // WriteFits put 100 + 1 + 20 = 121 at (1, 1), and the macro adds 5. A second pass of
            // the macro over the same image would show as 131.
            EXPECT_EQ(Pixel(*d, 1, 1), 100 + 21 + 5);
            EXPECT_TRUE(d->IsModified());
        }
        // The next case counts the open windows again, so these must be gone before it runs.
        CloseAll();
        EXPECT_FALSE(run.Cancelled);
        EXPECT_EQ(run.ImageCount, 3);
        // Each image counts its macro steps plus one: 3 images * (1 + 1) = 6. The gauge must end
        // exactly at its maximum.
        EXPECT_EQ(progress.GaTotal()->Progress(), 6);
        EXPECT_EQ(progress.GaTotal()->MaxValue(), 6);
        EXPECT_FALSE(progress.isVisible());
    }
}

TEST_F(MacroBatch, ResultsOnDiskTakeTheFormatsExtensionAndClose) {
    const struct {
        int format;
        bool rename;
        // The format decides the extension, except that an unrenamed FITS result keeps the name of
        // its source, here .fts. mfPngFits saves under .png although it is recorded as data.
        const char* saved;
        bool data, sixteenBit;
    } cases[] = {
        {mfJpeg, true, "Test0001.jpg", false, false},
        {mfFits, false, "m42.fts", true, false},
        {mfPngFits, false, "m42.png", true, false},
        {mfPng16, false, "m42.png", false, true},
        {mfBmp, true, "Test0001.bmp", false, false},
    };
    PutRecord(2, Record(kAddOffset, {5}));
    for (const auto& c : cases) {
        TMacroProcessor run = Run(2, c.rename, "0001", true, c.format);
        RunMacroBatch(run, Files({"m42.fts"}), progress);
        EXPECT_EQ(saving.SavedAs, folder + c.saved) << c.format;
        EXPECT_EQ(saving.SavedData, c.data) << c.format;
        EXPECT_EQ(saving.SavedSixteenBit, c.sixteenBit) << c.format;
        // A result written to disk closes its window, unlike a result kept in memory.
        EXPECT_TRUE(registry.Open().empty()) << c.format;
    }
    // Into the selected folder.
    TMacroProcessor run = Run(2, false, "0001", true, mfJpeg);
    // Given without a closing slash: the batch must put one between the folder and the name.
    run.OutputFolder = home.root + "out";
    RunMacroBatch(run, Files({"m42.fts"}), progress);
    EXPECT_EQ(saving.SavedAs, home.root + "out/m42.jpg");
}

TEST_F(MacroBatch, AnOpenWindowIsDuplicatedWhenRenamedElseChangedItself) {
    PutRecord(3, Record(kAddOffset, {5}));
    TVelmoDocument& mine = UserWindow();
    TMacroProcessor renamed = Run(3, true);
    // For a window the second field is the bare numbered name in place of a path, and the registry
    // finds the document by it.
    RunMacroBatch(renamed, {{WindowEntry(mine.NumberedName()), mine.NumberedName()}}, progress);
    const std::vector<TVelmoDocument*> open = registry.Open();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(Pixel(mine, 1, 1), 7);
    EXPECT_EQ(mine.ShortName(), "m42.fit");
    // The order of open windows isn't fixed, so the copy is whichever one isn't the user's.
    TVelmoDocument* copy = open[0] == &mine ? open[1] : open[0];
    EXPECT_EQ(copy->ShortName(), "Test0001.fit");
    EXPECT_EQ(Pixel(*copy, 1, 1), 12);
    TMacroProcessor inPlace = Run(3, false);
    RunMacroBatch(inPlace, {{WindowEntry(mine.NumberedName()), mine.NumberedName()}}, progress);
    // 7 + 5 = 12 proves that the first run changed just its copy. Had it touched this window too,
    // the value would now be 17.
    EXPECT_EQ(Pixel(mine, 1, 1), 12);
    EXPECT_EQ(mine.ShortName(), "m42.fit");
}

TEST_F(MacroBatch, MacroNoneStillRenamesAndSavesEachImage) {
    // Slot 0 means no macro. The step count is then 0, and the total gauge gets one step per
    // image, 2 in all.
    TMacroProcessor run = Run(0, true, "0001", true, mfFits);
    RunMacroBatch(run, Files({"a.fit", "b.fit"}), progress);
    EXPECT_EQ(run.StepCount, 0);
    EXPECT_EQ(progress.GaTotal()->MaxValue(), 2);
    EXPECT_EQ(progress.GaTotal()->Progress(), 2);
    EXPECT_EQ(saving.SavedAs, folder + "Test0002.fit");
    EXPECT_TRUE(registry.Open().empty());
}

TEST_F(MacroBatch, AFileDeletedFromTheDiskStopsTheBatchWithTheReadersMessage) {
    PutRecord(1, Record(kAddOffset, {5}));
    std::vector<TMacroImageEntry> images = Files({"a.fit", "b.fit", "c.fit"});
    // Removed after the list was made, so the batch meets the missing file in the middle of its
    // run.
    std::filesystem::remove(images[1].Path);
    TMacroProcessor run = Run(1, true);
    RunMacroBatch(run, images, progress);
    // The finished result of a.fit stays open. The single opened image shows that c.fit wasn't
    // tried after the failure of b.fit.
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"Test0001.fit"});
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_NE(home.messages[0].find("b.fit"), std::string::npos) << home.messages[0];
    EXPECT_EQ(registry.Opened.size(), 1u);
}

TEST_F(MacroBatch, ACancelClosesWhatTheBatchOpenedAndGivesTheUserHisWindowBack) {
    // Add 5, resize, then a Shift whose question is cancelled.
    PutRecord(4, Record(kAddOffset, {5}));
    // Records put into the same slot add up to one macro, run in this order. The first two change
    // pixels and size before the question comes, so a cancel has something to undo.
    PutRecord(4, Record(kResize, {10, 5}));
    PutRecord(4, Record(kShift, {}, true));
    TMacroProcessor opened = Run(4, false);
    RunMacroBatch(opened, Files({"a.fit", "b.fit"}), progress);
    EXPECT_TRUE(opened.Cancelled);
    EXPECT_TRUE(registry.Open().empty());
    // Just a.fit was opened: the cancel ends the whole batch, not only the current image.
    EXPECT_EQ(registry.Opened.size(), 1u);

    TVelmoDocument& mine = UserWindow();
    const std::string title = mine.NumberedName();
    TMacroProcessor own = Run(4, false);
    // a.fit is still on the disk from the run above and could be opened. The count of opened
    // images staying at 1 shows that the batch never reached it.
    RunMacroBatch(own, {{WindowEntry(title), title}, {"a.fit", folder + "a.fit"}}, progress);
    EXPECT_TRUE(own.Cancelled);
    ASSERT_EQ(registry.Open().size(), 1u);
    EXPECT_EQ(mine.Width(), 20);
    EXPECT_EQ(mine.Height(), 10);
    // The last pixel of the 20 x 10 image lies outside the 10 x 5 one, so it can be right only if
    // the size and the pixels both came back.
    EXPECT_EQ(Pixel(mine, 19, 9), 7);
    EXPECT_TRUE(mine.IsModified());
    // The view keeps a width of its own, which must follow the restored image.
    EXPECT_EQ(window->ImPanel()->ImageWidth(), 20);
    EXPECT_EQ(registry.Opened.size(), 1u);
}

TEST_F(MacroBatch, AFailedSaveStopsTheBatchAndKeepsThatWindowModified) {
    PutRecord(1, Record(kAddOffset, {5}));
    saving.Succeed = false;
    TMacroProcessor run = Run(1, true, "0001", true, mfFits);
    RunMacroBatch(run, Files({"a.fit", "b.fit"}), progress);
    // The window of the unsaved result stays open, renamed and modified, so the work isn't lost.
    // b.fit isn't opened after the failure.
    ASSERT_EQ(registry.Open().size(), 1u);
    EXPECT_TRUE(registry.Open()[0]->IsModified());
    EXPECT_EQ(registry.Open()[0]->ShortName(), "Test0001.fit");
    EXPECT_EQ(registry.Opened.size(), 1u);
}

TEST_F(MacroBatch, TheProgressWindowAnswersStopAfterCancel) {
    int64_t now = 1000;
    // A clock under the test's control lets it check the redraw interval without waiting.
    progress.Clock = [&now] { return now; };
    progress.Start(2, 3);
    EXPECT_EQ(progress.GaTotal()->MaxValue(), 6);
    EXPECT_EQ(progress.LabFile()->text(), "File: ");
    progress.StepDone();
    // One of 6 steps is 16.67 percent, cut to 16 and not rounded up.
    EXPECT_EQ(progress.LabTotal()->text(), "16 %");
    EXPECT_TRUE(progress.UpdateProgress(100, 30, 0, 0));
    EXPECT_EQ(progress.GaOperation()->Progress(), 30);
    now += 40;
    EXPECT_TRUE(progress.UpdateProgress(100, 60, 0, 0));
    // 40 units after the last redraw is still too early, so the gauge keeps 30. The update is
    // skipped but the answer is still true, so the operation goes on. At 41 units the gauge moves
    // to 60.
    EXPECT_EQ(progress.GaOperation()->Progress(), 30);
    now += 1;
    EXPECT_TRUE(progress.UpdateProgress(100, 60, 0, 0));
    EXPECT_EQ(progress.GaOperation()->Progress(), 60);
    EXPECT_EQ(progress.LabOperation()->text(), "30 %");
    QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    // Escape acts on key release. From then on UpdateProgress answers false, which tells the
    // running operation to stop.
    QApplication::sendEvent(&progress, &escape);
    EXPECT_FALSE(progress.UpdateProgress(100, 70, 0, 0));
    bool workerAnswer = true;
    // An operation may report from a worker thread, and it must get the stop answer there too. The
    // join comes before workerAnswer is read, so the two threads never use it at the same time.
    std::thread worker([&] { workerAnswer = progress.UpdateProgress(100, 80, 0, 0); });
    worker.join();
    EXPECT_FALSE(workerAnswer);
    EXPECT_EQ(progress.GaOperation()->Progress(), 60);
    // A new start clears the earlier cancel, otherwise the next batch would stop at its first
    // update.
    progress.Start(1, 1);
    EXPECT_TRUE(progress.UpdateProgress(100, 10, 0, 0));
    progress.hide();
}

TEST_F(MacroBatch, TheDialogFillsTheRunStateAndKeepsItsList) {
    WriteFits("a.fit");
    WriteFits("b.fits");
    std::ofstream(folder + "notes.txt") << "x";
    TVelmoDocument& mine = UserWindow();
    TFormAppMacro dialog;
    dialog.SetFilter("FITS files (*.fit;*.fits)|*.fit;*.fits|All files|*");
    dialog.SetFolder(folder);
    // The filter leaves notes.txt out: two FITS files plus the user's window, which is listed
    // after the files.
    ASSERT_EQ(dialog.LBFiles()->count(), 3);
    EXPECT_EQ(dialog.LBFiles()->item(2)->text().toStdString(), WindowEntry(mine.NumberedName()));
    dialog.LBFiles()->selectAll();
    dialog.AddSelectedFiles();
    // Adding the same selection again must not create duplicates, so the count stays at 3.
    dialog.AddSelectedFiles();
    ASSERT_EQ(dialog.Entries().size(), 3u);
    EXPECT_EQ(dialog.Entries()[0].Path, folder + "a.fit");
    EXPECT_EQ(dialog.Entries()[2].Path, mine.NumberedName());
    // Neither name changes the list: notes.txt is no image and b.fits is already there.
    dialog.AddDroppedNames({folder + "notes.txt", folder + "b.fits"});
    EXPECT_EQ(dialog.Entries().size(), 3u);
    // A closing window leaves the list.
    dialog.RemoveImageEntry(WindowEntry(mine.NumberedName()));
    EXPECT_EQ(dialog.Entries().size(), 2u);
    // The visible list and the entries behind it must stay in step after a removal.
    EXPECT_EQ(dialog.LvImg()->topLevelItemCount(), 2);

    PutRecord(2, Record(kAddOffset, {5}));
    dialog.Macro(2)->setChecked(true);
    // The leading zeros set the width: "007" gives first number 7 and width 3.
    dialog.EdFileNum()->setText("007");
    dialog.RBFolder()->setChecked(true);
    dialog.EdFileFolder()->setText(QString::fromStdString(folder));
    dialog.CBFileFormat()->setCurrentIndex(mfPng16);
    TMacroProcessor run;
    dialog.FillRunState(run);
    EXPECT_EQ(run.Slot, 2);
    EXPECT_EQ(run.StepCount, 1);
    EXPECT_EQ(run.ImageCount, 2);
    EXPECT_EQ(run.FirstNumber, 7);
    EXPECT_EQ(run.NumberWidth, 3);
    EXPECT_TRUE(run.WriteToDisk);
    EXPECT_TRUE(run.Rename);
    EXPECT_EQ(run.Prefix, "Test");
    EXPECT_EQ(run.Format, mfPng16);
    EXPECT_EQ(run.OutputFolder, folder);
    // Back to the folder of each source. The same run is filled again while the edit still holds a
    // folder, so FillRunState has to clear the folder left from the first call.
    dialog.RBDisk()->setChecked(true);
    dialog.FillRunState(run);
    EXPECT_EQ(run.OutputFolder, "");

    dialog.LvImg()->setCurrentItem(dialog.LvImg()->topLevelItem(0));
    // The Delete key removes the current entry, here a.fit, so b.fits moves up to index 0.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(dialog.LvImg(), &del);
    ASSERT_EQ(dialog.Entries().size(), 1u);
    EXPECT_EQ(dialog.Entries()[0].Caption, "b.fits");
}

TEST_F(MacroBatch, OkNeedsAnExistingFolderAndAnImage) {
    TFormAppMacro dialog;
    dialog.show();
    dialog.RBFolder()->setChecked(true);
    dialog.EdFileFolder()->setText(QString::fromStdString(home.root + "missing"));
    dialog.AddDroppedNames({WriteFits("a.fit")});
    // The list has an image, so the missing folder alone keeps the dialog open.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.EdFileFolder()->setText(QString::fromStdString(folder));
    dialog.DeleteAll();
    // Now the folder exists but the list is empty, which must hold the dialog open as well.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.AddDroppedNames({folder}); // a folder adds its images
    ASSERT_EQ(dialog.Entries().size(), 1u);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

namespace {
// Answers the folder chooser with Chosen and keeps where it was asked to start.
struct TFolderChooser : TChooserDialogs {
    // The previous chooser is kept before this one takes its place, and the destructor puts it
    // back for later tests.
    TFolderChooser() : previous(DocumentServices().Choosers) { DocumentServices().Choosers = this; }
    ~TFolderChooser() override { DocumentServices().Choosers = previous; }
    bool ChooseFolder(const std::string&, const std::string& startFolder, std::string& folder) override {
        Starts.push_back(startFolder);
        folder = Chosen;
        return true;
    }
    bool ChooseColour(uint32_t, uint32_t&) override { return false; }
    TChooserDialogs* previous;
    std::string Chosen;
    std::vector<std::string> Starts;
};
} // namespace

TEST_F(MacroBatch, TheOutputFolderStartsInTheDocumentsFolderAndItsChooserAtTheEdit) {
    const std::string documents = Options().DocumentsFolder();
    TFormAppMacro dialog;
    dialog.show();
    EXPECT_EQ(dialog.EdFileFolder()->text().toStdString(), documents);
    // The directory list may give its path without the closing separator, so one is added before
    // comparing.
    EXPECT_EQ(IncludeBackslash(dialog.LBDir()->Directory().toStdString()), documents);
    // "Disk, selected folder" takes the default as it stands.
    dialog.RBFolder()->setChecked(true);
    dialog.AddDroppedNames({WriteFits("a.fit")});
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TFolderChooser chooser;
    // No closing slash here, and the edit must show one. The folder is never created, which the
    // second call of the chooser depends on.
    chooser.Chosen = home.root + "out";
    dialog.EdFileFolder()->setText(QString::fromStdString(folder));
    dialog.ChooseOutputFolder();
    EXPECT_EQ(dialog.EdFileFolder()->text().toStdString(), home.root + "out/");
    // A folder that does not exist: from the documents folder.
    dialog.ChooseOutputFolder();
    ASSERT_EQ(chooser.Starts.size(), 2u);
    // The first call starts at the existing folder in the edit. By the second call the edit holds
    // the missing "out/", so the chooser falls back to the documents folder.
    EXPECT_EQ(chooser.Starts[0], folder);
    EXPECT_EQ(chooser.Starts[1], documents);
}

TEST_F(MacroBatch, ResultsThatWouldReplaceTheirOwnFilesAreWrittenOnlyAfterOneQuestion) {
    PutRecord(1, Record(kAddOffset, {5}));
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // The answer is captured by reference, so setting it to IDOK later changes the reply without a
    // new handler.
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        asked.push_back(caption + "|" + text);
        return answer;
    });
    const std::vector<TMacroImageEntry> images = Files({"a.fit", "b.fit", "c.fit"});
    const std::string before = TTempHome::ReadBytes(images[0].Path);
    TMacroProcessor refused = Run(1, false, "0001", true, mfFits);
    RunMacroBatch(refused, images, progress);
    ASSERT_EQ(asked.size(), 1u);
    // One question covers the whole batch and states how many files would be replaced, here all 3.
    EXPECT_NE(asked[0].find(": 3\r"), std::string::npos) << asked[0];
    EXPECT_TRUE(refused.Cancelled);
    EXPECT_EQ(saving.SavedAs, "");
    // The question comes before the first image is opened, so a refusal leaves no windows to
    // close.
    EXPECT_TRUE(registry.Opened.empty());
    EXPECT_EQ(TTempHome::ReadBytes(images[0].Path), before);

    // Renamed results beside their sources replace nothing: no question.
    TMacroProcessor renamed = Run(1, true, "0001", true, mfFits);
    RunMacroBatch(renamed, images, progress);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(saving.SavedAs, folder + "Test0003.fit");

    answer = IDOK;
    TMacroProcessor agreed = Run(1, false, "0001", true, mfFits);
    RunMacroBatch(agreed, images, progress);
    // The second question in total: the renamed run between the two batches asked nothing.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(agreed.Cancelled);
    EXPECT_EQ(saving.SavedAs, folder + "c.fit");
    // The handler refers to local variables of this test, so it must be replaced before they go
    // out of scope.
    SetMessageBoxHandler(previous);
}

TEST(AppMacroRules, ResultsCountedAgainstTheListsOwnFiles) {
    TMacroOutputNaming naming;
    naming.Prefix = "Test";
    naming.NumberWidth = 4;
    naming.FirstNumber = 1;
    const std::vector<std::string> sources = {"/d/a.fit", "", "/d/Test0001.fit", "/d/a.fit", "/d/c.png"};
    const struct {
        bool rename;
        const char* folder;
        int format;
        // The 3 of the first case are a.fit, Test0001.fit and c.png, since an unrenamed mfFits
        // result keeps the name of its source. In the last case the results end in .jpg and match
        // no source, although the folder is the same.
        int replaced;
    } cases[] = {
        {false, "", mfFits, 3},     // each file in place; a.fit listed twice counts once
        {false, "", mfPng8, 1},     // c.png is the result of c.png; a.fit becomes a.png
        {true, "", mfFits, 1},      // the first result is named Test0001.fit, a later source
        {false, "/e/", mfFits, 0},  // into another folder
        {true, "/d/", mfJpeg, 0},
    };
    for (const auto& c : cases) {
        naming.Rename = c.rename;
        naming.Folder = c.folder;
        naming.Format = c.format;
        EXPECT_EQ(CountReplacedSources(sources, naming), c.replaced) << c.rename << " " << c.folder << " " << c.format;
    }
    // Index 2 from first number 5 gives 7, padded to width 2 as "07". A renamed FITS result takes
    // .fit, whatever the extension of its source.
    EXPECT_EQ(MacroResultPath("/d/x.fts", 2, {true, "P", 2, 5, "", mfFits}), "/d/P07.fit");
}

TEST_F(MacroBatch, TheNameEditsTakeOnlyTheirCharacters) {
    TFormAppMacro dialog;
    dialog.show();
    // Sends single key presses, since the filter under test works on typed keys and setText would
    // go round it.
    const auto type = [](QLineEdit* edit, const QString& keys) {
        for (const QChar c : keys) QTest::keyClick(edit, c.toLatin1());
    };
    dialog.EdFileSeq()->clear();
    type(dialog.EdFileSeq(), "a *b?|c<>");
    EXPECT_EQ(dialog.EdFileSeq()->text(), "abc");
    // The edit ignores Backspace, so the text stays as it was.
    QTest::keyClick(dialog.EdFileSeq(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.EdFileSeq()->text(), "abc");
    dialog.EdFileSeq()->setCursorPosition(1);
    // Insert moves the cursor one place to the right, from 1 to 2.
    QTest::keyClick(dialog.EdFileSeq(), Qt::Key_Insert);
    EXPECT_EQ(dialog.EdFileSeq()->cursorPosition(), 2);
    dialog.EdFileNum()->clear();
    // The letter and the minus are dropped, and of the digits 1234567 the edit takes the first
    // six.
    type(dialog.EdFileNum(), "1a2-34567");
    EXPECT_EQ(dialog.EdFileNum()->text(), "123456");
    QTest::keyClick(dialog.EdFileNum(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.EdFileNum()->text(), "123456");
    // The edits are painted active by their switches.
    EXPECT_TRUE(HasWindowColour(*dialog.EdFileSeq()));
    // The colour follows the switch: the name edit goes inactive with the rename box, and the
    // folder edit becomes active with its radio button.
    dialog.CBRename()->setChecked(false);
    EXPECT_FALSE(HasWindowColour(*dialog.EdFileSeq()));
    EXPECT_FALSE(HasWindowColour(*dialog.EdFileFolder()));
    dialog.RBFolder()->setChecked(true);
    EXPECT_TRUE(HasWindowColour(*dialog.EdFileFolder()));
}

TEST_F(MacroBatch, TheCommandRunsTheBatchOnlyAfterOk) {
    PutRecord(1, Record(kAddOffset, {5}));
    const std::string path = WriteFits("a.fit");
    const auto answer = [path](bool ok) {
        // ApplyMacroToImages blocks in the modal dialog, so the reply is queued beforehand and
        // runs inside the dialog's event loop. The path and the flag are captured by value because
        // the timer fires after this lambda has returned.
        QTimer::singleShot(0, [path, ok] {
            auto* dialog = qobject_cast<TFormAppMacro*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Clears whatever the dialog listed at its start, so that exactly one image is counted
            // below.
            dialog->DeleteAll();
            dialog->AddDroppedNames({path});
            dialog->Macro(1)->setChecked(true);
            dialog->RBMemory()->setChecked(true);
            if (ok) dialog->accept();
            else dialog->reject();
        });
    };
    TMacroProcessor cancelled;
    answer(false);
    ApplyMacroToImages(cancelled, true);
    EXPECT_TRUE(registry.Open().empty());
    // After Cancel the run state keeps its starting values, and no window was opened.
    EXPECT_EQ(cancelled.ImageCount, 0);
    TMacroProcessor run;
    answer(true);
    ApplyMacroToImages(run, true);
    EXPECT_EQ(run.Slot, 1);
    EXPECT_EQ(run.ImageCount, 1);
    ASSERT_EQ(registry.Open().size(), 1u);
    EXPECT_EQ(Pixel(*registry.Open()[0], 1, 1), 100 + 21 + 5);
    EXPECT_FALSE(progress.isVisible());
}
