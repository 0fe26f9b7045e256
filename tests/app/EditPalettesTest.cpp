// The edit modes show and close the mask and annotation palettes the main window made at start.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "core/uVelmorix.h"
#include "dialogs/editmodes/fAnnotate.h"
#include "dialogs/editmodes/fMask.h"
#include "dialogs/editmodes/uEditPalettes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WindowedDocuments.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {
struct EditPalettesTest : ::testing::Test {
    TAppHome home;
    TQZMaster commands;
};
} // namespace

TEST_F(EditPalettesTest, EachModeShowsItsPaletteAndClosingThePaletteLeavesTheMode) {
    Options().Run.EditMode = 0;
    TMainForm main(TInstanceState::First);
    ASSERT_NE(MaskPalette(), nullptr);
    ASSERT_NE(AnnotationPalette(), nullptr);
    EXPECT_EQ(DocumentServices().AnnotationEditor, AnnotationPalette());
    SetMouseMode(3);
    EXPECT_TRUE(MaskPalette()->isVisible());
    EXPECT_TRUE(main.Item("MaskCreate1")->isChecked());
    SetMouseMode(2);
    EXPECT_FALSE(MaskPalette()->isVisible());
    EXPECT_TRUE(AnnotationPalette()->isVisible());
    EXPECT_TRUE(main.Item("Annotate1")->isChecked());
    AnnotationPalette()->close();
    EXPECT_EQ(Options().Run.EditMode, 0);
    EXPECT_FALSE(main.Item("Annotate1")->isChecked());
    SetMouseMode(3);
    SetMouseMode(3);
    EXPECT_FALSE(MaskPalette()->isVisible());
    EXPECT_EQ(Options().Run.EditMode, 0);
}

namespace {
struct EditModeStatusTest : TWindowedMainFixture, ::testing::Test {};
} // namespace

// Mask > Create on an image shows the palette at once, and the status line names the mode while
// it lasts, clear of the other two labels.
TEST_F(EditModeStatusTest, MaskCreateShowsThePaletteAndTheStatusLineTheMode) {
    Options().Run.EditMode = 0;
    NewRamp(16, 12);
    main.Item("MaskCreate1")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Options().Run.EditMode, 3);
    EXPECT_TRUE(MaskPalette()->isVisible());
    EXPECT_EQ(main.LabMode()->text(), "Mask mode");
    EXPECT_TRUE(main.LabMode()->isVisibleTo(&main));
    const QRect mode = main.LabMode()->geometry();
    for (const QLabel* label : {main.LabInfo1(), main.LabInfo2()})
        if (label->isVisibleTo(&main)) { EXPECT_FALSE(label->geometry().intersects(mode)) << label->objectName().toStdString(); }
    main.Item("MaskCreate1")->trigger();
    EXPECT_FALSE(MaskPalette()->isVisible());
    EXPECT_FALSE(main.LabMode()->isVisibleTo(&main));
    main.Item("Annotate1")->trigger();
    EXPECT_EQ(main.LabMode()->text(), "Annotation mode");
    SetMouseMode(0);
}

// A palette that is no longer on screen while its mode is on comes back with the mode; without
// an image the mode ends and takes the palette away.
TEST_F(EditModeStatusTest, ThePaletteFollowsTheModeWhateverItsWindowState) {
    Options().Run.EditMode = 0;
    MaskPalette()->show();
    MaskPalette()->showMinimized();
    SetMouseMode(3);
    EXPECT_TRUE(MaskPalette()->isVisible());
    EXPECT_FALSE(MaskPalette()->isMinimized());
    main.UpdateAnyimageMenus();
    EXPECT_EQ(Options().Run.EditMode, 0);
    EXPECT_FALSE(MaskPalette()->isVisible());
    EXPECT_TRUE(main.LabMode()->text().isEmpty());
    EXPECT_FALSE(main.Item("MaskCreate1")->isChecked());
}
