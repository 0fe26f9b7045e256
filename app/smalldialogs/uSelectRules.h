#pragma once
// The rows of the image selection dialog: their cell texts and their sort orders.
#include <optional>
#include <string>
#include <vector>

class TVelmoDocument;

struct TSelectRow {
    TVelmoDocument* document = nullptr;
    int number = 0;
    std::string shortName;
    int width = 0;
    int height = 0;
    std::string date; // DATE-OBS and its time text joined by a blank
    std::optional<double> jd;
    bool reference = false;
};

// Column 0 "#" + number, 1 the name (with " " + self for the reference), 2 the size, 3 the date
// with its first "T" made a blank; each text starts with a blank.
std::string SelectCellText(const TSelectRow& row, int column, const std::string& selfText);
// The size is shown in orange-red when a reference exists and this image differs from it.
bool SelectSizeDiffers(const TSelectRow& row, int referenceWidth, int referenceHeight);

// Sorts by column 0 number, 1 name without case, 2 width, height, number, 3 observation date
// (a row without date equals every other).
void SortSelectRows(std::vector<TSelectRow>& rows, int column, bool descending);

// Clicking a header sorts it ascending, the same header again descending, and so on.
class TSelectSortState {
public:
    void Reset() { descendingColumn_ = -1; }
    // The direction of this click's sort.
    bool ClickDescending(int column);

private:
    int descendingColumn_ = -1;
};

// Two presses on the same row at most 500 ms apart.
bool IsSelectDoubleClick(int row, double now, int lastRow, double lastTime);
