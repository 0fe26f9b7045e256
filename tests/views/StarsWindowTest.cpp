// The star list window: selection from the image window, sorting by header clicks, flags.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/fStars.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct StarsWindow : TWithApplication, DocumentFixture, ::testing::Test {
    ~StarsWindow() override { delete window.data(); }
    StarsWindow() : document(Windowed()) {
        for (int i = 0; i < 3; ++i) {
            TStarItem s = InitStarItem(5 + 10 * i, 6 + 10 * i, 0, 7, 1, 10);
            s.Xc = static_cast<float>(s.X);
            s.Yc = static_cast<float>(s.Y);
            s.Adu = 100 * (i + 1);
            document.Stars().Add(s);
        }
        ShowStarListView(&document);
        window = dynamic_cast<TFormStars*>(document.StarsView());
    }
    TVelmoDocument& document;
    QPointer<TFormStars> window;
};

} // namespace

TEST_F(StarsWindow, SelectsTheStarNearTheMouseOnceItMovedThreePixels) {
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Grid()->model()->rowCount(), 4); // three stars and the empty last row
    window->SelectStarAt(16, 15);
    EXPECT_EQ(window->CurrentStar(), 1);
    window->Grid()->setCurrentIndex(window->Grid()->model()->index(0, 0));
    window->SelectStarAt(17, 17); // within 2 of the last position: ignored
    EXPECT_EQ(window->CurrentStar(), 0);
    window->SelectStarAt(27, 26);
    EXPECT_EQ(window->CurrentStar(), 2);
    EXPECT_EQ(window->windowTitle().toStdString(), "Stars " + document.NumberedName() + "  [3/3]");
}

TEST_F(StarsWindow, HeaderClicksSortAndMarkStarsIsChecked) {
    emit window->Grid()->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(document.Stars()[0].Adu, 300);
    emit window->Grid()->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(document.Stars()[0].Adu, 100);
    EXPECT_TRUE(window->MarkStars());
    window->PopupMenu()->findChild<QAction*>("Markstars1")->trigger();
    EXPECT_FALSE(window->MarkStars());
}

TEST_F(StarsWindow, FlagCellOfAStarWithoutCoordinatesChangesNothing) {
    QTableView* grid = window->Grid();
    grid->setCurrentIndex(grid->model()->index(0, 4));
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_FALSE(document.Stars()[0].FlagA);
    document.Stars()[0].HasCoords = true;
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_TRUE(document.Stars()[0].FlagA);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(document.Stars().Count(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 3);
}

TEST_F(StarsWindow, ClosingClearsTheDocumentsLink) {
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(document.StarsView(), nullptr);
}

TEST_F(StarsWindow, EditDialogTakesSkyAndMagnitudeOnlyWhenChanged) {
    TStarItem star = document.Stars()[0];
    TFormEditStar dialog(window);
    dialog.Load(star);
    dialog.findChild<QDoubleSpinBox*>("edval")->setValue(1234.5);
    dialog.Store(star);
    EXPECT_EQ(star.Adu, 1234.5);
    EXPECT_FALSE(star.HasCoords);
    EXPECT_FALSE(star.HasMag);

    dialog.Load(star);
    auto* ra2 = dialog.findChild<QLineEdit*>("edra2");
    ra2->setText("10 00 29.629");
    emit ra2->textEdited(ra2->text());
    auto* dec2 = dialog.findChild<QLineEdit*>("eddec2");
    dec2->setText("-00 30 00.00");
    emit dec2->textEdited(dec2->text());
    dialog.findChild<QDoubleSpinBox*>("edmag")->setValue(11.5);
    dialog.Store(star);
    EXPECT_TRUE(star.HasCoords && star.HasMag);
    EXPECT_NEAR(star.Ra, 150.123454, 1e-6);
    EXPECT_DOUBLE_EQ(star.Dec, -0.5);
    EXPECT_DOUBLE_EQ(star.Mag, 11.5);
}
