#include "app/smalldialogs/uSelectRules.h"

#include <algorithm>
#include <cctype>

std::string SelectCellText(const TSelectRow& row, int column, const std::string& selfText) {
    switch (column) {
    case 0: return " #" + std::to_string(row.number);
    case 1: return " " + row.shortName + (row.reference ? " " + selfText : std::string());
    case 2: return " " + std::to_string(row.width) + " x " + std::to_string(row.height);
    case 3: {
        std::string date = row.date;
        if (const size_t t = date.find('T'); t != std::string::npos) date[t] = ' ';
        return " " + date;
    }
    default: return {};
    }
}

bool SelectSizeDiffers(const TSelectRow& row, int referenceWidth, int referenceHeight) {
    const bool hasReference = referenceWidth != 0 || referenceHeight != 0;
    return hasReference && (row.width != referenceWidth || row.height != referenceHeight);
}

static std::string Lower(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// -1, 0, 1 as a is before, equal to or after b in ascending order.
static int CompareRows(const TSelectRow& a, const TSelectRow& b, int column) {
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
    case 0: return sign(a.number, b.number);
    case 1: return sign(Lower(a.shortName), Lower(b.shortName));
    case 2: {
        const auto key = [](const TSelectRow& r) { return r.width * 20000.1 + r.height + r.number * 0.001; };
        return sign(key(a), key(b));
    }
    case 3: return a.jd && b.jd ? sign(*a.jd, *b.jd) : 0;
    default: return 0;
    }
}

void SortSelectRows(std::vector<TSelectRow>& rows, int column, bool descending) {
    // Rows without a date equal every other, which is no strict weak order: an insertion sort
    // keeps such a comparison well defined.
    for (size_t i = 1; i < rows.size(); ++i) {
        for (size_t j = i; j > 0; --j) {
            const int c = CompareRows(rows[j - 1], rows[j], column);
            if (descending ? c >= 0 : c <= 0) break;
            std::swap(rows[j - 1], rows[j]);
        }
    }
}

bool TSelectSortState::ClickDescending(int column) {
    const bool descending = descendingColumn_ == column;
    descendingColumn_ = descending ? -1 : column;
    return descending;
}

bool IsSelectDoubleClick(int row, double now, int lastRow, double lastTime) {
    return row == lastRow && now - lastTime <= 500;
}
