// The camera window's driver binding over real driver libraries of both families.
#include "app/camera/uCameraInterface.h"
#include "tests/app/CameraDrivers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CameraInterfaceTest, BindsTheOlderFamilyFirstAndUnloadsWhatDoesNotBind) {
    struct TCase {
        const char* driver;
        bool binds, newFamily;
    };
    for (const TCase c : {TCase{"d_older", true, false}, TCase{"d_newer", true, true}, TCase{"d_both", true, false},
                          TCase{"d_neither", false, false}}) {
        void* library = OpenWindowDriver(c.driver);
        ASSERT_NE(library, nullptr) << c.driver;
        TCameraInterface camera;
        EXPECT_EQ(camera.BindLibrary(library), c.binds) << c.driver;
        EXPECT_EQ(camera.IsNewFamily(), c.newFamily) << c.driver;
        EXPECT_EQ(WindowDriverLoaded(c.driver), c.binds) << c.driver;
        if (!c.binds) {
            EXPECT_EQ(camera.Library(), nullptr);
            // Nothing is left pointing into the freed library.
            EXPECT_EQ(camera.Entries().Initialize, nullptr);
            EXPECT_EQ(camera.Entries().GetTitle, nullptr);
            continue;
        }
        // The option entry is never bound, though both families export it.
        EXPECT_EQ(camera.Entries().SetOption, nullptr) << c.driver;
        EXPECT_EQ(camera.GetName(), c.newFamily ? "Newer family" : "Older family");
        camera.Disconnect();
        EXPECT_FALSE(WindowDriverLoaded(c.driver)) << c.driver;
        EXPECT_EQ(camera.Entries().GetTitle, nullptr) << c.driver;
        EXPECT_EQ(camera.Family(), 0);
    }
}

TEST(CameraInterfaceTest, ConnectSendsTheRoleOnlyToADriverWithCameraMode) {
    struct TCase {
        const char* driver;
        uint8_t role;
        const char* log;
    };
    for (const TCase c : {TCase{"d_older", 1, "ccd_secondary:1 ccd_initialize ccd_guiversion:600 "},
                          TCase{"d_older", 0, "ccd_secondary:0 ccd_initialize ccd_guiversion:600 "},
                          TCase{"d_newer", 1, "d_Initialize d_GuiVersion:600 "}}) {
        void* library = OpenWindowDriver(c.driver);
        TCameraInterface camera;
        ASSERT_TRUE(camera.BindLibrary(library));
        ResetDriver(library, 1, 0);
        EXPECT_TRUE(camera.Connect(0, 600, c.role));
        EXPECT_EQ(camera.Role(), c.role);
        EXPECT_EQ(DriverLog(library), c.log) << c.driver;
        camera.Disconnect();
    }
}

TEST(CameraInterfaceTest, SubframesGoToTheWindowOfTheirChip) {
    struct TCase {
        const char* driver;
        bool guide;
        const char* log;
    };
    for (const TCase c : {TCase{"d_newer", true, "d_Subframe:1,2,3,4,1 "}, TCase{"d_newer", false, "d_Subframe:1,2,3,4,1 "},
                          TCase{"d_older", true, "ccd_guidewindowmode:1,2,3,4,1 "},
                          TCase{"d_older", false, "ccd_windowmode:1,2,3,4,1 "}}) {
        void* library = OpenWindowDriver(c.driver);
        TCameraInterface camera;
        ASSERT_TRUE(camera.BindLibrary(library));
        ResetDriver(library, 1, 0);
        camera.SetSubframe(1, 2, 3, 4, 1, c.guide);
        EXPECT_EQ(DriverLog(library), c.log) << c.driver << c.guide;
        camera.Disconnect();
    }
}

TEST(CameraInterfaceTest, ExposureAndDownloadCallsReachTheDriver) {
    void* library = OpenWindowDriver("d_newer");
    TCameraInterface camera;
    ASSERT_TRUE(camera.BindLibrary(library));
    ResetDriver(library, 1, 1);
    camera.ShowSetup(0x181);
    EXPECT_TRUE(camera.StartExposure(false, 1.25f));
    EXPECT_TRUE(camera.IsExposing());
    camera.EndExposure();  // the newer family has no end-exposure entry
    camera.StartDownload();
    std::vector<uint16_t> frame(static_cast<size_t>(camera.GetWidth(1)) * camera.GetHeight(1));
    ASSERT_TRUE(camera.ReadImage(camera.GetWidth(1), camera.GetHeight(1), frame.data()));
    camera.EndDownload(frame.data());
    EXPECT_EQ(frame.front(), 1);
    EXPECT_EQ(frame.back(), 12);
    EXPECT_FLOAT_EQ(camera.Temperature(), -7.25f);
    EXPECT_EQ(camera.InfoText(), "newer");
    EXPECT_EQ(DriverLog(library), "d_SetupCCD:1 d_StartExposure:1250,0 d_IsExposing d_StartDownload d_ReadImage "
                                  "d_EndDownload d_GetTemperature d_GetInfo ");
    camera.Disconnect();
}

TEST(CameraInterfaceTest, DisconnectingASimulatorClearsFinaliseAndInitialise) {
    TCameraInterface camera;
    for (const bool guider : {false, true}) {
        ASSERT_TRUE(guider ? camera.BindGuiderSimulator() : camera.BindCameraSimulator());
        EXPECT_EQ(camera.Library(), nullptr);
        EXPECT_TRUE(camera.Connect(0, 600, guider ? 1 : 0));
        camera.Disconnect();
        EXPECT_EQ(camera.Entries().Finalize, nullptr);
        EXPECT_EQ(camera.Entries().Initialize, nullptr);
        EXPECT_FALSE(camera.IsBound());
        EXPECT_NE(camera.Entries().GetTitle, nullptr);
    }
}

TEST(CameraInterfaceTest, AnUnboundInterfaceAnswersNothing) {
    TCameraInterface camera;
    EXPECT_FALSE(camera.IsBound());
    EXPECT_FALSE(camera.IsConnected());
    EXPECT_FALSE(camera.Connect(0, 600, 0));
    EXPECT_FALSE(camera.StartExposure(true, 1));
    EXPECT_FALSE(camera.ReadImage(4, 3, nullptr));
    EXPECT_EQ(camera.GetName(), "");
    camera.Disconnect();
}

}  // namespace
