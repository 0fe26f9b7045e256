// F1 in the main window starts the help viewer on the help file the build put beside the program.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "app/uQtHooks.h"
#include "app/uSingleInstance.h"
#include "core/LibFolders.h"
#include "core/LibUiHooks.h"
#include "tests/app/AppTestSupport.h"
#include "tests/views/controls/RecordingPrograms.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

TEST(HelpKey, F1InTheMainWindowOpensTheBuiltHelpFileAtItsContents) {
    TAppHome home;
    TQZMaster commands;
    const std::string programFolder = std::filesystem::path(VELMORIX_PICAMDESK).parent_path().string();
    const std::string helpFile = programFolder + "/QZ6_EN.chm";
    ASSERT_TRUE(std::filesystem::is_regular_file(helpFile));
    SetProgramFolderOverride(programFolder);
    InstallQtHooks();
    std::vector<std::string> messages;
    SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
        messages.push_back(text);
        return 1;
    });
    TRecordingPrograms viewers;
    viewers.Add("xchm");
    {
        TMainForm main(TInstanceState::First);
        main.setEnabled(true); // as the splash leaves it once the program has started
        main.show();
        main.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        // The contents: the viewer gets the file without a context number.
        EXPECT_EQ(viewers.Arguments(), "xchm " + QString::fromStdString(helpFile));
    }
    RemoveQtHooks();
    SetProgramFolderOverride("");
    EXPECT_EQ(messages, std::vector<std::string>{});
}
