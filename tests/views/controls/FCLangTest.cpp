/*
 * Writes small language files, loads them into the program-wide translation table and checks what
 * the texts of a form become. Each test needs the same order: a temporary home, a TLanguage that
 * fills the table, a form, then Translate. The form repeats a few texts across many kinds of
 * control, so a handful of table lines shows which properties are translated and which are left
 * alone. The last test follows the opposite path, from texts without an entry to the log of
 * missing strings.
 */
#include "views/controls/FCLang.h"

#include "core/LibLang.h"
#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Keeps a language loaded for one scope and clears the table at its end, so the next test starts
// untranslated. A failed load is reported with EXPECT_TRUE because the ASSERT macros return from
// the function, which a constructor does not allow.
struct TLanguage {
    TLanguage(const TTempHome& t, const TStringLines& lines) {
        const std::string path = t.program + "Language/" + LanguageFileName("DE");
        TTempHome::WriteLines(path, lines);
        EXPECT_TRUE(TFCLang::LoadLanguage(QString::fromStdString(path)));
    }
    ~TLanguage() { ClearLanguage(); }
};

// A small main window with a menu, a popup menu and a few controls.
struct TSmallForm : TWithApplication {
    // The application comes from the base class, which is constructed before the members; as a
    // member declared after the form it would come too late.
    QMainWindow form;
    QMenu* file;
    QAction* open;
    QMenu* popup;
    QLabel* ratioLabel;
    QPushButton* ratioButton;
    QPushButton* openButton;
    QCheckBox* check;
    QComboBox* combo;
    QLineEdit* edit;
    QSpinBox* spin;
    TFCLang* lang;

    TSmallForm() {
        form.setWindowTitle("Options");
        file = form.menuBar()->addMenu("&File");
        open = file->addAction("&Open");
        open->setStatusTip("Open a file");
        file->addSeparator();
        file->addMenu("Recent")->addAction("Close");
        popup = new QMenu(&form);
        popup->addAction("Close");
        auto* central = new QWidget(&form);
        auto* layout = new QVBoxLayout(central);
        ratioLabel = new QLabel("1:1", central);
        ratioButton = new QPushButton("1:1", central);
        openButton = new QPushButton("Open", central);
        openButton->setToolTip("Open a file");
        check = new QCheckBox("Close", central);
        combo = new QComboBox(central);
        combo->addItems({"Open", "Close", "x"});
        edit = new QLineEdit("Close", central);
        spin = new QSpinBox(central);
        spin->setRange(0, 1000);
        // The suffix is a text the table knows, so finding it unchanged later shows that it was
        // passed over, not that an entry was lacking.
        spin->setSuffix("Close");
        // The element type is spelled out because the pointers have different classes and a plain
        // braced list could not deduce one.
        for (QWidget* w : std::initializer_list<QWidget*>{ratioLabel, ratioButton, openButton, check, combo, edit, spin})
            layout->addWidget(w);
        form.setCentralWidget(central);
        // A child that is no control, there to be reported through OnUnknownComponent. The form
        // owns it, as it does the translator below.
        new QTimer(&form);
        lang = new TFCLang(&form);
    }
};

} // namespace

TEST(FCLang, ALanguageFileTranslatesASmallForm) {
    TTempHome t;
    // Literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: the f of "ffnen" or the e of "en" would become part of it. Before "&" no split is
    // needed. "&Open" and "Open" have lines of their own, as the mark is part of the key.
    TLanguage language(t, {"Options=Einstellungen", "&File=&Datei", "&Open=\xC3\x96&ffnen", "Open=\xC3\x96" "ffnen",
                           "Open a file=Eine Datei \xC3\xB6" "ffnen", "Recent=Zuletzt", "Close=Schlie\xC3\x9F" "en",
                           "1:1=Eins zu eins"});
    TSmallForm f;
    std::vector<QObject*> unknown;
    f.lang->OnUnknownComponent = [&unknown](QObject* sender) { unknown.push_back(sender); };
    f.lang->Translate();

    EXPECT_EQ(f.form.windowTitle(), "Einstellungen");
    EXPECT_EQ(f.file->title(), "&Datei");
    EXPECT_EQ(f.open->text(), "\xC3\x96&ffnen");
    EXPECT_EQ(f.open->statusTip(), "Eine Datei \xC3\xB6" "ffnen");
    // The submenu was added last, after "Open" and the separator, so back() finds it.
    EXPECT_EQ(f.file->actions().back()->menu()->title(), "Zuletzt");
    EXPECT_EQ(f.file->actions().back()->menu()->actions()[0]->text(), "Schlie\xC3\x9F" "en");
    EXPECT_EQ(f.popup->actions()[0]->text(), "Schlie\xC3\x9F" "en");
    EXPECT_EQ(f.ratioLabel->text(), "Eins zu eins"); // a label is always looked up
    EXPECT_EQ(f.ratioButton->text(), "1:1");         // a button's "1:1" is left alone
    EXPECT_EQ(f.openButton->text(), "\xC3\x96" "ffnen");
    EXPECT_EQ(f.openButton->toolTip(), "Eine Datei \xC3\xB6" "ffnen");
    EXPECT_EQ(f.check->text(), "Schlie\xC3\x9F" "en");
    EXPECT_EQ(f.combo->itemText(0), "\xC3\x96" "ffnen");
    EXPECT_EQ(f.combo->itemText(1), "Schlie\xC3\x9F" "en");
    EXPECT_EQ(f.combo->itemText(2), "x");
    EXPECT_EQ(f.edit->text(), "Schlie\xC3\x9F" "en");
    EXPECT_EQ(f.spin->suffix(), "Close"); // the spin box's own edit is not a control of the form
    // Other objects may be reported too; the timer only has to be among them.
    EXPECT_TRUE(std::any_of(unknown.begin(), unknown.end(), [](QObject* o) { return qobject_cast<QTimer*>(o); }));
}

TEST(FCLang, AOneLineTableTranslatesTextsButNoForm) {
    TTempHome t;
    TLanguage language(t, {"Options=Einstellungen"});
    // The entry is in the table and a direct lookup finds it, yet Translate leaves the title with
    // the same text alone.
    EXPECT_EQ(TranslateQString("Options"), "Einstellungen");
    TSmallForm f;
    f.lang->Translate();
    EXPECT_EQ(f.form.windowTitle(), "Options");
}

TEST(FCLang, UntranslatedFormTextsAreLoggedOnce) {
    TTempHome t;
    // Two lines, since a table of one leaves forms untouched and their texts would not be logged.
    TLanguage language(t, {"Options=Einstellungen", "Open=Auf"});
    StartMissingLog();
    TSmallForm f;
    f.lang->Translate();
    // "Close" stands in several controls of each form, and a second form repeats them all, but the
    // log keeps one line.
    TSmallForm again;
    again.lang->Translate();
    SaveMissingStrings();
    const TStringLines missing = LoadUtf8Strings(t.DataFolder() + "missing.txt");
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "Close"), 1);
    // Whole lines are compared, so a logged "&Open" would not count here.
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "Open"), 0);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), ""), 0);
}
