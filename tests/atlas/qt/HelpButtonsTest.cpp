/*
 * Checks that a window's Help button and the F1 key lead to the same help topic. A recording help
 * handler replaces the current one, each window is built in turn, and the contexts it reports are
 * compared with the expected number. The previous handler is put back at the end.
 */
#include "atlas/qt/fChart.h"
#include "atlas/qt/fGoto.h"
#include "core/LibUiHooks.h"
#include "tests/views/controls/HelpKeySupport.h"
#include "tests/views/controls/TestApplication.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Its Help button and F1 pressed inside it open the same topic.
TEST(AtlasHelpButtons, EachWindowOpensItsTopic) {
    EnsureTestApplication();
    const THelpKeyGuard f1;
    std::vector<int> contexts;
    const THelpHandler previous = SetHelpHandler([&](int context) { contexts.push_back(context); });
    const struct {
        const char* window;
        std::function<QWidget*()> make;
        const char* button;
        int context;
    } cases[] = {
        {"star atlas",
         [] {
             return new TFormChart(nullptr, nullptr,
                                   [](const TCatalogOptions&, const TCatalogOptions&) { return TChartProviders{}; });
         },
         "ButHelp", 714},
        {"find", [] { return new TFormGoto; }, "ButHe", 715},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        contexts.clear();
        std::unique_ptr<QWidget> window(c.make());
        auto* button = window->findChild<QAbstractButton*>(c.button);
        ASSERT_NE(button, nullptr);
        // The window is never shown, so plain isVisible would be false; isVisibleTo asks whether
        // the button would appear with it.
        EXPECT_TRUE(button->isVisibleTo(window.get()) && button->isEnabled());
        button->click();
        PressF1In(*window);
        // One entry from the click, then one from F1.
        EXPECT_EQ(contexts, (std::vector<int>{c.context, c.context}));
    }
    SetHelpHandler(previous);
}
