/*
 * Opens windows and dialogs of one image document in turn, works the help control of each, presses
 * F1 and compares the reported help contexts with a table. The fixture swaps the program's help
 * handler for one that records contexts and puts the previous one back at the end. Each table row
 * holds a function that opens its window, so nothing in the table is opened before the loop
 * reaches it.
 */
#include "core/LibUiHooks.h"
#include "tests/views/MainChildTestSupport.h"
#include "tests/views/controls/HelpKeySupport.h"
#include "views/FormHisto.h"
#include "views/FormZoom.h"
#include "views/fEdPixel.h"
#include "views/fGraph.h"
#include "views/fGraph3d.h"
#include "views/fHeader.h"
#include "views/fStars.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include <functional>
#include <vector>

namespace {

struct HelpItems : MainChildFixture {
    // The handler captures this fixture, so it has to be replaced again before the list of
    // contexts is destroyed; the destructor body does that.
    HelpItems() { previous = SetHelpHandler([this](int context) { contexts.push_back(context); }); }
    ~HelpItems() override {
        for (const QPointer<QWidget>& w : owned) delete w.data();
        // The stretch dialog is not in the owned list, because its row does not go through Keep,
        // so it is looked up and freed here.
        if (TFormHisto* stretch = HistogramStretchDialog()) delete stretch;
        SetHelpHandler(previous);
    }
    // The window keeps the item; the test frees it.
    QWidget* Keep(QObject* window) {
        // A null or a non-widget gives null, which is not stored and makes the caller's assertion
        // fail.
        auto* widget = dynamic_cast<QWidget*>(window);
        if (widget) owned.push_back(widget);
        return widget;
    }

    THelpHandler previous;
    const THelpKeyGuard f1;
    std::vector<int> contexts;
    std::vector<QPointer<QWidget>> owned;
};

// Clicks the window's help item or button of that name as the user would: it must be there, on
// and (for a button) shown in its window.
void Trigger(QWidget& window, const char* name) {
    // A menu item of that name takes precedence; a button is looked for if there is none.
    if (auto* item = window.findChild<QAction*>(name)) {
        EXPECT_TRUE(item->isVisible() && item->isEnabled()) << name;
        // Removing the ampersand drops the mnemonic mark, so "&Help" and "Help" both pass.
        EXPECT_EQ(item->text().remove('&'), "Help");
        item->trigger();
        return;
    }
    auto* button = window.findChild<QAbstractButton*>(name);
    // This assertion leaves just this helper; the calling test goes on to press F1.
    ASSERT_NE(button, nullptr) << window.objectName().toStdString() << " has no " << name;
    EXPECT_TRUE(button->isVisibleTo(&window) && button->isEnabled()) << name;
    button->click();
}

} // namespace

TEST_F(HelpItems, EveryWindowOpensItsTopic) {
    Open(32, 24);
    const struct {
        const char* window;
        std::function<QWidget*()> open;
        const char* control;
        int context;
    } cases[] = {
        {"image window", [&] { return static_cast<QWidget*>(window.data()); }, "Help1", 2042},
        {"zoom", [&] { return Keep(ShowZoomView(document)); }, "Help1", 304},
        {"3-D view",
         [&] {
             Show3dView(document);
             return Keep(dynamic_cast<TForm3d*>(document->View3d()));
         },
         "Help1", 306},
        {"histogram", [&] { return Keep(ShowHistogramView(document)); }, "Help1", 302},
        {"histogram stretch", [&] { return static_cast<QWidget*>(ShowHistogramStretch(document)); }, "ButHe", 503},
        {"star list",
         [&] {
             ShowStarListView(document);
             return Keep(dynamic_cast<TFormStars*>(document->StarsView()));
         },
         "Help1", 308},
        {"edit star", [&] { return Keep(new TFormEditStar(nullptr)); }, "ButHelp", 208},
        {"header",
         [&] {
             ShowHeaderView(document);
             return Keep(dynamic_cast<TFormHeader*>(document->HeaderView()));
         },
         "Help1", 216},
        {"pixel editor", [&] { return Keep(new TFormEdPixel(nullptr)); }, "ButHelp", 214},
        {"profile", [&] { return Keep(new TFormProfile); }, "ButHelp", 314},
        {"light curve",
         [&] {
             auto* form = new TFormProfile;
             // The same form class as in the row above must report 732 instead of 314 once it
             // shows a light curve, even an empty one.
             form->ShowLightCurve({}, 0, "", 0);
             return Keep(form);
         },
         "ButHelp", 732},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        contexts.clear();
        QWidget* opened = c.open();
        ASSERT_NE(opened, nullptr);
        Trigger(*opened, c.control);
        PressF1In(*opened);
        // Two equal entries are expected, such as 304 and 304 for the zoom window: one from the
        // control, one from F1.
        EXPECT_EQ(contexts, (std::vector<int>{c.context, c.context})) << "the Help item, then F1";
    }
}
