#pragma once
// The star atlas window's tool bar in rows: buttons left to right, a new row when the next one
// would pass the right edge, so that every button stays reachable at any window width.
#include <vector>

struct TToolPlace {
    int Left = 0, Top = 0;
};

// Places buttons of those widths, one pixel apart, in rows of the given height from (left, top)
// up to the right edge; a button wider than a whole row gets a row of its own.
std::vector<TToolPlace> PlaceToolRows(const std::vector<int>& widths, int left, int top, int right, int rowHeight);
// The number of rows those places use (1 for none).
int ToolRowCount(const std::vector<TToolPlace>& places, int top, int rowHeight);
