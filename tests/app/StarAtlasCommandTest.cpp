// The Tools menu's "Star Atlas": one window, opened at the last centre, moved to a given position.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "atlas/qt/fChart.h"
#include "core/LibFolders.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {
struct StarAtlasCommand : ::testing::Test {
    StarAtlasCommand() {
        SetProgramFolderOverride(VELMORIX_DATA);
        saved = Options().Atlas;
        Options().Atlas.LastRA = 83.8;
        Options().Atlas.LastDe = -5.4;
        Options().Atlas.LastFOV = 4;
        main.show();
    }
    ~StarAtlasCommand() override {
        Options().Atlas = saved;
        SetProgramFolderOverride("");
    }

    TAppHome home;
    TAtlasOptions saved;
    TQZMaster commands;
    TMainForm main{TInstanceState::First};
};
} // namespace

TEST_F(StarAtlasCommand, OpensOneWindowAtTheLastCentre) {
    ASSERT_EQ(StarAtlasWindow(), nullptr);
    ASSERT_TRUE(main.Item("Starchartshow1")->isEnabled());
    main.Item("Starchartshow1")->trigger();
    TFormChart* window = StarAtlasWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_DOUBLE_EQ(window->View().Chart.CenterRA, 83.8);
    EXPECT_DOUBLE_EQ(window->View().Chart.CenterDec, -5.4);
    EXPECT_DOUBLE_EQ(window->View().Chart.Field, 4);
    // The built-in files of the program folder are on the chart.
    EXPECT_GT(window->View().HitCount(), 10);
    main.Item("Starchartshow1")->trigger();
    EXPECT_EQ(StarAtlasWindow(), window);
    // A given position moves the shown window and keeps its field.
    ShowStarAtlas(10.68, 41.27, nullptr, &main);
    EXPECT_EQ(StarAtlasWindow(), window);
    EXPECT_DOUBLE_EQ(window->View().Chart.CenterRA, 10.68);
    EXPECT_DOUBLE_EQ(window->View().Chart.Field, 4);
    EXPECT_DOUBLE_EQ(Options().Atlas.LastRA, 10.68);
}
