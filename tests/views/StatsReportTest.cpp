// The statistics window's lines.
#include "tests/views/DocumentFakes.h"
#include "views/StatsReport.h"

#include <gtest/gtest.h>

TEST(StatsAlign, ValuesStartInColumn21) {
    EXPECT_EQ(AlignStr("Min"), " Min  ............  ");
    EXPECT_EQ(AlignStr("A label longer than seventeen"), " A label longer th  ");
}

struct StatsReportTest : DocumentFixture, ::testing::Test {};

TEST_F(StatsReportTest, MonochromeWholeImageAndRectangle) {
    TVelmoDocument& document = Windowed(8, 6);
    document.Image().Fill(2);
    document.Image().SetPixel(5, 1, -3);
    document.SetFileName("/data/night/m31.fit");
    TStatsReport report = StatisticsReport(document);
    EXPECT_EQ(report.Caption, "Statistics " + document.NumberedName());
    ASSERT_EQ(report.Lines.size(), 10u);
    EXPECT_EQ(report.Lines[0], AlignStr("Name") + document.NumberedName());
    EXPECT_EQ(report.Lines[1], AlignStr("Path") + "/data/night/");
    EXPECT_EQ(report.Lines[2], AlignStr("Size") + "8 x 6");
    EXPECT_EQ(report.Lines[3], AlignStr("Pixels") + "48");
    EXPECT_EQ(report.Lines[4], AlignStr("Min") + "-3 @ 5,1");
    EXPECT_EQ(report.Lines[5], AlignStr("Max") + "2 @ 0,0");
    EXPECT_EQ(report.ExtraLines, 0);

    document.SetSelectionRect(4, 6, 0, 2);
    report = StatisticsReport(document);
    EXPECT_EQ(report.Caption, "Statistics " + document.NumberedName() + " (Rectangle)");
    EXPECT_EQ(report.Lines[1], AlignStr("Rectangle") + "[4,0] [6,2]");
    EXPECT_EQ(report.Lines[2], AlignStr("Pixels") + "9");
    EXPECT_EQ(report.Lines[5], AlignStr("Background") + "2");
}

TEST_F(StatsReportTest, ColourImageHasLuminanceLinesAndEmptyMaskNoAverage) {
    TVelmoDocument& document = Windowed(4, 4, true);
    document.Image().Fill(10);
    document.Image().SetPixelRGB(1, 2, 1, 10, 10); // red lowest of any plane
    TStatsReport report = StatisticsReport(document);
    EXPECT_EQ(report.Lines[4], AlignStr("Min") + "1 @ 1,2");
    EXPECT_EQ(report.Lines[5], AlignStr("Min (Lum)") + "7.3 @ 1,2");

    TQMask& mask = document.Image().GetMask();
    mask.SetSize(4, 4);
    mask.Allocate();
    mask.Fill(0);
    report = StatisticsReport(document);
    EXPECT_EQ(report.Caption, "Statistics " + document.NumberedName() + " (Mask)");
    EXPECT_EQ(report.Lines[1], AlignStr("Mask") + "0.00%");
    EXPECT_EQ(report.Lines.back(), AlignStr("Std.deviation") + "0");
    EXPECT_EQ(report.Lines[report.Lines.size() - 3], AlignStr("Average") + "---");
}

#include "tests/views/controls/TestApplication.h"
#include "views/fStats.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

struct StatsWindow : TWithApplication, DocumentFixture, ::testing::Test {};

TEST_F(StatsWindow, NewWindowPerRequestFilledWithTheReport) {
    EXPECT_EQ(ShowStatisticsView(nullptr, nullptr), nullptr);
    TVelmoDocument& document = Windowed(8, 6);
    TFormStats* window = ShowStatisticsView(&document, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Statistics " + document.NumberedName());
    const QStringList lines = window->Memo()->toPlainText().split('\n');
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[3].toStdString(), AlignStr("Pixels") + "48");
    EXPECT_TRUE(window->Memo()->isReadOnly());
    TFormStats* second = ShowStatisticsView(&document, nullptr);
    EXPECT_NE(second, window);
    EXPECT_EQ(second->height(), window->height()); // no field or centre lines: the height stays
    delete window;
    delete second;
}

TEST_F(StatsWindow, AllLinesOfAColourImageWithASolutionShowWithoutScrolling) {
    TVelmoDocument& document = Windowed(101, 51, true);
    SetSolutionFromCdelt(document.Image().Solution, 51, 26, -0.001, 0.001, 150, 20, 0);
    document.Image().AstroValid = true;
    TFormStats* window = ShowStatisticsView(&document, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->Memo()->toPlainText().split('\n').size(), 14);
    EXPECT_EQ(window->Memo()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(window->Memo()->horizontalScrollBar()->maximum(), 0);
    delete window;
}

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWindow>

TEST_F(StatsWindow, StaysOnTopOnlyWhileItsImageIsTheActiveWindowAndClosesWithIt) {
    QMdiArea area;
    QMdiSubWindow* own = area.addSubWindow(new QWidget);
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    area.show();
    area.setActiveSubWindow(own);
    QPointer<TFormStats> window = new TFormStats(nullptr);
    window->BelongTo(*own);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto onTop = [&] {
        return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
               window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    EXPECT_TRUE(onTop());
    area.setActiveSubWindow(other);
    EXPECT_FALSE(onTop());
    EXPECT_TRUE(window->isVisible());
    area.setActiveSubWindow(own);
    EXPECT_TRUE(onTop());
    delete own;
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); })) << "closed and freed with its image";
}
