#pragma once
// The header window's rules apart from its widgets: the colours of the parts of a card and the
// protection of the first five cards.
#include <cstdint>
#include <string_view>
#include <vector>

// Columns First..Last (0-based, inclusive) get the colour, 0x00RRGGBB, as text or as background.
struct THeaderSpan {
    int First = 0;
    int Last = 0;
    uint32_t Colour = 0;
    bool Background = false;
};
inline constexpr uint32_t kKeywordBackground = 0xE0E0FF;
inline constexpr uint32_t kStringColour = 0x000080;
inline constexpr uint32_t kCommentColour = 0x808080;
inline constexpr int kProtectedLines = 5;

// Keyword (with "=" in column 9), quoted string value from column 11, "/" comment.
std::vector<THeaderSpan> HeaderLineSpans(std::string_view line);
// Whether a key may change the text on that line (0-based).
bool CanEditHeaderLine(bool protect, int line);
