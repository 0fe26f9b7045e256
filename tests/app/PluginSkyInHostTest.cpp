// The camera plug-in's sky work in the real program: the telescope window centres the simulated
// mount by the host's plate solution of a synthetic field, and a script's image functions
// change the host's image and read its astrometry.
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "engine/PlateSolveDb.h"
#include "tests/app/PluginInHost.h"
#include "tests/core/FitsTestFiles.h"
#include "tests/engine/SyntheticSky.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::string kSkyFits = std::string(VELMORIX_TEST_DATA) + "/fits/";

struct PluginSkyInHostTest : ::testing::Test, TPluginInHost {
    TPlateSolveOptions saved = Options().PlateSolve;

    void SetUp() override {
        FreePlateSolveDb();
        Open();
    }
    void TearDown() override {
        Close();
        FreePlateSolveDb();
        Options().PlateSolve = saved;
    }

    // "PlateSolve.db" in the program folder, made by the tool from the star list.
    void MakeCatalogue(const std::vector<TPlateSolveSource>& sky) {
        const std::string list = home.root + "stars.txt";
        std::ofstream out(list);
        for (const TPlateSolveSource& s : sky)
            out << FormatGeneral(s.Ra) << ' ' << FormatGeneral(s.Dec) << ' ' << FormatGeneral(s.Mag) << '\n';
        out.close();
        const std::string command =
            std::string(VELMORIX_PLATESOLVE_DB_TOOL) + " '" + list + "' '" + folder + kPlateSolveDbName + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The field as a new image of the host, which makes it the active one.
    static intptr_t ShowField(const TSkyField& f, const std::vector<TPlateSolveSource>& sky) {
        const intptr_t image = Host(HOST_NEW_IMAGE, f.Width, f.Height, 0);
        float* pixels = nullptr;
        if (image <= 0 || Host(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&pixels), 1) != 2) return 0;
        const std::unique_ptr<TStarField> rendered = RenderSky(f, sky);
        std::copy_n(rendered->image.Plane1().Data(), static_cast<size_t>(f.Width) * f.Height, pixels);
        Host(HOST_REFRESH, image, 1, 1);
        return image;
    }
    // The mount's position in arc-seconds, as a script reads it.
    bool ReadMount(double& ra, double& dec) {
        if (!RunScript("PRINT telescope.ra * 54000\nPRINT telescope.dec * 3600")) return false;
        const std::vector<double> position = PrintedNumbers(2);
        ra = position[0];
        dec = position[1];
        return std::isfinite(ra) && std::isfinite(dec);
    }
    // Read until the mount stands within 3" of the position (arc-seconds) or a minute went by.
    void AwaitMount(double ra, double dec, double cosDec, double& gotRa, double& gotDec) {
        for (const QDeadlineTimer deadline(60000); !deadline.hasExpired(); Pump(100))
            if (ReadMount(gotRa, gotDec) && std::fabs(gotRa - ra) * cosDec < 3 && std::fabs(gotDec - dec) < 3) return;
    }
    // A label of the window showing that text.
    static QLabel* LabelShowing(const QWidget& window, const QString& text) {
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    }
};

TEST_F(PluginSkyInHostTest, PlateSolveCentringMovesTheSimulatedMountByTheSolvedOffsetOnlyAfterAGoto) {
    ASSERT_TRUE(RunScript("telescope.connect\nPRINT telescope.connected"));
    ASSERT_EQ(Printed(), QStringList{"1"});
    QWidget* telescope = PluginWidget("FormTele");
    ASSERT_NE(telescope, nullptr);
    ASSERT_NE(PluginWidget("FormTelSim"), nullptr) << "the simulator's window";
    QPushButton* centre = TabButton(*telescope, "GOTO (plate solve)", "Center");
    ASSERT_NE(centre, nullptr);
    double ra0 = 0, dec0 = 0;
    ASSERT_TRUE(ReadMount(ra0, dec0));

    // The field is where the mount stands; the catalogue and the host's options fit it.
    TSkyField f;
    f.Ra = std::fmod(ra0 / 3600 + 360, 360);
    f.Dec = dec0 / 3600;
    const std::vector<TPlateSolveSource> sky = RandomSky(f, 5);
    MakeCatalogue(sky);
    Options().PlateSolve = TPlateSolveOptions();
    Options().PlateSolve.FieldX = f.FieldWidth() * 60;
    const intptr_t image = ShowField(f, sky);
    ASSERT_GT(image, 0);
    const intptr_t centreX = f.Width * 50, centreY = f.Height * 50;

    centre->click();
    double ra = 0, dec = 0;
    ASSERT_TRUE(ReadMount(ra, dec));
    EXPECT_EQ(std::pair(ra, dec), std::pair(ra0, dec0)) << "before any goto";
    EXPECT_EQ(Host(HOST_PIXEL_TO_RA, image, centreX, centreY), 0) << "nothing was solved";
    EXPECT_NE(LabelShowing(*telescope, "[Click Center to read]"), nullptr);

    // A goto 0.02 h from the field away from 0 h, and 0.2 degrees south: the image is off the
    // target by that. The simulator starts anywhere from Dec -15 to +41.
    const double cosDec = std::cos(f.Dec * kDegree);
    const double targetRa = ra0 + (ra0 < 12 * 54000 ? 0.02 : -0.02) * 54000, targetDec = dec0 - 0.2 * 3600;
    ASSERT_TRUE(RunScript(
        QString("PRINT telescope.goto(%1, %2)").arg(targetRa / 54000, 0, 'f', 9).arg(targetDec / 3600, 0, 'f', 9)));
    EXPECT_EQ(Printed(), QStringList{"1"});
    AwaitMount(targetRa, targetDec, cosDec, ra, dec);
    ASSERT_NEAR(ra, targetRa, 0.01);
    ASSERT_NEAR(dec, targetDec, 0.01);

    centre->click();
    const double solvedRa = static_cast<double>(Host(HOST_PIXEL_TO_RA, image, centreX, centreY)) * 1e-5 * 3600;
    const double solvedDec = static_cast<double>(Host(HOST_PIXEL_TO_DEC, image, centreX, centreY)) * 1e-5 * 3600;
    EXPECT_NEAR(solvedRa * cosDec, f.Ra * 3600 * cosDec, 2);
    EXPECT_NEAR(solvedDec, f.Dec * 3600, 2);
    // The target plus the mount's error: twice the offset from the field.
    const double wantedRa = 2 * targetRa - f.Ra * 3600, wantedDec = 2 * targetDec - f.Dec * 3600;
    AwaitMount(wantedRa, wantedDec, cosDec, ra, dec);
    EXPECT_NEAR(ra * cosDec, wantedRa * cosDec, 3);
    EXPECT_NEAR(dec, wantedDec, 3);
    EXPECT_EQ(LabelShowing(*telescope, "*** NO MATCH ***"), nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// plugin_sky.values: astropy's sky position of the pixel a script's image.ra and image.dec read.
TEST_F(PluginSkyInHostTest, AScriptChangesTheHostImageAndReadsItsAstrometry) {
    std::istringstream values(FileBytes(kSkyFits + "plugin_sky.values"));
    std::string kind;
    intptr_t x100 = 0, y100 = 0;
    double wcsRa = 0, wcsDec = 0;
    while (values >> kind >> x100 >> y100 >> wcsRa >> wcsDec && !(kind == "pixel" && x100 == 100 && y100 == 100)) {
    }
    ASSERT_TRUE(x100 == 100 && y100 == 100) << "the centre's line";

    const QString path = QString::fromStdString(kSkyFits + "wcs_cd.fits");
    ASSERT_TRUE(RunScript("PRINT image.open(\"" + path + "\")\nPRINT image.getpixel(1, 0)\nimage.setpixel(1, 0, 1234.5)\n"
                          "PRINT image.ra * 15\nPRINT image.dec"));
    const std::vector<double> printed = PrintedNumbers(4);
    EXPECT_EQ(printed[0], 1) << "opened";
    EXPECT_EQ(printed[1], 0) << "the pixel before";
    EXPECT_NEAR(printed[2], wcsRa, 1e-5);
    EXPECT_NEAR(printed[3], wcsDec, 1e-5);

    const intptr_t image = Host(HOST_FIND_IMAGE, HOST_FIND_ACTIVE);
    ASSERT_GT(image, 0);
    float* pixels = nullptr;
    ASSERT_EQ(Host(HOST_PIXEL_BUFFER, image, reinterpret_cast<intptr_t>(&pixels), 1), 2);
    EXPECT_EQ(pixels[1], 1234.5f);
    auto* window = dynamic_cast<TFakeImageWindow*>(main->Area()->activeSubWindow());
    ASSERT_NE(window, nullptr);
    const int redraws = window->redraws;
    EXPECT_EQ(window->Document()->Image().Maximum, 0) << "the range waits for the update";

    ASSERT_TRUE(RunScript("image.update"));
    EXPECT_GT(window->redraws, redraws);
    EXPECT_EQ(window->Document()->Image().Maximum, 1234.5f);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
