#pragma once
// What the star list window shows and does with the stars, apart from its widgets: the cell
// texts of the grid, the sort by a column, the caption and the separation of two stars.
#include <string>

class TStarList;
struct TStarItem;

inline constexpr int kStarColumns = 17;

// The header text of a column.
std::string StarColumnTitle(int column);
// The text of a data cell (columns 4 and 5 show a check mark instead: empty here); empty when
// the cell's condition fails.
std::string StarCellText(const TStarItem& star, int index, int column);

// Sorts by the column, largest key first; the same column as last time reverses, and the
// remembered column becomes the column, or -1 when it already was.
void SortStars(TStarList& stars, int column, int& sortedColumn);

// The caption: "Stars <name>", with "  [row/count]" for a row of a star.
std::string StarsCaption(const std::string& numberedName, int row, int rowCount, int starCount);

// The message of "Separation" for two stars (sky separation and position angle with both
// positions, else pixels and angle).
std::string SeparationMessage(const TStarItem& first, const TStarItem& second);
