#include "views/HeaderRules.h"

#include <algorithm>

std::vector<THeaderSpan> HeaderLineSpans(std::string_view line) {
    std::vector<THeaderSpan> spans;
    const int length = static_cast<int>(line.size());
    if (length > 8 && line[8] == '=') spans.push_back({0, 7, kKeywordBackground, true});
    int comment = 32; // 1-based column where a comment is expected
    if (length > 10 && line[10] == '\'') {
        const std::size_t close = line.substr(0, std::min<std::size_t>(line.size(), 80)).find('\'', 11);
        if (close == std::string_view::npos) return spans;
        const int q = static_cast<int>(close) + 1;
        spans.push_back({10, q - 1, kStringColour, false});
        if (q > 30) comment = q + 2;
    }
    if (length >= comment && line[static_cast<std::size_t>(comment - 1)] == '/')
        spans.push_back({comment - 1, length - 1, kCommentColour, false});
    return spans;
}

bool CanEditHeaderLine(bool protect, int line) { return !protect || line >= kProtectedLines; }
