// The program's shared dialogs are made the first time they are asked for, not at start: a fresh
// session makes no window it does not show, and a dialog made late shows the settings the start read
// and leaves them in the files at exit as they were.
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fPref.h"
#include "app/uProgramForms.h"
#include "app/uProgramSession.h"
#include "core/LibAutosave.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"
#include "dialogs/colour/fCMYSynth.h"
#include "dialogs/colour/fDemosaic.h"
#include "tests/app/AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// One setting a dialog reads at start: where it is kept and the control that shows it.
struct TKeptSetting {
    const char* dialog;
    std::function<QWidget*()> make;
    const char* control;
    std::string shown;
};

std::vector<TKeptSetting> KeptSettings() {
    TProgramForms& forms = ProgramForms();
    return {
        {"FormOptions", [&]() -> QWidget* { return forms.Options(); }, "EdSaveDir", "/data/night-7/"},
        {"FormDemosaic", [&]() -> QWidget* { return forms.Demosaic(); }, "EdHotPixels", "37"},
        {"FormDemosaic", [&]() -> QWidget* { return forms.Demosaic(); }, "ButOff3", "checked"},
        {"FormCMYSynth", [&]() -> QWidget* { return forms.CMYSynth(); }, "EdY", "2"},
        {"FormCMYSynth", [&]() -> QWidget* { return forms.CMYSynth(); }, "CbHp", "checked"},
    };
}

std::string Shown(const QWidget& control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control))
        return button->isChecked() ? "checked" : "clear";
    return "?";
}

// The saved form state and options the start reads.
void PlantSavedSettings() {
    TAutosaver& store = Autosaver();
    store.SetValue(TAutosaver::EncodeControlKey("FORMDEMOSAIC", "EDHOTPIXELS"), "37");
    store.SetValue(TAutosaver::EncodeControlKey("FORMCMYSYNTH", "EDY"), "2");
    store.SetValue(TAutosaver::EncodeControlKey("FORMCMYSYNTH", "CBHP"), "1");
    ASSERT_TRUE(store.SaveToFile(kProductFolderName, kFormStateFileName));
    Options().File.SaveDir = "/data/night-7/";
    Options().Demosaic.BayerCode = 2;
    ASSERT_TRUE(Options().SaveOptions());
    // What the program holds before it starts is not what it shows.
    store.SetValue(TAutosaver::EncodeControlKey("FORMDEMOSAIC", "EDHOTPIXELS"), "5");
    Options().File.SaveDir.clear();
    Options().Demosaic.BayerCode = 0;
}

void ExpectSettingsInTheFiles(const TAppHome& home) {
    TAutosaver saved;
    ASSERT_TRUE(saved.LoadFromFile(kProductFolderName, kFormStateFileName));
    const auto value = [&](const char* form, const char* control) {
        for (const auto& [name, stored] : saved.FormValues(form))
            if (name == control) return stored;
        return std::string("(none)");
    };
    EXPECT_EQ(value("FORMDEMOSAIC", "EDHOTPIXELS"), "37");
    EXPECT_EQ(value("FORMCMYSYNTH", "EDY"), "2");
    EXPECT_EQ(value("FORMCMYSYNTH", "CBHP"), "1");
    TQZOptions read;
    read.ReadGroups(LoadUtf8Strings(home.DataFolder() + std::string(kOptionsFileName)));
    EXPECT_EQ(read.File.SaveDir, "/data/night-7/");
    EXPECT_EQ(read.Demosaic.BayerCode, 2);
}

std::set<QWidget*> Windows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return {windows.begin(), windows.end()};
}

} // namespace

TEST(DialogsOnFirstUse, AFreshSessionMakesNoDialogAndEachDialogMadeLaterShowsTheSettingsOfTheStart) {
    TAppHome home;
    PlantSavedSettings();
    // First a run in which no dialog is asked for, then one in which each is.
    for (const bool askEach : {false, true}) {
        SCOPED_TRACE(askEach ? "each dialog asked for" : "no dialog asked for");
        const std::set<QWidget*> before = Windows();
        TInstanceLock lock;
        ASSERT_TRUE(lock.TryAcquire());
        {
            TProgramSession session({}, {}, TInstanceState::First, lock);
            session.Start();
            // Until the splash has let the window go and is gone itself.
            ASSERT_TRUE(WaitFor(
                [&] {
                    const QWidgetList windows = QApplication::topLevelWidgets();
                    return session.Main().isEnabled() && std::none_of(windows.begin(), windows.end(), [](QWidget* w) {
                               return w->objectName() == "FormSplash";
                           });
                },
                8000));
            // Hidden dialogs the start made: only the progress window, which every long operation
            // reports to from any thread.
            std::vector<std::string> hidden;
            for (QWidget* window : Windows())
                if (!before.contains(window) && qobject_cast<QDialog*>(window) && !window->isVisible())
                    hidden.push_back(window->objectName().toStdString());
            EXPECT_EQ(hidden, std::vector<std::string>{"FormWait"});
            const TProgramForms& forms = ProgramForms();
            EXPECT_FALSE(forms.Options.IfMade() || forms.Ask1f.IfMade() || forms.Ask2f.IfMade() ||
                         forms.Ask3f.IfMade() || forms.AskStr.IfMade() || forms.Select.IfMade() ||
                         forms.Print.IfMade() || forms.Printer.IfMade() || forms.ProgMacro.IfMade() ||
                         forms.CMYSynth.IfMade() || forms.Curves.IfMade() || forms.Demosaic.IfMade());
            if (askEach) {
                for (const TKeptSetting& setting : KeptSettings()) {
                    SCOPED_TRACE(std::string(setting.dialog) + " " + setting.control);
                    QWidget* dialog = setting.make();
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_EQ(dialog->objectName().toStdString(), setting.dialog);
                    EXPECT_EQ(dialog->parentWidget(), &session.Main());
                    const auto* control = dialog->findChild<QWidget*>(setting.control);
                    ASSERT_NE(control, nullptr);
                    EXPECT_EQ(Shown(*control), setting.shown);
                }
                // The same dialog for the run.
                EXPECT_EQ(ProgramForms().Demosaic(), ProgramForms().Demosaic());
            }
            session.Main().close();
        }
        ExpectSettingsInTheFiles(home);
    }
    Options().File.SaveDir.clear();
    Options().Demosaic.BayerCode = 0;
}
