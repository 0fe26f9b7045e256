// One script run from the panel's script page over every simulator: the camera exposes and each
// frame is marked and saved, a solved image is opened and its sky position read, and the mount,
// the focuser and the wheel are moved there. The image host writes the saves as FITS files and
// answers sky positions from the opened file's own solution, as the program does.
#include "tests/plugin/picamdesk/ScriptTestBed.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/focus/uFormFocus.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/picamdesk/telescope/uFormTelSim.h"
#include "plugin/picamdesk/wheel/uFilterWheel.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"
#include "plugin/picamdesk/focus/uFocuser.h"
#include "plugin/picamdesk/scripts/uPanelScripts.h"
#include "plugin/picamdesk/telescope/uSimulatorTE.h"
#include "plugin/picamdesk/telescope/uTeleProtocols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kWholeRunFits = std::string(VELMORIX_TEST_DATA) + "/fits/";

// The panel tests' image host with files: an opened FITS file keeps its solution for the sky
// requests, and a save writes the image's first plane as a FITS file.
struct TFileImageHost {
    static inline std::map<intptr_t, std::unique_ptr<TQImage>> opened;

    static intptr_t Open(const char* path) {
        auto image = std::make_unique<TQImage>();
        LoadFitsFile(*image, path);
        if ((image->StatusFlags & sfHeaderKeys) == 0 || (image->StatusFlags & sfFailed) != 0) return 0;
        const int width = image->GetWidth(), height = image->GetHeight();
        const intptr_t made = TFakeImageHost::Add(width, height, false);
        std::vector<float>& plane = TFakeImageHost::images[made].planes[0];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) plane[static_cast<size_t>(y * width + x)] = *image->Plane1().PixelAddr(x, y);
        opened[made] = std::move(image);
        return made;
    }
    static intptr_t Save(const TFakeImage& fake, const char* path) {
        TQImage image;
        image.Allocate(fake.width, fake.height, false);
        for (int y = 0; y < fake.height; ++y)
            for (int x = 0; x < fake.width; ++x)
                *image.Plane1().PixelAddr(x, y) = fake.planes[0][static_cast<size_t>(y * fake.width + x)];
        image.CalcMinMaxExact();
        return SaveFitsFile(image, path) ? 1 : 0;
    }
    // Degrees × 100000 of the pixel in hundredths; 0 without a solution.
    static intptr_t Sky(intptr_t reference, intptr_t x, intptr_t y, bool wantRa) {
        auto found = opened.find(reference);
        if (found == opened.end() || !found->second->AstroValid) return 0;
        double ra = 0, dec = 0;
        found->second->PixelToSky(static_cast<int32_t>(x) / 100.0, static_cast<int32_t>(y) / 100.0, ra, dec);
        return std::lround((wantRa ? ra : dec) * 100000);
    }
    static intptr_t Callback(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) {
        switch (code) {
        case HOST_OPEN_FILE: return p1 != 0 ? Open(reinterpret_cast<const char*>(p1)) : 0;
        case HOST_PIXEL_TO_RA: return Sky(p1, p2, p3, true);
        case HOST_PIXEL_TO_DEC: return Sky(p1, p2, p3, false);
        case HOST_SAVE_IMAGE: {
            TFakeImageHost::Callback(code, p1, p2, p3, p4); // noted in the journal
            auto found = TFakeImageHost::images.find(p1);
            return found != TFakeImageHost::images.end() ? Save(found->second, reinterpret_cast<const char*>(p2)) : 0;
        }
        default: return TFakeImageHost::Callback(code, p1, p2, p3, p4);
        }
    }
};

struct ScriptWholeRun : TScriptPanelBed, ::testing::Test {
    TSimulatorRandom previousRandom = SetSimulatorRandom([](int32_t) { return 0; });
    TFormTele* tele = nullptr;
    TFormWheel* wheel = nullptr;
    TPanelScriptPage* page = nullptr;

    void SetUp() override {
        HostCallback = TFileImageHost::Callback;
        TFileImageHost::opened.clear();
        tele = dynamic_cast<TFormTele*>(panel.Windows().telescope->Window());
        wheel = dynamic_cast<TFormWheel*>(panel.Windows().wheel->Window());
        page = dynamic_cast<TPanelScriptPage*>(panel.Windows().scripts.get());
        ASSERT_NE(tele, nullptr);
        ASSERT_NE(wheel, nullptr);
        ASSERT_NE(page, nullptr);
        // The devices the person chose in their windows.
        tele->GotoList->setCurrentIndex(gpSimulator);
        wheel->ModelList->setCurrentIndex(wmSimulator);
        wheel->CountBox->setCurrentIndex(6); // 8 P
        panel.Background->setChecked(false);
    }
    ~ScriptWholeRun() override {
        if (tele != nullptr) tele->DisconnectIfConnected();
        if (wheel != nullptr) wheel->DisconnectIfConnected();
        if (TFormFocus* focus = Focus()) focus->DisconnectFocuser();
        panel.DisconnectCameras();
        delete SimulatorWindow();
        SetSimulatorRandom(previousRandom);
        TFileImageHost::opened.clear();
    }
    TFormFocus* Focus() { return dynamic_cast<TFormFocus*>(panel.Windows().focus->Window()); }

    // Pressed RUN, then the panel's timer, the wheel's turns, the simulator mount's steps and the
    // posted commands, until the script has ended.
    void RunFromThePage(const std::string& script) {
        panel.SetScriptText(script);
        page->ButScriptRunClick();
        for (int i = 0; i < 2000 && panel.Basic().RunState != rsStopped; ++i) {
            bed.services.ticks += 150;
            wheel->CheckTurn(); // the wheel's turn timer, on the test's clock
            panel.TimerTick();
            if (TFormTelSim* simulator = SimulatorWindow()) simulator->Step();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(ScriptWholeRun, EverySimulatorTakesPartAndTheOutputFilesAndPositionsAreAsExpected) {
    const std::string folder = home.root;
    RunFromThePage("folder$ = \"" + folder + "\"\n"
                   "camera.connect(\"simulator\")\n"
                   "telescope.connect()\n"
                   "PRINT \"focuser \" + str$(focuser.connect())\n"
                   "wheel.connect()\n"
                   "PRINT \"filters \" + str$(wheel.filters())\n"
                   "camera.binning(1)\n"
                   "FOR i = 1 TO 2\n"
                   "  wheel.goto(i + 1)\n"
                   "  x = camera.start(0.001)\n"
                   "  CAMERA.WAIT\n"
                   "  image.setpixel(20, 10, 1000 * i)\n"
                   "  image.update()\n"
                   "  PRINT \"frame \" + str$(i) + \" filter \" + str$(wheel.position()) + \" saved \" + "
                   "str$(image.save(folder$ + \"frame\" + str$(i) + \".fit\"))\n"
                   "NEXT i\n"
                   "PRINT \"opened \" + str$(image.open(\"" + kWholeRunFits + "wcs_cd.fits\"))\n"
                   // The reference pixel, then another pixel of the fixture's list.
                   "PRINT \"centre \" + str$(image.ra(511.5, 383.25)) + \" \" + str$(image.dec(511.5, 383.25))\n"
                   "r, d = image.radec(1000, 50)\n"
                   "PRINT \"target \" + ra$(r) + \" \" + dec$(d)\n"
                   "x = telescope.syncto(r - 0.01, d - 1)\n"
                   "PRINT \"goto \" + str$(telescope.goto(r, d))\n"
                   "focuser.gotoabsolute(12000)\n"
                   "wheel.goto(\"Blue\")\n"
                   "pause(3)\n"
                   "PRINT \"mount \" + ra$(telescope.ra()) + \" \" + dec$(telescope.dec())\n"
                   "PRINT \"focuser \" + str$(focuser.position()) + \" filter \" + str$(wheel.position())\n"
                   "savetext(output.text(), folder$ + \"output.txt\")\n");
    TBasicManager& basic = panel.Basic();
    ASSERT_EQ(basic.RunState, rsStopped);
    EXPECT_FALSE(basic.HasError()) << basic.ErrorText << " - Line: " << basic.ErrorLine;
    ASSERT_NE(basic.Output, nullptr);
    // tests/data/fits/plugin_sky.values: astropy puts pixel (1000, 50) of wcs_cd.fits at
    // 149.95746327519433, 1.9039673213025454, which the host gives to 1e-5 degrees.
    const std::vector<std::string> expected = {"focuser 1",
                                               "filters 8",
                                               "frame 1 filter 2 saved 1",
                                               "frame 2 filter 3 saved 1",
                                               "opened 1",
                                               "centre 10.00666667 2.2",
                                               "target 09 59 49.8 +01 54 14",
                                               "goto 1",
                                               "mount 09 59 49.8 +01 54 14",
                                               "focuser 12000 filter 6"};
    EXPECT_EQ(*basic.Output, expected);
    std::string joined;
    for (const std::string& line : expected) joined += line + "\r\n";
    std::ifstream text(folder + "output.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), joined);

    // Each frame on disk with its mark.
    for (int i = 1; i <= 2; ++i) {
        TQImage frame;
        LoadFitsFile(frame, folder + "frame" + std::to_string(i) + ".fit");
        ASSERT_EQ(frame.StatusFlags & sfFailed, 0u) << i;
        ASSERT_NE(frame.StatusFlags & sfHeaderKeys, 0u) << i;
        EXPECT_EQ(frame.GetWidth(), 448) << i;
        EXPECT_EQ(*frame.Plane1().PixelAddr(20, 10), 1000.0f * i) << i;
    }
    // The mount at the solved position, the focuser and the wheel where the script sent them.
    ASSERT_NE(SimulatorWindow(), nullptr);
    EXPECT_FALSE(SimulatorWindow()->Slewing());
    EXPECT_NEAR(SimulatorWindow()->Ra(), 149.95746 / 15, 1e-9);
    EXPECT_NEAR(SimulatorWindow()->Dec(), 1.90397, 1e-9);
    ASSERT_NE(Focus()->Focuser(), nullptr);
    EXPECT_EQ(Focus()->Focuser()->ReadPosition(), 12000);
    EXPECT_EQ(wheel->Position(), 6);
}

} // namespace
