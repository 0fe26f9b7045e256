// The program with the real camera plug-in in its folder: bound to the "CCD Camera" item,
// activated through the program's own callback, finalised once at the close.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "core/LibFolders.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"

#include <QAction>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

TEST(PluginCameraTest, TheProgramBindsThePluginToTheCameraItemAndActivatesIt) {
    TAppHome home;
    TQZMaster commands;
    const std::string folder = home.root + "program/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(VELMORIX_PICAMDESK, folder + "picamdesk.so");
    SetProgramFolderOverride(folder);
    auto main = std::make_unique<TMainForm>(TInstanceState::First);

    void* library = dlopen((folder + "picamdesk.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    dlclose(library);
    QAction* camera = main->Item("CCDCamera1");
    EXPECT_EQ(reinterpret_cast<void*>(camera->data().value<quintptr>()), library);
    EXPECT_EQ(camera->text().remove('&'), "CCD Camera");

    // The plug-in announces its version to the program.
    Options().Run.PluginVersion = 0;
    camera->trigger();
    EXPECT_EQ(Options().Run.PluginVersion, 600);
    EXPECT_EQ(main->PluginCommand(2, 180000000, 45000000, 0), 0);
    main->close();
    SetProgramFolderOverride("");
}

} // namespace
