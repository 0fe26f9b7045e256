/*
 * Drives a real TFormPreproc with clicks, key presses, drops and direct calls, then reads back its
 * lists, controls and settings. The fixture puts fakes for the alignment window, the number
 * questions and the open images behind process-wide pointers, so a dialog must be built after the
 * fixture and be gone before it. Tests steer an outcome by changing fields of those fakes between
 * two actions. Two tests destroy one dialog and build another, to see which values are remembered
 * from one to the next.
 */
#include "dialogs/calibration/fPreproc.h"

#include "core/LibAutosave.h"
#include "core/uVelmorix.h"
#include "tests/core/TempHome.h"
#include "tests/views/NullDocumentRegistry.h"
#include "tests/views/controls/TestApplication.h"
#include "views/FilterHost.h"
#include "views/controls/BiSpin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The alignment dialog: answers its settings question and records the methods it was given.
class TFakeAlignment : public TPreprocAlignment {
public:
    bool ShowSettings() override {
        // Counted before the answer is given, so a cancelled question counts as well.
        ++Shown;
        return Confirm;
    }
    void SetMethod(int method) override { Methods.push_back(method); }
    std::string MethodCaption() const override { return "Star pattern"; }
    bool Confirm = true;
    int Shown = 0;
    std::vector<int> Methods;
};

// The one-number questions answer Answer, or are cancelled.
class TFakeAsk : public TAskDialogs {
public:
    // The answer is written even when Confirm is false, so a caller has to go by the return value
    // and not by the field. OperationsAreAskedAndKept relies on this: a cancelled question must
    // add no operation although a number is there.
    bool AskNumber(const std::string&, const std::string&, TAskField& field, bool) override {
        field.Value = Answer;
        return Confirm;
    }
    bool AskTwoNumbers(const std::string&, TAskField&, TAskField&, bool) override { return false; }
    bool AskThreeNumbers(const std::string&, std::array<TAskField, 3>&) override { return false; }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    double Answer = 5;
    bool Confirm = true;
};

// Open images known only by their titles.
class TTitledImages : public TNullDocumentRegistry {
public:
    // Count and ListTitles both read Titles, so they cannot disagree when a test fills the vector.
    int Count() const override { return static_cast<int>(Titles.size()); }
    std::vector<std::string> ListTitles() const override { return Titles; }
    std::vector<std::string> Titles;
};

// Members are built in the order they are declared, before the constructor body, and destroyed in
// reverse after the destructor body. The body can therefore hand out pointers to ask, images and
// alignment, and the destructor can withdraw them while they still exist.
struct PreprocDialogFixture : ::testing::Test {
    // Both copies are taken before ForgetFolders runs in the body, so they hold the values from
    // before this test.
    PreprocDialogFixture() : savedStore(Autosaver()), savedFolder(Options().File.PreprocDir) {
        EnsureTestApplication();
        Options().ForgetFolders();
        // The trailing slash matters: File and several expected paths simply append a name to this
        // string.
        files = home.root + "data/";
        std::filesystem::create_directories(files);
        DocumentServices().Ask = &ask;
        DocumentServices().Documents = &images;
        PreprocDoors().Alignment = &alignment;
    }
    ~PreprocDialogFixture() override {
        // The pointers go to null before the fakes they point at are destroyed, so no later test
        // can reach a dead object through them.
        PreprocDoors().Alignment = nullptr;
        DocumentServices().Ask = nullptr;
        DocumentServices().Documents = nullptr;
        Autosaver() = savedStore;
        Options().File.PreprocDir = savedFolder;
        Options().ForgetFolders();
    }
    // Creates a one-byte file and returns its full path. The file stays in the folder even if the
    // dialog refuses it, which counts when a test later drops or browses the whole folder.
    std::string File(const std::string& name) {
        const std::string path = files + name;
        TTempHome::WriteBytes(path, "x");
        return path;
    }
    // The fixed size and the processed events give the widgets their places, which Drop needs to
    // turn a point of a list into a point of the dialog.
    static void Show(TFormPreproc& dialog) {
        dialog.resize(1400, 900);
        dialog.show();
        QApplication::processEvents();
    }
    // Files dropped from outside at the centre of the widget (or at a point of it).
    static void Drop(TFormPreproc& dialog, QWidget& target, const std::vector<std::string>& paths,
                     std::optional<QPoint> at = std::nullopt) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data.setUrls(urls);
        // Both events go to the dialog itself, so the point is converted to its coordinates and
        // the dialog has to work out which list lies below it.
        const QPoint point = target.mapTo(&dialog, at.value_or(target.rect().center()));
        // The drag enters first: that makes the dialog the target of the drop.
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the event is handled, so the local data outlives its use by both
        // events.
        QApplication::sendEvent(&dialog, &drop);
    }
    // Sets the state of each row, so an earlier selection is dropped. A text that matches no row
    // leaves nothing selected.
    static void Select(QListWidget& list, const QString& text) {
        for (int i = 0; i < list.count(); ++i) list.item(i)->setSelected(list.item(i)->text() == text);
    }

    TTempHome home;
    TAutosaver savedStore;
    std::string savedFolder;
    std::string files;
    TFakeAsk ask;
    TTitledImages images;
    TFakeAlignment alignment;
    TFilterHostInstall host;
};

} // namespace

// The limit is looked at once per drop: 150 files go into the empty list together, then a single
// further one is refused.
TEST_F(PreprocDialogFixture, DroppedDarksAreAllAddedOnceTheLimitIsReached) {
    TFormPreproc dialog;
    Show(dialog);
    std::vector<std::string> darks;
    for (int i = 0; i < 150; ++i) darks.push_back(File("dark" + std::to_string(i) + ".fit"));
    Drop(dialog, *dialog.List(kDarkListTag), darks);
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 150);
    // late.fit is refused by the list but is still written to disk, so it turns up in the folder
    // dropped below.
    Drop(dialog, *dialog.List(kDarkListTag), {File("late.fit")});
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 150);
    // A dropped folder stands for its files.
    File("flat1.fit");
    Drop(dialog, *dialog.List(kFlatListTag), {files});
    // The folder now holds 150 darks, late.fit and flat1.fit, which makes 152. They arrive in one
    // drop on an empty list, so the limit does not cut them.
    EXPECT_EQ(dialog.List(kFlatListTag)->topLevelItemCount(), 152);
}

// Adding an AVI throws out the images listed before it, while a defect map replaces the map
// already there.
TEST_F(PreprocDialogFixture, AviStandsAloneAndDefectMapIsReplaced) {
    TFormPreproc dialog;
    Show(dialog);
    dialog.AddFiles(kImageListTag, {File("a.fit"), File("b.fit")});
    dialog.AddFiles(kImageListTag, {File("movie.avi")});
    // a.fit and b.fit are gone and the movie is alone.
    EXPECT_EQ(dialog.ImageCount(), 1);
    EXPECT_TRUE(dialog.IsAviInput());
    dialog.AddFiles(kImageListTag, {File("c.fit")});
    // The replacement works one way: an ordinary file added after the movie is appended at index 1
    // and the movie stays.
    EXPECT_EQ(dialog.ImageCount(), 2);
    EXPECT_EQ(dialog.ImageFileName(1), files + "c.fit");
    // An index past the end gives an empty name instead of failing.
    EXPECT_EQ(dialog.ImageFileName(2), "");

    // Onto the group's caption, then onto the list itself.
    Drop(dialog, *dialog.DefectGroup(), {File("map1.fit")}, QPoint(20, 5));
    // map1.fit came in through the group and map2.fit through the list, yet one entry is left, so
    // both ways end in the same list.
    Drop(dialog, *dialog.List(kDefectListTag), {File("map2.fit")});
    EXPECT_EQ(dialog.Entries(kDefectListTag), (TPreprocEntries{{"map2.fit", files + "map2.fit"}}));
    Drop(dialog, *dialog.BiasGroup(), {File("bias.fit")}, QPoint(20, 5));
    EXPECT_EQ(dialog.List(kBiasListTag)->topLevelItemCount(), 1);
}

// Adding from the browser compares with what the target list already holds; a drop does not.
TEST_F(PreprocDialogFixture, BrowserDuplicatesAreSkippedButDropsAreKept) {
    const std::string a = File("a.fit");
    File("b.fts");
    File("notes.txt");
    TFormPreproc dialog;
    dialog.SetBrowserFolder(files);
    Show(dialog);
    QListWidget& browser = *dialog.LBFiles();
    // notes.txt is in the folder but not in the browser, so two of the three files are shown.
    ASSERT_EQ(browser.count(), 2);
    Select(browser, "a.fit");
    dialog.AddSelectedFiles(kImageListTag);
    QKeyEvent shiftI(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, "I");
    QApplication::sendEvent(&browser, &shiftI);
    EXPECT_EQ(dialog.ImageCount(), 1);
    // The duplicate check is made per list: a.fit is among the images, yet Shift+D still adds it
    // to the darks.
    QKeyEvent shiftD(QEvent::KeyPress, Qt::Key_D, Qt::ShiftModifier, "D");
    QApplication::sendEvent(&browser, &shiftD);
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 1);
    Drop(dialog, *dialog.List(kImageListTag), {a});
    EXPECT_EQ(dialog.ImageCount(), 2);
    // One earlier entry has the same caption, so the second a.fit is occurrence 1, counted from
    // zero.
    EXPECT_EQ(dialog.ImageOccurrence(1), 1);
}

TEST_F(PreprocDialogFixture, ClosingAListedWindowRemovesItsEntry) {
    // The titles are set before the dialog is built, so they are there when it fills its browser.
    images.Titles = {"[ #3 M42.fit ]", "[ #4 M51.fit ]"};
    TFormPreproc dialog;
    Show(dialog);
    QListWidget& browser = *dialog.LBFiles();
    Select(browser, "[ #3 M42.fit ]");
    dialog.AddSelectedFiles(kDarkListTag);
    // An open window is not accepted as a dark frame, although the same selection works for the
    // images just below.
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 0);
    dialog.AddSelectedFiles(kImageListTag);
    ASSERT_EQ(dialog.ImageCount(), 1);
    // The entry's file name is the title without its brackets and inner blanks.
    EXPECT_EQ(dialog.ImageFileName(0), "#3 M42.fit");
    // The dialog has put itself into the services, and that pointer is how a closing window is
    // reported to it.
    ASSERT_EQ(DocumentServices().Preprocessing, &dialog);
    // The title must match an entry: M51 was never added, so the list is left as it was.
    DocumentServices().Preprocessing->RemoveImageEntry("[ #4 M51.fit ]");
    EXPECT_EQ(dialog.ImageCount(), 1);
    DocumentServices().Preprocessing->RemoveImageEntry("[ #3 M42.fit ]");
    EXPECT_EQ(dialog.ImageCount(), 0);
}

// The click opens the settings question, and its answer decides whether automatic alignment stays
// chosen.
TEST_F(PreprocDialogFixture, CancelledAutoAlignmentFallsBackToNone) {
    TFormPreproc dialog;
    Show(dialog);
    alignment.Confirm = false;
    dialog.RBAutoAlign()->click();
    EXPECT_EQ(alignment.Shown, 1);
    EXPECT_TRUE(dialog.RBNoneAlign()->isChecked());
    // These three depend on an alignment being chosen, so the fall back to none must switch them
    // off too.
    for (const char* name : {"CBMinorPn", "CBCopyBorders", "CBFractional"}) EXPECT_FALSE(dialog.CheckBox(name)->isEnabled()) << name;

    alignment.Confirm = true;
    dialog.RBAutoAlign()->click();
    EXPECT_TRUE(dialog.RBAutoAlign()->isChecked());
    // After confirmation the button takes its text from MethodCaption of the alignment.
    EXPECT_EQ(dialog.RBAutoAlign()->text(), "Star pattern");
    EXPECT_TRUE(dialog.CheckBox("CBMinorPn")->isEnabled());
    // A press on the ticked item asks again.
    dialog.RBAutoAlign()->click();
    // One cancelled question, one confirmed and one from the repeated click make three.
    EXPECT_EQ(alignment.Shown, 3);
    EXPECT_FALSE(dialog.BtnFind()->isEnabled());
}

// Follows how one choice changes others. The steps build on each other, so their order matters.
TEST_F(PreprocDialogFixture, ResultAndResizeRules) {
    TFormPreproc dialog;
    Show(dialog);
    EXPECT_FALSE(dialog.CheckBox("CBNormalize")->isEnabled());
    dialog.ResultItem(kResultSigmaAverage)->click();
    // Choosing the sigma average ticks normalization by itself.
    EXPECT_TRUE(dialog.CheckBox("CBNormalize")->isChecked());
    EXPECT_FALSE(dialog.EdSigma()->isHidden());
    // Going on from one sigma result to the other must not tick it again, so the user's choice
    // survives.
    dialog.CheckBox("CBNormalize")->setChecked(false);
    dialog.ResultItem(kResultSigmaAdd)->click();
    EXPECT_FALSE(dialog.CheckBox("CBNormalize")->isChecked());

    // Drizzle becomes available through resizing, which is why CBImResize is clicked first.
    EXPECT_FALSE(dialog.CheckBox("CBImDrizzle")->isEnabled());
    dialog.CheckBox("CBImResize")->click();
    dialog.CheckBox("CBImDrizzle")->click();
    // Drizzle does not go with the sigma sum chosen above, so the result moves to the average.
    EXPECT_TRUE(dialog.ResultItem(kResultAverage)->isChecked());
    EXPECT_TRUE(dialog.NumEdit("EdX")->isReadOnly());
    // This is a copy of the state at this moment. The later click on CBFloat32 needs a new call of
    // Settings to be seen.
    const TPreprocessSettings settings = dialog.Settings();
    EXPECT_TRUE(settings.CBImResize);
    EXPECT_TRUE(settings.CBImDrizzle);
    EXPECT_FALSE(settings.CBNormalize);
    EXPECT_FALSE(settings.CBDfoAdu);
    // The output is integer unless asked for as floating point.
    EXPECT_FALSE(settings.CBFloat32);
    ASSERT_NE(dialog.CheckBox("CBFloat32"), nullptr);
    EXPECT_FALSE(dialog.CheckBox("CBFloat32")->isHidden());
    dialog.CheckBox("CBFloat32")->click();
    EXPECT_TRUE(dialog.Settings().CBFloat32);

    dialog.SetBatchPhotometry(true);
    EXPECT_FALSE(dialog.RGResult()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Preprocessing + Batch photometry");
}

// Separates two kinds of memory: some values come back in any new dialog, others when a recent set
// is restored. The inner block ends the first dialog before the second is built.
TEST_F(PreprocDialogFixture, TaggedValuesAndTheRecentSetComeBack) {
    std::string title;
    {
        TFormPreproc dialog;
        Show(dialog);
        dialog.CheckBox("CBLog")->setChecked(true);
        dialog.EdSigma()->SetValue(2.5);
        dialog.ResultItem(kResultMedian)->click();
        dialog.CheckBox("CBCutBorders")->setChecked(true);
        dialog.AddFiles(kImageListTag, {File("m42_001.fit"), File("m42_002.fit")});
        dialog.AddFiles(kDarkListTag, {File("d1.fit")});
        dialog.findChild<QRadioButton*>("RBAutoAlign")->setChecked(true);
        dialog.findChild<QLineEdit*>("EdSaveDir")->setText("/data/m42/stacks");
        dialog.findChild<QLineEdit*>("EdTempDir")->setText("/data/scratch/");
        dialog.ButOKClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        title = dialog.CBRecent()->currentText().toStdString();
        // Two images and one dark give [2+1]. The names differ in the last digit and the character
        // before it is also a digit, so the second part starts there: "02".
        EXPECT_EQ(title, "m42_001-02[2+1]");
    }
    TFormPreproc dialog;
    EXPECT_TRUE(dialog.CheckBox("CBLog")->isChecked());
    EXPECT_DOUBLE_EQ(dialog.EdSigma()->GetValue(), 2.5);
    EXPECT_TRUE(dialog.ResultItem(kResultMedian)->isChecked());
    // The log box, sigma and the result came back, but cutting borders belongs to the set and
    // waits for RestoreRecentSet.
    EXPECT_FALSE(dialog.CheckBox("CBCutBorders")->isChecked());
    ASSERT_EQ(dialog.CBRecent()->count(), 1);
    // The flat is not part of the stored set. It is added so that the restore can be seen to empty
    // the list.
    dialog.AddFiles(kFlatListTag, {File("f.fit")});
    // The recent set brings back the setup it ran with, not only its files.
    dialog.findChild<QRadioButton*>("RBNoneAlign")->setChecked(true);
    dialog.findChild<QLineEdit*>("EdSaveDir")->clear();
    dialog.findChild<QLineEdit*>("EdTempDir")->setText("/tmp/");
    dialog.ResultItem(kResultAverage)->click();
    dialog.RestoreRecentSet(title);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("RBAutoAlign")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EdSaveDir")->text(), "/data/m42/stacks");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("EdTempDir")->text(), "/data/scratch/");
    EXPECT_TRUE(dialog.ResultItem(kResultMedian)->isChecked());
    EXPECT_TRUE(dialog.CheckBox("CBCutBorders")->isChecked());
    EXPECT_EQ(dialog.ImageCount(), 2);
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.List(kFlatListTag)->topLevelItemCount(), 0);
    // The defaults also overwrite remembered values: sigma goes from 2.5 to 1.8 and the median
    // gives way to the average.
    dialog.SetDefaultOptions();
    EXPECT_FALSE(dialog.CheckBox("CBLog")->isChecked());
    EXPECT_DOUBLE_EQ(dialog.EdSigma()->GetValue(), 1.8);
    EXPECT_TRUE(dialog.ResultItem(kResultAverage)->isChecked());
}

TEST_F(PreprocDialogFixture, OkWithoutImagesOrMastersIsCancel) {
    TFormPreproc dialog;
    Show(dialog);
    dialog.AddFiles(kBiasListTag, {File("bias.fit")});
    dialog.ButOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.CBRecent()->currentText(), "NoName[0+1]");
}

// The same text format that PreprocRulesTest checks with a recorder is applied here to the real
// controls.
TEST_F(PreprocDialogFixture, ParameterTextFillsTheDialog) {
    const std::string a = File("a.fit");
    TFormPreproc dialog;
    // The two lists are filled beforehand to show which of them a text clears: the old dark goes,
    // the bias stays.
    dialog.AddFiles(kBiasListTag, {File("bias.fit")});
    dialog.AddFiles(kDarkListTag, {File("old.fit")});
    EXPECT_EQ(dialog.LoadPreprocessingSet("#PREPROCESSING\nImage=" + a + "\ncombinemethod=4\nalignmethod=2\n"
                                          "saveallimages=1\nsavedirectory=/out/\nextrafilters=1"),
              1);
    EXPECT_EQ(dialog.ImageCount(), 1);
    EXPECT_EQ(dialog.List(kDarkListTag)->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.List(kBiasListTag)->topLevelItemCount(), 1);
    EXPECT_TRUE(dialog.RBAutoAlign()->isChecked());
    // A method from a text is set without opening the settings question.
    EXPECT_EQ(alignment.Shown, 0);
    // alignmethod counts from 1 with 0 for none, so 2 reaches the alignment window as method 1.
    EXPECT_EQ(alignment.Methods, std::vector<int>{1});
    EXPECT_TRUE(dialog.ResultItem(kResultSigmaAverage)->isChecked());
    EXPECT_TRUE(dialog.CheckBox("CBSave")->isChecked());
    EXPECT_EQ(dialog.Settings().EdSaveDir, "/out/");
    EXPECT_TRUE(dialog.CheckBox("CBOpera")->isChecked());
    // There is no bias key, so the text fails, but the line before it has already taken effect and
    // alignment is now none.
    EXPECT_EQ(dialog.LoadPreprocessingSet("#PREPROCESSING\nalignmethod=0\nbias=" + a), 0);
    EXPECT_TRUE(dialog.RBNoneAlign()->isChecked());
}

// The first dialog never gets an OK, yet its operations are there in the second.
TEST_F(PreprocDialogFixture, OperationsAreAskedAndKept) {
    {
        TFormPreproc dialog;
        QListWidget& available = *dialog.LBOpera();
        ASSERT_EQ(available.count(), kPreprocOperationCodes);
        EXPECT_EQ(available.item(5)->text(), "Logarithmic scaling");
        Select(available, "Multiply");
        dialog.AddSelectedOperations();
        ask.Confirm = false;
        // Multiply is still selected, so without the cancel this call would add it a second time
        // and the count below would be 3.
        dialog.AddSelectedOperations();
        ask.Confirm = true;
        // The place is read when an operation is added: Multiply keeps After, the offset gets
        // Before.
        dialog.RBBefore()->setChecked(true);
        ask.Answer = 0.25;
        Select(available, "Add offset");
        dialog.AddSelectedOperations();
        ASSERT_EQ(dialog.OperaLV()->topLevelItemCount(), 2);
        std::vector<std::string> lines;
        dialog.DescribeOperations(lines);
        // With the box unticked the operations stay in the list but are not described.
        EXPECT_TRUE(lines.empty());
        dialog.CheckBox("CBOpera")->setChecked(true);
        dialog.DescribeOperations(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{"Filters:", " Multiply: 5 After", " Add offset: 0.25 Before"}));
    }
    TFormPreproc dialog;
    dialog.CheckBox("CBOpera")->setChecked(true);
    const TPreprocessSettings settings = dialog.Settings();
    ASSERT_EQ(settings.OperaLV.size(), 2u);
    EXPECT_EQ(settings.OperaLV[0].Value, 5);
    EXPECT_FALSE(settings.OperaLV[0].Before);
    // The code identifies the operation apart from its position: Multiply is first in the list and
    // has code 2.
    EXPECT_EQ(settings.OperaLV[0].Code, 2);
    EXPECT_EQ(settings.OperaLV[1].Value, 0.25);
    EXPECT_TRUE(settings.OperaLV[1].Before);
    EXPECT_EQ(settings.OperaLV[1].Code, 0);
    EXPECT_EQ(settings.OperationLines, (std::vector<std::string>{"Filters:", " Multiply: 5 After", " Add offset: 0.25 Before"}));
    dialog.ButResetClick();
    EXPECT_EQ(dialog.OperaLV()->topLevelItemCount(), 0);
}

// Both getters judge the edits when they are called, so one dialog can go through the cases in
// turn.
TEST_F(PreprocDialogFixture, TempFolderAndBorders) {
    TFormPreproc dialog;
    Show(dialog);
    EXPECT_EQ(dialog.EdTempDir()->text().toStdString(), DefaultTempFolder());
    dialog.EdTempDir()->setText(QString::fromStdString(home.root + "gone"));
    // A folder that does not exist is passed over for the default, while the edit keeps its text.
    EXPECT_EQ(dialog.GetTempFolder(), DefaultTempFolder());
    dialog.EdTempDir()->setText(QString::fromStdString(files));
    EXPECT_EQ(dialog.GetTempFolder(), files);
    int up = 0, down = 0, right = 0, left = 0;
    EXPECT_FALSE(dialog.GetCutBorders(up, down, right, left));
    dialog.CheckBox("CBCutBorders")->setChecked(true);
    // The tick alone is not enough: without a border width there is nothing to cut and the answer
    // stays false.
    EXPECT_FALSE(dialog.GetCutBorders(up, down, right, left));
    dialog.NumEdit("EdBL")->SetValue(7);
    EXPECT_TRUE(dialog.GetCutBorders(up, down, right, left));
    EXPECT_EQ(left, 7);
}
