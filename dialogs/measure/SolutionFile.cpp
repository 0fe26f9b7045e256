#include "dialogs/measure/SolutionFile.h"

#include "core/LibNumText.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"

#include <string_view>
#include <vector>

namespace {
// Title and numbers are a few hundred bytes; anything far larger is not such a file.
constexpr std::size_t kMaxFileBytes = 1 << 16;
constexpr std::size_t kNumberWidth = 23;
} // namespace

bool WriteSolutionFile(const std::string& fileName, const std::string& title, std::span<const double> values) {
    std::string text = title + "\r\n";
    for (double v : values) {
        const std::string number = FormatExponent(v, 15, 4);
        if (number.size() < kNumberWidth) text.append(kNumberWidth - number.size(), ' ');
        text += number + "\r\n";
    }
    return WriteFileReplacing(fileName, text);
}

bool ReadSolutionFile(const std::string& fileName, std::span<double> values) {
    std::string bytes;
    if (!ReadRegularFile(fileName, kMaxFileBytes, bytes)) return false;
    std::vector<double> read;
    std::string_view rest(bytes);
    bool title = true;
    while (read.size() < values.size() && !rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (title) {
            title = false;
            continue;
        }
        double v = 0;
        if (!TryParseDoublePrefix(line, v)) return false;
        read.push_back(v);
    }
    if (read.size() < values.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = read[i];
    return true;
}
