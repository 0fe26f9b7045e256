// The MPC observation dialog: designation completion, the sexagesimal fields both ways, the
// date of a Julian date, and the image window's report command that appends its line.
#include "dialogs/measure/fMpc.h"

#include "core/ImaFitsHeader.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "dialogs/measure/MpcRules.h"
#include "dialogs/measure/fTexEdit.h"
#include "engine/MpcReport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/ModalsInFront.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
class FormMpc : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
};
} // namespace

TEST(MpcRules, DesignationsAndSexagesimalFields) {
    EXPECT_EQ(CompleteDesignation("123456"), "C3456");
    EXPECT_EQ(CompleteDesignation("100001"), "A0001");
    EXPECT_EQ(CompleteDesignation("7"), "00007");
    EXPECT_EQ(CompleteDesignation("433"), "00433");
    EXPECT_EQ(CompleteDesignation("12345"), "12345");
    EXPECT_EQ(CompleteDesignation("0433"), "00433");
    EXPECT_EQ(CompleteDesignation("360000"), "360000");
    EXPECT_EQ(CompleteDesignation("K24A01B"), "K24A01B");
    EXPECT_EQ(SexagesimalDecDegrees("-00 30 00.00"), -0.5);
    EXPECT_EQ(SexagesimalDecDegrees("+45 30 36.00"), 45.51);
    EXPECT_EQ(SexagesimalRaDegrees("18 00 00.000"), 270);
    EXPECT_EQ(SexagesimalRaDegrees("01 02 03.456"), RoundToDigit(-6, (1 + 2 / 60.0 + 3.456 / 3600) * 15));
}

// The columns of the Minor Planet Center's 80-column observation line.
TEST(MpcRules, TypedDesignationsTakeTheirColumnsOfTheObservationLine) {
    struct Case {
        const char* typed;
        const char* number;      // columns 1-5
        const char* provisional; // columns 6-12
    };
    for (const Case& c : {Case{"K26E01X", "     ", "K26E01X"}, Case{" K26E01X ", "     ", "K26E01X"},
                          Case{"433", "00433", "       "}, Case{"A0001", "A0001", "       "},
                          Case{"123456", "C3456", "       "}, Case{"0001P", "0001P", "       "},
                          Case{"CJ95O010", "    C", "J95O010"}, Case{"AK17U010", "    A", "K17U010"},
                          Case{"2024 EA", "     ", "K24E00A"}, Case{"C/1995 O1", "    C", "J95O010"},
                          Case{"ABC0001", "     ", "ABC0001"}}) {
        const std::string field = MpcDesignationColumns(c.typed);
        ASSERT_EQ(field.size(), 14u) << c.typed;
        EXPECT_EQ(field.substr(0, 5), c.number) << c.typed;
        EXPECT_EQ(field.substr(5, 7), c.provisional) << c.typed;
        EXPECT_EQ(field.substr(12), "  ") << c.typed; // discovery asterisk and first note
    }
    // A whole field typed by hand stands as it is.
    EXPECT_EQ(MpcDesignationColumns("00433K26E01X"), "00433K26E01X  ");
    // A published example line: designation, note 2 "C" in column 15, date 16-32, RA 33-44,
    // Dec 45-56, magnitude 66-70, band 71, observatory 78-80.
    const double ra = (18 + 6 / 60.0 + 46.07 / 3600) * 15, dec = -(25 + 50 / 60.0 + 41.8 / 3600);
    const std::string line = FormatMpcLine(MpcDesignationColumns("K04K18V"), "C", "R", 2004, 6, 7.364515, ra, dec, 19.5, "644");
    EXPECT_EQ(line, std::string(5, ' ') + "K04K18V" + "  " + "C" + "2004 06 07.36451" + " " + "18 06 46.07" + " " +
                        "-25 50 41.8" + std::string(10, ' ') + "19.5 R" + std::string(6, ' ') + "644");
}

TEST_F(FormMpc, FieldsFollowEachOther) {
    TFormMPC dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.EdName()->setFocus();
    dialog.EdName()->setText("123456");
    dialog.EdCode()->setFocus(); // leaving the name completes it
    EXPECT_EQ(dialog.EdName()->text(), "C3456");
    EXPECT_EQ(LastFoundDesignation(), "C3456");
    dialog.EdDecSex()->setFocus();
    dialog.EdDecSex()->selectAll();
    QTest::keyClicks(dialog.EdDecSex(), "-00300000");
    EXPECT_EQ(dialog.EdDecSex()->text(), "-00 30 00.00");
    EXPECT_EQ(dialog.EdDec()->GetValue(), -0.5);
    dialog.SetCoordinates(270.5, -12.25);
    EXPECT_EQ(dialog.EdRaSex()->text(), "18 02 00.000");
    EXPECT_EQ(dialog.EdDecSex()->text(), "-12 15 00.00");
    // Half a second up: 23:59:59.7 is the next day.
    dialog.SetDateTime(CalendarToJulianDate(2024, 2, 29) - 0.3 / 86400);
    EXPECT_EQ(dialog.EdYear()->AsInteger() * 10000 + dialog.EdMonth()->AsInteger() * 100 + dialog.EdDay()->AsInteger(),
              20240229);
    EXPECT_EQ(dialog.Ed4()->AsInteger() + dialog.Ed5()->AsInteger() + dialog.Ed6()->AsInteger(), 0);
    const QColor unused = dialog.EdMag()->palette().color(QPalette::Base);
    dialog.CBMag()->setChecked(true);
    EXPECT_NE(dialog.EdMag()->palette().color(QPalette::Base), unused);
    EXPECT_TRUE(dialog.EdMag()->isEnabled());
}

TEST_F(FormMpc, ReportCommandAppendsTheObservationLine) {
    const std::string kept = Options().Observatory.MPCReport;
    Options().Observatory.MPCReport = "COD 691|OBS J. Smith";
    InstallModalsInFront(); // as the program does
    {
        QWidget owner;
        const std::size_t header = ShowMPCReport(owner)->Lines().size();
        std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(40, 30, false, true);
        document->Image().Header().Add("END");
        AddFitsCard(document->Image().Header(), "DATE-OBS= '2024-03-10T12:00:00'");
        AddFitsCard(document->Image().Header(), "EXPTIME =                 60.0");
        document->Stars().AddStar(10, 10, 0, 3, 1, 6);
        TStarItem& star = document->Stars()[0];
        star.Ra = 270.5;
        star.Dec = -12.25;
        star.HasCoords = true;
        star.Mag = 15.456;
        star.HasMag = true;
        LastFoundDesignation() = "K24A01B";
        QTimer::singleShot(0, [] {
            TFormMPC* dialog = MPCDialog();
            EXPECT_EQ(dialog->EdName()->text(), "K24A01B");
            // In front of the report editor, which stays on top.
            EXPECT_TRUE(MPCReportEditor()->isVisible());
            EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(dialog->Ed5()->AsInteger(), 0);
            EXPECT_EQ(dialog->Ed6()->AsInteger(), 30); // half the exposure
            EXPECT_TRUE(dialog->CBMag()->isChecked());
            EXPECT_EQ(dialog->EdMag()->GetValue(), 15.46);
            dialog->accept();
        });
        MPCReportObservation(owner, *document, 0);
        std::vector<std::string> lines = MPCReportEditor()->Lines();
        // The first observation takes the empty line that ends the header.
        ASSERT_EQ(lines.size(), header);
        EXPECT_EQ(lines[header - 2], "OBS J. Smith");
        const std::string observation = FormatMpcLine("     K24A01B  ", "C", "V", 2024, 3,
                                                      10 + (12 * 3600 + 30) / 86400.0, 270.5, -12.25, 15.46, "691");
        EXPECT_EQ(lines.back(), observation);
        // No star, no dialog.
        MPCReportObservation(owner, *document, 3);
        EXPECT_EQ(MPCReportEditor()->Lines().size(), header);
        // A second observation follows the first directly.
        QTimer::singleShot(0, [] { MPCDialog()->accept(); });
        MPCReportObservation(owner, *document, 0);
        lines = MPCReportEditor()->Lines();
        ASSERT_EQ(lines.size(), header + 1);
        EXPECT_EQ(lines[header - 1], observation);
        EXPECT_EQ(lines[header], observation);
        delete MPCDialog();
    }
    RemoveModalsInFront();
    Options().Observatory.MPCReport = kept;
}
