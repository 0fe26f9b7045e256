// The edit modes show and close the mask and annotation palettes the main window made at start.
#include "app/fMain.h"
#include "app/uQZMaster.h"
#include "core/uVelmorix.h"
#include "dialogs/fAnnotate.h"
#include "dialogs/fMask.h"
#include "dialogs/uEditPalettes.h"
#include "tests/app/AppTestSupport.h"

#include <QAction>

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
