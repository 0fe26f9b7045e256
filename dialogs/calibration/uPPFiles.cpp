#include "dialogs/calibration/uPPFiles.h"

#include "core/LibIni.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr const char* kRemovedHeader = "***";
constexpr const char* kOperationsEnd = "---END---";

bool IsHeader(const std::string& line) { return line.size() > 2 && line[0] == '*' && line[1] != '*'; }

std::string HeaderOf(int tag, const std::string& title) {
    return "*" + std::string(1, static_cast<char>('0' + tag / 10)) + static_cast<char>('0' + tag % 10) + title;
}

// CR LF, LF and CR each end a line; a last line without an end counts.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return Utf8FromUtf16(units);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Characters of a UTF-8 text (a byte that starts no sequence counts as one).
size_t CharacterCount(std::string_view text) { return Utf16FromUtf8(text).size(); }

std::u16string Prefix(const std::u16string& text, size_t count) { return text.substr(0, std::min(count, text.size())); }

// The caption up to its first ".".
std::u16string NamePart(const std::string& caption) {
    const std::u16string name = Utf16FromUtf8(caption);
    return name.substr(0, name.find(u'.'));
}

} // namespace

std::vector<std::string> LoadSystemTextLines(const std::string& path) {
    std::string bytes;
    if (!ReadRegularFile(path, kMaxSettingsFileBytes, bytes)) return {};
    if (bytes.starts_with("\xEF\xBB\xBF")) return SplitLines(std::string_view(bytes).substr(3));
    if (bytes.starts_with("\xFF\xFE")) return SplitLines(Utf16BytesToUtf8(std::string_view(bytes).substr(2), false));
    if (bytes.starts_with("\xFE\xFF")) return SplitLines(Utf16BytesToUtf8(std::string_view(bytes).substr(2), true));
    return SplitLines(TextFromSystemCodePage(bytes));
}

bool SaveCrLfLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    if (std::string error; !WriteFileReplacing(path, text, &error)) {
        ShowErrorMessage(TranslateString("Save"), error);
        return false;
    }
    return true;
}

void TPPFiles::LoadFromFile(const std::string& path) {
    lines_ = LoadSystemTextLines(path);
    if (lines_.empty() || lines_.front().empty() || lines_.front()[0] != '*') lines_.clear();
}

void TPPFiles::SaveToFile(const std::string& path) {
    int headers = static_cast<int>(std::count_if(lines_.begin(), lines_.end(), IsHeader));
    for (std::string& line : lines_) {
        if (headers <= kRecentSetHeaderLimit) break;
        if (!IsHeader(line)) continue;
        line = kRemovedHeader;
        --headers;
    }
    std::vector<std::string> kept;
    bool skipping = false;
    for (const std::string& line : lines_) {
        if (line == kRemovedHeader) {
            skipping = true;
            continue;
        }
        if (IsHeader(line)) skipping = false;
        if (!skipping && !line.empty()) kept.push_back(line);
    }
    // The failed write has shown its error box.
    static_cast<void>(SaveCrLfLines(path, kept));
}

std::vector<std::string> TPPFiles::ListTitles() const {
    std::vector<std::string> titles;
    for (const std::string& line : lines_) {
        if (line.size() <= 3 || line[0] != '*') continue;
        const std::string title = Utf8FromUtf16(Prefix(Utf16FromUtf8(line.substr(3)), 99));
        if (std::find(titles.begin(), titles.end(), title) == titles.end()) titles.insert(titles.begin(), title);
    }
    return titles;
}

void TPPFiles::StoreSet(const std::string& title, int tag, const TPreprocEntries& list) {
    if (tag < 10 || tag > 99) return;
    const std::string header = HeaderOf(tag, title);
    std::replace(lines_.begin(), lines_.end(), header, std::string(kRemovedHeader));
    lines_.push_back(header);
    for (const TPreprocEntry& entry : list) lines_.push_back(entry.Path);
}

void TPPFiles::RestoreSet(const std::string& title, int tag, TPreprocEntries& list) const {
    if (tag < 10 || tag > 99) return;
    auto line = std::find(lines_.begin(), lines_.end(), HeaderOf(tag, title));
    if (line == lines_.end()) return;
    for (++line; line != lines_.end() && !line->empty() && (*line)[0] != '*'; ++line)
        list.push_back({(*line)[0] == '#' ? "[ " + *line + " ]" : PreprocFileName(*line), *line});
}

std::vector<TPreprocOperation> LoadOperationsFile(const std::string& path) {
    const std::vector<std::string> lines = LoadSystemTextLines(path);
    std::vector<TPreprocOperation> operations;
    for (size_t i = 0; i + 4 <= lines.size(); i += 4) {
        int32_t code = -1;
        if (!TryParseInt(lines[i + 3], code) || code < 0 || code >= kPreprocOperationCodes) continue;
        operations.push_back({lines[i], lines[i + 1], lines[i + 2], code});
    }
    return operations;
}

void SaveOperationsFile(const std::string& path, const std::vector<TPreprocOperation>& operations) {
    std::vector<std::string> lines;
    for (const TPreprocOperation& op : operations) {
        lines.push_back(op.Caption);
        lines.push_back(op.Value);
        lines.push_back(op.When);
        lines.push_back(FormatInt(op.Code));
    }
    lines.emplace_back(kOperationsEnd);
    static_cast<void>(SaveCrLfLines(path, lines));
}

std::string BuildSetTitle(const std::vector<std::string>& imageCaptions, int otherCount, const std::string& noName) {
    const int n = static_cast<int>(imageCaptions.size());
    if (n + otherCount == 0) return {};
    const std::string suffix =
        "[" + FormatInt(n) + (otherCount > 0 ? "+" + FormatInt(otherCount) : std::string()) + "]";
    if (n == 0) return noName + suffix;
    std::u16string first = NamePart(imageCaptions.front());
    if (n == 1) {
        if (first.size() >= 20) first = Prefix(first, 17) + u"..";
        return Utf8FromUtf16(first) + suffix;
    }
    std::u16string last = NamePart(imageCaptions.back());
    if (first.size() == last.size()) {
        size_t at = 0;
        while (at < first.size() && first[at] == last[at]) ++at;
        if (at > 0 && last[at - 1] >= u'0' && last[at - 1] <= u'9') --at;
        last = Prefix(last.substr(at), 99);
    }
    std::u16string name = first + u"-" + last;
    if (name.size() > 18) name = Prefix(name, 16) + u"..";
    return Utf8FromUtf16(name) + suffix;
}

int LoadPreprocessingSet(std::string_view text, TPreprocSetTarget& target) {
    const std::string utf8 = TextFromSystemCodePage(text);
    if (utf8.empty() || utf8[0] != '#' || CharacterCount(utf8) > kPreprocessingTextLimit) return 0;
    target.ClearFileLists();
    const std::vector<std::string> lines = SplitLines(utf8);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        if (line[0] == '#' || line[0] == ';') {
            if (i == 0 && line != "#PREPROCESSING") return 0;
            continue;
        }
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? std::string() : LowerAscii(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        int tag = 0;
        if (key == "image") tag = kImageListTag;
        if (key == "dark") tag = kDarkListTag;
        if (key == "flat") tag = kFlatListTag;
        if (key == "f.dark") tag = kFlatDarkListTag;
        int32_t number = 0;
        if (tag != 0) {
            if (!IsRegularFile(value)) return 0;
            target.AddFile(tag, value);
        } else if (key == "alignmethod") {
            if (!TryParseInt(value, number)) number = 0;
            target.SetAlignMethod(std::clamp(number, 0, 6));
        } else if (key == "combinemethod") {
            if (!TryParseInt(value, number)) number = 1;
            target.SetResultMethod(std::clamp(number, 1, 6) - 1);
        } else if (key == "extrafilters") {
            if (value == "0" || value == "1") target.SetExtraFilters(value == "1");
        } else if (key == "saveallimages") {
            if (value == "0" || value == "1") target.SetSaveAllImages(value == "1");
        } else if (key == "savedirectory") {
            target.SetSaveFolder(value);
        } else {
            return 0;
        }
    }
    return 1;
}
