// The atlas tool bar's rows: a new row where the next button would pass the edge.
#include "atlas/uChartToolRows.h"

#include <gtest/gtest.h>

namespace {

TEST(ChartToolRows, ButtonsWrapWhereTheyWouldPassTheRightEdge) {
    struct Case {
        std::vector<int> widths;
        int right;
        std::vector<std::pair<int, int>> places;
        int rows;
    };
    const Case cases[] = {
        {{30, 30, 30}, 200, {{2, 2}, {33, 2}, {64, 2}}, 1},
        // 2 + 30 + 1 + 30 = 63 ends exactly at the edge; the third starts a row.
        {{30, 30, 30}, 63, {{2, 2}, {33, 2}, {2, 30}}, 2},
        // Wider than a row: alone in its row, the next one below it.
        {{100, 20}, 50, {{2, 2}, {2, 30}}, 2},
        {{}, 50, {}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<TToolPlace> places = PlaceToolRows(c.widths, 2, 2, c.right, 28);
        ASSERT_EQ(places.size(), c.places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].Left, c.places[i].first) << i;
            EXPECT_EQ(places[i].Top, c.places[i].second) << i;
        }
        EXPECT_EQ(ToolRowCount(places, 2, 28), c.rows);
    }
}

} // namespace
