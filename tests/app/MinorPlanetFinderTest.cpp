// The calibration dialog's "Find" through the atlas's Find dialog.
#include "app/commands/uMinorPlanetFinder.h"

#include "atlas/qt/fGoto.h"
#include "atlas/uMinorPlanets.h"
#include "core/LibAutosave.h"
#include "core/uVelmorix.h"
#include "dialogs/calibration/fPreproc.h"
#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Installs the finder on empty minor planet data and default folders, and undoes this afterwards.
// The base TWithApplication is built before the members, as Qt needs its application object before
// the widget owner.
struct MinorPlanetFinder : TWithApplication, ::testing::Test {
    MinorPlanetFinder() : savedStore(Autosaver()) {
        Options().ForgetFolders();
        MinorPlanets().Clear();
        InstallMinorPlanetFinder(owner);
    }
    ~MinorPlanetFinder() override {
        RemoveMinorPlanetFinder();
        // The Find dialog outlives a search, so it is deleted by hand while owner still exists.
        // Deleting null is harmless when no test opened it.
        delete FindDialog();
        MinorPlanets().Clear();
        Autosaver() = savedStore;
        Options().ForgetFolders();
    }

    TTempHome home;
    TAutosaver savedStore;
    QWidget owner;
};

} // namespace

TEST_F(MinorPlanetFinder, AFoundMinorPlanetGivesItsMotion) {
    ASSERT_TRUE(MinorPlanets().ReadMpcOrb(std::string(VELMORIX_TEST_DATA) + "/atlas/MPCORB.DAT"));
    TFormPreproc dialog;
    dialog.RBAutoAlign()->setChecked(true);
    dialog.CheckBox("CBMinorPn")->setChecked(true);
    ASSERT_TRUE(dialog.BtnFind()->isEnabled());
    // Queued before the click, because the click blocks until the Find dialog closes.
    QTimer::singleShot(0, [] {
        FindDialog()->CBFind()->setEditText("4");
        FindDialog()->Button("ButOK")->click();
    });
    dialog.BtnFind()->click();

    const TFormGoto* found = FindDialog();
    ASSERT_NE(found, nullptr);
    ASSERT_GE(found->FoundMinorPlanet(), 0);
    double rate = 0, angle = 0;
    ASSERT_TRUE(MinorPlanets().GetMotion(found->FoundMinorPlanet(), found->GetJulianDate(), rate, angle));
    EXPECT_GT(rate, 0);
    // The tolerances are half a unit of the last decimal: the rate may be rounded to four
    // decimals, the angle to two.
    EXPECT_NEAR(dialog.NumEdit("EdMm")->GetValue(), rate, 0.5e-4);
    EXPECT_NEAR(dialog.NumEdit("EdMa")->GetValue(), angle, 0.5e-2);

    // Cancelled: the edits stay.
    dialog.NumEdit("EdMm")->SetValue(1);
    QTimer::singleShot(0, [] { FindDialog()->reject(); });
    dialog.BtnFind()->click();
    EXPECT_EQ(dialog.NumEdit("EdMm")->GetValue(), 1);
}

TEST_F(MinorPlanetFinder, WithoutTheAtlasFindStaysDisabled) {
    // The same boxes are ticked as in the test above, where the button was enabled, so the missing
    // finder alone makes the difference.
    RemoveMinorPlanetFinder();
    TFormPreproc dialog;
    dialog.RBAutoAlign()->setChecked(true);
    dialog.CheckBox("CBMinorPn")->setChecked(true);
    EXPECT_FALSE(dialog.BtnFind()->isEnabled());
}
