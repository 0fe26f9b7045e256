// The star atlas of a fresh installation: the missing catalogue is told once in a box that stays
// open beside the chart and leads to the catalogue's help page.
#include "atlas/qt/fChart.h"

#include "atlas/uCatalogGuide.h"
#include "core/LibFolders.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "tests/help/HelpPages.h"
#include "tests/views/controls/HelpKeySupport.h"
#include "tests/views/controls/TestApplication.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
class CatalogueNotice : public TWithApplication, public ::testing::Test {
protected:
    CatalogueNotice() : saved(Options().WriteGroups()) {
        Options().ReadGroups(TQZOptions().WriteGroups());
        SetProgramFolderOverride(VELMORIX_DATA);
        Options().Atlas.LastRA = 83.82;
        Options().Atlas.LastDe = -5.39;
        previous = SetHelpHandler([this](int context) { contexts.push_back(context); });
    }
    ~CatalogueNotice() override {
        window.reset();
        SetHelpHandler(previous);
        SetProgramFolderOverride("");
        Options().ReadGroups(saved);
    }
    QList<QDialog*> Notices() const { return window->findChildren<QDialog*>("CatalogueNotice"); }

    const TStringLines saved;
    THelpHandler previous;
    std::vector<int> contexts;
    std::unique_ptr<TFormChart> window;
};
} // namespace

TEST_F(CatalogueNotice, AFreshAtlasTellsTheMissingCatalogueOnceAndLeadsToItsPage) {
    const THelpKeyGuard f1;
    window = std::make_unique<TFormChart>(nullptr);
    window->show();
    window->SetView(83.82, -5.39, -1);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) window->RefreshView();
    QCoreApplication::processEvents();
    const QList<QDialog*> notices = Notices();
    ASSERT_EQ(notices.size(), 1);
    QDialog& notice = *notices[0];
    EXPECT_TRUE(notice.isVisible());
    EXPECT_FALSE(notice.isModal());
    EXPECT_EQ(notice.windowTitle(), "GSC 1.1 - Star atlas");
    // Its caption names the page its Help opens.
    const std::string source = std::string(VELMORIX_DATA) + "/..";
    const std::string title = HelpPageTitle(source, HelpContextPages(source).at(FindCatalogGuide(1, 1)->HelpContext));
    EXPECT_TRUE(TitleNamesCaption(notice.windowTitle().toStdString(), title)) << title;
    const QString text = notice.findChild<QLabel*>("LabNotice")->text();
    EXPECT_TRUE(text.contains("GSC 1.1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tycho-2")) << text.toStdString();
    // The chart has its stars and no red label.
    EXPECT_TRUE(window->View().ShippedStarsShown());
    EXPECT_FALSE(window->LabError()->isVisible());

    const int page = FindCatalogGuide(1, 1)->HelpContext;
    notice.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
    PressF1In(notice);
    EXPECT_EQ(contexts, (std::vector<int>{page, page}));
    EXPECT_TRUE(notice.isVisible());
    notice.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Notices().empty());
}
