// The Set-time and Find dialogs: their date edits, the typed object, the on-screen keyboard and
// the remembered finds.
#include "atlas/qt/fGoto.h"
#include "atlas/qt/fSetTime.h"
#include "atlas/qt/uDateEdits.h"

#include "atlas/uMinorPlanets.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "views/DocumentServices.h"
#include "core/uVelmorix.h"
#include "tests/atlas/AtlasTestSupport.h"
#include "tests/views/controls/TestApplication.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace {
// Types, clicks and steps through the Find and Set-time dialogs and checks what they resolve,
// return and remember. Most tests use the fixture's own dialog, which looks names up in the test
// data folder. The modal tests queue a timer first, because the Show functions return only when
// the dialog has closed. Options and program folder are shared by the whole process, so the
// destructor puts them back.
class FormGoto : public TWithApplication, public ::testing::Test {
protected:
    FormGoto() {
        saved = Options().Atlas;
        SetProgramFolderOverride(VELMORIX_DATA);
    }
    ~FormGoto() override {
        Options().Atlas = saved;
        SetProgramFolderOverride("");
    }
    QString Label(const char* name) const { return dialog.Label(name)->text(); }
    // Sends single key presses, so the dialog handles each change of the text as it does for a
    // user.
    void Type(const QString& text) {
        dialog.CBFind()->lineEdit()->clear();
        QTest::keyClicks(dialog.CBFind()->lineEdit(), text);
    }

    TAtlasOptions saved;
    // Built before the constructor's body runs. A test of options that are read at construction
    // needs a dialog of its own.
    TFormGoto dialog;
};
} // namespace

TEST_F(FormGoto, TypedNamesResolve) {
    dialog.show();
    Type("m31");
    EXPECT_EQ(dialog.CBFind()->currentText(), "M31");
    EXPECT_EQ(Label("LabKind"), "Messier");
    EXPECT_TRUE(dialog.Button("ButOK")->isEnabled());
    // In degrees: 10.68 / 15 is 0.712 hours, the "00 42" expected in the label below.
    EXPECT_NEAR(dialog.FoundRA(), 10.68, 0.05);
    EXPECT_EQ(Label("LabRa1").left(5), "00 42");
    Type("vega");
    EXPECT_EQ(Label("LabKind"), "Star");
    Type("18 53.7  +33 06");
    EXPECT_EQ(Label("LabKind"), "Coordinates");
    EXPECT_EQ(Label("LabDe1"), "+33 06 00.00");
    Type("nothing like it");
    EXPECT_FALSE(dialog.Button("ButOK")->isEnabled());
    EXPECT_EQ(Label("LabRa2"), "-");
    // Resolved again first, so that the delete button has a text to clear and an enabled OK button
    // to switch off.
    Type("M 31");
    dialog.Button("ButDelete")->click();
    EXPECT_EQ(dialog.CBFind()->currentText(), "");
    EXPECT_FALSE(dialog.Button("ButOK")->isEnabled());
}

TEST_F(FormGoto, MoonAtTheDialogsDate) {
    const auto rows = ReadReference("moon_pyephem.values", false);
    dialog.show();
    const double degree = kDegree;
    for (const int row : {3, 40}) {
        // The date must be in place before the name is typed, because the Moon's position is
        // computed for it.
        dialog.Edits().SetJulianDate(rows[row].Values[0]);
        Type("MOON");
        ASSERT_EQ(Label("LabKind"), "Luna");
        const double ra = rows[row].Values[1] * degree, dec = rows[row].Values[2] * degree;
        // Cosine of the angle between found and reference position, by the spherical law of
        // cosines.
        const double c = std::sin(dialog.FoundDec() * degree) * std::sin(dec) +
                         std::cos(dialog.FoundDec() * degree) * std::cos(dec) * std::cos(dialog.FoundRA() * degree - ra);
        // Rounding can lift c just above 1, where acos gives no number, hence the min. The limit
        // is 10 arc seconds.
        EXPECT_LT(std::acos(std::min(c, 1.0)) / degree * 3600, 10);
    }
}

TEST_F(FormGoto, KeyboardTypesIntoTheText) {
    dialog.show();
    dialog.activateWindow();
    // Without an active window no widget has the keyboard focus, and the keys would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.CBFind()->lineEdit()->clear();
    // The focus is moved away on purpose: the keys must still reach the text and not the day.
    dialog.Edits().Edit(TDateField::Day)->setFocus();
    for (const char* key : {"KeyM", "Key3", "Key1"}) {
        dialog.findChild<QPushButton*>(key)->click();
        // Lets a queued key arrive before the next button is pressed.
        QCoreApplication::processEvents();
    }
    // Here a space follows the letter, while "m31" typed on the real keyboard stays "M31".
    EXPECT_EQ(dialog.CBFind()->currentText(), "M 31");
    EXPECT_EQ(Label("LabKind"), "Messier");
    dialog.findChild<QPushButton*>("KeyBack")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CBFind()->currentText(), "M 3");
    EXPECT_FALSE(SendKeyName("NOSUCHKEY"));
    EXPECT_TRUE(SendKeyName("CTRL+A"));
}

TEST_F(FormGoto, OkRemembersFourDistinctFinds) {
    Options().Atlas.LastFind1 = "M 51";
    Options().Atlas.LastFind2 = "N 4565";
    Options().Atlas.LastFind3 = "Vega";
    Options().Atlas.LastFind4 = "M 31";
    // Made after the options are set, since the list is filled from them.
    TFormGoto fresh;
    fresh.show();
    fresh.CBFind()->setCurrentIndex(2);
    ASSERT_TRUE(fresh.Button("ButOK")->isEnabled());
    fresh.Button("ButOK")->click();
    EXPECT_EQ(fresh.result(), QDialog::Accepted);
    const TAtlasOptions& atlas = Options().Atlas;
    // The chosen entry moves to the front and leaves its old place: M 51, N 4565, Vega, M 31
    // becomes Vega, M 51, N 4565, M 31.
    EXPECT_EQ(atlas.LastFind1, "Vega");
    EXPECT_EQ(atlas.LastFind2, "M 51");
    EXPECT_EQ(atlas.LastFind3, "N 4565");
    EXPECT_EQ(atlas.LastFind4, "M 31");
    EXPECT_EQ(fresh.CBFind()->count(), 4);
    EXPECT_EQ(fresh.CBFind()->itemText(0), "Vega");
}

TEST_F(FormGoto, ShowFindDialogSetsTheDate) {
    const double jd = CalendarToJulianDate(2021, 6, 5.75);
    // Fires inside the dialog's own event loop, the only chance to act while ShowFindDialog
    // blocks.
    QTimer::singleShot(0, [] {
        TFormGoto* shown = FindDialog();
        shown->CBFind()->setEditText("M 13");
        shown->Button("ButOK")->click();
    });
    EXPECT_EQ(ShowFindDialog(nullptr, 0, jd), 1);
    EXPECT_NEAR(FindDialog()->GetJulianDate(), jd, 1e-6);
    EXPECT_NEAR(FindDialog()->FoundDec(), 36.46, 0.05);
    EXPECT_FALSE(FindDialog()->LoadedFiles());
    // The dialog outlives its closing, which lets the checks above read it, so the test deletes
    // it.
    delete FindDialog();
}

TEST_F(FormGoto, SetTimeInLocalTimeAndCancel) {
    const double jd = CalendarToJulianDate(2024, 3, 10);
    QTimer::singleShot(0, [] {
        TDateTimeEdits& edits = SetTimeDialog()->Edits();
        // Index 1 is local time. With the offset of 2 / 24 day, midnight UT shows as hour 2, while
        // the result stays in UT.
        edits.CbUT()->setCurrentIndex(1);
        edits.SetJulianDate(CalendarToJulianDate(2024, 3, 10));
        EXPECT_EQ(edits.Edit(TDateField::Hour)->value(), 2);
        SetTimeDialog()->accept();
    });
    EXPECT_NEAR(ShowSetTimeDialog(nullptr, 2.0 / 24, jd), jd, 1e-9);
    QTimer::singleShot(0, [] { SetTimeDialog()->reject(); });
    // 0 is the answer for cancel, not a date.
    EXPECT_EQ(ShowSetTimeDialog(nullptr, 2.0 / 24, jd), 0);
    delete SetTimeDialog();
}

TEST_F(FormGoto, SpinsRollTheDate) {
    TDateTimeEdits& edits = dialog.Edits();
    edits.SetFields({2000, 1, 15, 23, 59, 59});
    edits.Edit(TDateField::Month)->stepBy(-1);
    EXPECT_EQ(edits.Edit(TDateField::Year)->value(), 1999);
    EXPECT_EQ(edits.Edit(TDateField::Month)->value(), 12);
    edits.SetFields({1999, 12, 31, 23, 59, 59});
    edits.Edit(TDateField::Second)->stepBy(1);
    const TDateFields f = edits.Fields();
    // Packs the date into one number: 2000 * 10000 + 1 * 100 + 1. One second has carried through
    // every field up to the year.
    EXPECT_EQ(f.Year * 10000 + f.Month * 100 + f.Day, 20000101);
    EXPECT_EQ(f.Hour + f.Minute + f.Second, 0);
    EXPECT_EQ(edits.Calendar()->selectedDate(), QDate(2000, 1, 1));
}

namespace {
// Answers the open dialog with the file and keeps the folder it was started in.
class TChosenFile : public TFileDialogs {
public:
    // Installs itself as the file dialogs and keeps the former ones, which the destructor puts
    // back.
    explicit TChosenFile(std::string path) : path_(std::move(path)), previous_(std::exchange(DocumentServices().Files, this)) {}
    ~TChosenFile() override { DocumentServices().Files = previous_; }
    // A copy would put the former dialogs back a second time, possibly too early.
    TChosenFile(const TChosenFile&) = delete;
    TChosenFile& operator=(const TChosenFile&) = delete;

    bool ExecuteOpen(const std::string&, const std::string&, const std::string& folder, std::string& fileName) override {
        StartFolder = folder;
        fileName = path_;
        return true;
    }
    bool ExecuteSave(const std::string&, const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    std::string StartFolder;

private:
    std::string path_;
    TFileDialogs* previous_;
};
} // namespace

TEST_F(FormGoto, OpenMpcorbReadsTheChosenFile) {
    MinorPlanets().Clear();
    const TTempFolder folder;
    // The name differs from the usual one, so the test fails if the folder alone is used.
    const std::string chosen = folder.Path() + "MPCORB-extract.DAT";
    std::filesystem::copy_file(AtlasData("MPCORB.DAT"), chosen);
    std::filesystem::copy_file(AtlasData("CometEls.txt"), folder.Path() + "CometEls.txt");
    Options().Atlas.MPCOrbDir = "/nowhere/";
    dialog.show();
    ASSERT_TRUE(dialog.Button("ButMPC")->isVisible());
    {
        TChosenFile answer(chosen);
        dialog.Button("ButMPC")->click();
        EXPECT_EQ(answer.StartFolder, "/nowhere/");
    }
    EXPECT_GT(MinorPlanets().Count(), 0);
    // Comets are added behind the minor planets, so the last entry is one if their file was read
    // too.
    EXPECT_TRUE(MinorPlanets().IsComet(MinorPlanets().Count() - 1)) << "the comets beside the chosen file";
    EXPECT_EQ(Options().Atlas.MPCOrbDir, folder.Path());
    EXPECT_FALSE(dialog.Button("ButMPC")->isEnabled());

    // A file without elements says so and leaves the table empty.
    MinorPlanets().Clear();
    // Showing the dialog again lets the button follow the emptied table; a disabled button ignores
    // click().
    dialog.hide();
    dialog.show();
    std::string said;
    // Replaces the message box, which would otherwise wait for a user. The handler writes to the
    // local `said`, so the previous one is restored before the test ends.
    const TMessageBoxHandler previous = SetMessageBoxHandler([&said](const std::string&, const std::string& text, int) {
        said = text;
        return IDOK;
    });
    const TTempFolder other;
    {
        TChosenFile answer(WriteTestFile(other, "notes.txt", "nothing here\n"));
        dialog.Button("ButMPC")->click();
    }
    SetMessageBoxHandler(previous);
    EXPECT_NE(said.find("notes.txt"), std::string::npos);
    EXPECT_EQ(MinorPlanets().Count(), 0);
    EXPECT_TRUE(dialog.Button("ButMPC")->isEnabled());
}
