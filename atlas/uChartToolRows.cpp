#include "atlas/uChartToolRows.h"

#include <algorithm>

std::vector<TToolPlace> PlaceToolRows(const std::vector<int>& widths, int left, int top, int right, int rowHeight) {
    std::vector<TToolPlace> places;
    places.reserve(widths.size());
    int x = left, y = top;
    for (const int width : widths) {
        if (x > left && x + width > right) {
            x = left;
            y += rowHeight;
        }
        places.push_back({x, y});
        x += width + 1;
    }
    return places;
}

int ToolRowCount(const std::vector<TToolPlace>& places, int top, int rowHeight) {
    int last = top;
    for (const TToolPlace& place : places) last = std::max(last, place.Top);
    return (last - top) / rowHeight + 1;
}
