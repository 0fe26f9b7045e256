#include "app/commands/uModalCommand.h"
#include "tests/views/MainChildTestSupport.h"
#include "views/FormHisto.h"
#include "views/VelmoDocument.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {
struct HistogramStretchCommand : MainChildFixture {
    ~HistogramStretchCommand() override { delete HistogramStretchDialog(); }
    TQZMasterModalCommand command;
};
} // namespace

TEST_F(HistogramStretchCommand, TheHistogramWindowMakesWayForTheStretchDialog) {
    Open(64, 48, [](int x, int y) { return static_cast<float>(x * 60 + y); });
    QPointer<TFormHisto> histogram = ShowHistogramView(document);
    ASSERT_FALSE(histogram.isNull());
    ASSERT_TRUE(command.HistogramStretch(document));
    ProcessDeletes();
    EXPECT_TRUE(histogram.isNull());
    EXPECT_EQ(document->HistogramView(), nullptr);
    ASSERT_NE(HistogramStretchDialog(), nullptr);
    EXPECT_TRUE(HistogramStretchDialog()->StretchMode());
    // While it is open a second stretch is refused.
    EXPECT_FALSE(command.HistogramStretch(document));
}
