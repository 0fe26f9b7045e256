// The stored line of an annotation: kind, optional text section, nine integers.
#include "views/Annotation.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <cmath>
#include <vector>

namespace {

int32_t RoundToInt32(double v) { return static_cast<int32_t>(SafeRound(v)); }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// A colour is a 32-bit value; one outside that range would not read back as written.
bool ParseColour(double value, uint32_t& colour) {
    if (!(value >= 0 && value <= 4294967295.0)) return false;
    colour = static_cast<uint32_t>(std::nearbyint(value));
    return true;
}

} // namespace

std::string TAnnotation::FormatLine() const {
    std::string line = FormatIntZeroPadded(Kind, 2);
    const std::string stored = Kind == akLogo ? Text + ">" + LogoFileName() : Text;
    if (!stored.empty()) {
        line += ">" + PercentEncode(stored) + "[" + FontName + "#" + FormatInt(FontSize) + " " + FormatInt(FontStyle) +
                " " + FormatInt(TextPosition) + "]";
    }
    for (int64_t value : {int64_t{Rect.X1}, int64_t{Rect.Y1}, int64_t{Rect.X2}, int64_t{Rect.Y2}, int64_t{TextColor},
                          int64_t{ShapeColor}, int64_t{LineWidth}, int64_t{Sections}, int64_t{Transparency}})
        line += " " + FormatInt(value);
    return line;
}

bool TAnnotation::ParseLine(std::string_view line) {
    std::vector<double> values;
    if (line.size() <= 3 || SplitNumbers(line, 1, values, false, false) < 1) return false;
    // The kind is the line's two-digit field: a larger one would not read back as written.
    const int64_t kind = SafeRound(values[0]);
    if (kind < 0 || kind > 99) return false;
    Kind = static_cast<uint8_t>(kind);

    std::string_view rest = line.substr(1);
    if (IsDecimalDigit(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '>') {
        rest.remove_prefix(1);
        // The last "]" and the last "[" before it, so that the text may hold both.
        const size_t close = rest.rfind(']');
        if (close == std::string_view::npos) return false;
        const std::string_view section = rest.substr(0, close);
        const size_t open = section.rfind('[');
        if (open == std::string_view::npos) return false;
        Text = PercentDecode(section.substr(0, open));
        if (Kind == akLogo) {
            const size_t mark = Text.rfind('>');
            if (mark == std::string::npos) {
                Text.clear();
            } else {
                const std::string file = Text.substr(mark + 1);
                Text.resize(mark);
                SetLogoFile(file);
            }
        }
        const std::string_view font = section.substr(open + 1);
        const size_t hash = font.find('#');
        if (hash == std::string_view::npos) return false;
        FontName = std::string(font.substr(0, hash));
        if (SplitNumbers(font.substr(hash + 1), 3, values, false, false) < 3) return false;
        FontSize = RoundToInt32(values[0]);
        FontStyle = RoundToInt32(values[1]);
        TextPosition = static_cast<uint8_t>(SafeRound(values[2]));
        rest.remove_prefix(close + 1);
    }
    if (SplitNumbers(rest, 9, values, false, false) < 9) return false;
    if (!ParseColour(values[4], TextColor) || !ParseColour(values[5], ShapeColor)) return false;
    Rect = {RoundToInt32(values[0]), RoundToInt32(values[1]), RoundToInt32(values[2]), RoundToInt32(values[3])};
    LineWidth = RoundToInt32(values[6]);
    Sections = RoundToInt32(values[7]);
    Transparency = RoundToInt32(values[8]);
    return true;
}
