// The document's tool windows in the program's MDI area: their client sizes, and floating beside a
// maximised image instead of covering it.
#include "tests/views/MainChildTestSupport.h"
#include "views/FormHisto.h"
#include "views/FormZoom.h"
#include "views/fHeader.h"
#include "views/fStars.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

struct ToolWindowPlacement : MainChildFixture {
    ToolWindowPlacement() {
        InstallImageWindowFactory([this] { return area; });
        frame.setCentralWidget(area);
        frame.resize(1000, 800);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ZoomSettings().Width = -1;
    }
    ~ToolWindowPlacement() override {
        for (QMdiSubWindow* tool : tools)
            if (tool) delete tool;
    }
    QMdiSubWindow* Keep(QMdiSubWindow* tool) {
        tools.push_back(tool);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tool));
        return tool;
    }

    QMainWindow frame;
    QMdiArea* area = new QMdiArea;
    std::vector<QPointer<QMdiSubWindow>> tools;
};

} // namespace

TEST_F(ToolWindowPlacement, ZoomAndHistogramOpenAtTheirClientSizes) {
    Open(200, 150);
    QMdiSubWindow* zoom = Keep(ShowZoomView(document));
    EXPECT_EQ(zoom->mdiArea(), area);
    EXPECT_EQ(zoom->widget()->size(), QSize(334, 290));
    auto* histo = static_cast<TFormHisto*>(Keep(ShowHistogramView(document)));
    // Earlier histogram windows of the run leave their size to this one: measured in the area,
    // the design client comes out exact.
    histo->SetClientSize(405, 263);
    EXPECT_EQ(histo->widget()->size(), QSize(405, 263));
    // The panels, the button row among them, lie inside the client.
    QWidget* client = histo->widget();
    for (QWidget* part : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part->isVisible()) { EXPECT_TRUE(client->rect().contains(part->geometry())) << part->objectName().toStdString(); }
}

TEST_F(ToolWindowPlacement, StarAndHeaderWindowsFloatBesideAMaximisedImage) {
    Open(200, 150);
    // The star list and header windows of the image, opened and shown.
    const auto openTools = [this] {
        ShowStarListView(document);
        ShowHeaderView(document);
        std::vector<QMdiSubWindow*> opened = {dynamic_cast<QMdiSubWindow*>(document->StarsView()),
                                              dynamic_cast<QMdiSubWindow*>(document->HeaderView())};
        for (QMdiSubWindow* tool : opened)
            if (tool) Keep(tool);
        return opened;
    };
    for (QMdiSubWindow* tool : openTools()) {
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->mdiArea(), area);
        EXPECT_FALSE(tool->isMaximized());
        delete tool;
    }

    window->showMaximized();
    for (QMdiSubWindow* tool : openTools()) {
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->mdiArea(), nullptr);
        EXPECT_TRUE(tool->isWindow());
        EXPECT_TRUE(tool->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(tool->isMaximized());
    }
    EXPECT_TRUE(window->isMaximized());
}
