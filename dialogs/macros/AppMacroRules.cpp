/*
 * Turns the texts and numbers of a macro batch into output paths, list entries and gauge values.
 * The path functions build on one another: MacroResultPath renames inside the source's folder and
 * passes the outcome to MacroOutputPath, and CountReplacedSources runs it over the list to find
 * the sources that would be overwritten. Nothing is kept between calls; the time of the last
 * redraw belongs to the caller.
 */
#include "dialogs/macros/AppMacroRules.h"

#include "core/LibStrings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int64_t kRedrawPauseMs = 40;

size_t NameStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

TMacroNumbering ParseMacroNumbering(const std::string& text) {
    TMacroNumbering numbering;
    // The width counts characters, leading zeros included: "0007" gives First 7 and Width 4, while
    // "12a" gives First 0 and Width 3.
    numbering.Width = std::max(1, static_cast<int>(text.size()));
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        numbering.First = std::stoi(text);
    return numbering;
}

std::string MacroOutputName(const std::string& prefix, int width, int number) {
    char digits[32];
    // The precision pads with zeros and never cuts digits: width 4 turns 12 into "0012.fit" and
    // 12345 into "12345.fit".
    std::snprintf(digits, sizeof digits, "%.*d.fit", width, number);
    return prefix + digits;
}

std::string MacroOutputPath(const std::string& path, const std::string& folder, int format) {
    std::string result = folder.empty() ? path : IncludeBackslash(folder) + path.substr(NameStart(path));
    const char* extension = nullptr;
    switch (format) {
    case mfPngFits:
    case mfPng16:
    case mfPng8: extension = ".png"; break;
    case mfJpeg: extension = ".jpg"; break;
    case mfBmp: extension = ".bmp"; break;
    default: return result;
    }
    const size_t dot = result.rfind('.');
    // The last dot counts only inside the file name: "/a.b/img" keeps its folder and becomes
    // "/a.b/img.jpg" for mfJpeg.
    if (dot != std::string::npos && dot >= NameStart(result)) result.erase(dot);
    return result + extension;
}

std::string MacroResultPath(const std::string& source, int index, const TMacroOutputNaming& naming) {
    // With prefix "Test", width 4, first number 5 and index 2, "/d/a.fit" becomes
    // "/d/Test0007.fit", which mfPng16 then turns into "/d/Test0007.png".
    const std::string named =
        naming.Rename ? source.substr(0, NameStart(source)) +
                            MacroOutputName(naming.Prefix, naming.NumberWidth, naming.FirstNumber + index)
                      : source;
    return MacroOutputPath(named, naming.Folder, naming.Format);
}

int CountReplacedSources(const std::vector<std::string>& sources, const TMacroOutputNaming& naming) {
    // Compares the paths as text, without asking the disk: "/a/./b.fit" equals "/a/b.fit", but
    // links are not followed.
    const auto same = [](const std::string& a, const std::string& b) {
        return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    };
    // The results are gathered first, since one entry's result may replace another entry's source.
    // Skipped entries still use up their index, which keeps the numbers those of the list.
    std::vector<std::string> results;
    for (size_t k = 0; k < sources.size(); ++k)
        if (!sources[k].empty()) results.push_back(MacroResultPath(sources[k], static_cast<int>(k), naming));
    int replaced = 0;
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::string& source = sources[k];
        if (source.empty()) continue;
        // A file listed twice is replaced once.
        const bool earlier = std::any_of(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(k),
                                         [&](const std::string& s) { return !s.empty() && same(s, source); });
        if (earlier) continue;
        if (std::any_of(results.begin(), results.end(), [&](const std::string& r) { return same(r, source); }))
            ++replaced;
    }
    return replaced;
}

bool MacroPrefixCharAccepted(char32_t c) {
    return c != U' ' && c != U'*' && c != U'<' && c != U'>' && c != U'?' && c != U'|' && c != U'\b';
}

bool MacroNumberCharAccepted(char32_t c) { return c >= U'0' && c <= U'9'; }

TMacroImageEntry MacroEntryFromListItem(const std::string& item, const std::string& folder) {
    if (item.find("[ #") == std::string::npos) return {item, IncludeBackslash(folder) + item};
    // "[ #3 a.fit ]" keeps its text as caption; the path runs from the "#" and drops the last two
    // characters, giving "#3 a.fit".
    const size_t open = item.find('[');
    const size_t hash = item.find('#');
    const size_t end = item.size() >= 2 ? item.size() - 2 : 0;
    return {item.substr(open), hash < end ? item.substr(hash, end - hash) : std::string()};
}

bool MacroFileFitsFilter(const std::string& name, const std::string& filterText) {
    const std::string base = name.substr(NameStart(name));
    const size_t firstDot = base.find('.');
    if (firstDot == std::string::npos || firstDot == 0) return false;
    // Any case: both in upper case.
    const std::string extension = UpperCaseAscii(base.substr(base.rfind('.')));
    const size_t found = UpperCaseAscii(filterText).find(extension);
    return found != std::string::npos && found > 0;
}

bool AddMacroEntries(std::vector<TMacroImageEntry>& list, const std::vector<TMacroImageEntry>& added) {
    bool any = false;
    for (const TMacroImageEntry& entry : added) {
        // The search covers entries appended in this same call, so duplicates within added are
        // dropped too.
        const bool listed = std::any_of(list.begin(), list.end(),
                                        [&](const TMacroImageEntry& e) { return e.Caption == entry.Caption; });
        if (listed) continue;
        list.push_back(entry);
        any = true;
    }
    return any;
}

TMacroProgressStep MacroProgressUpdate(int total, int position, int part, int partCount, int64_t now,
                                       int64_t& lastRedraw) {
    // In 64 bits, as the products may exceed an int. Position 50 of 100 in part 1 of 4 (parts
    // count from 0) becomes 150 of 400, a gauge of 37.
    int64_t whole = total;
    int64_t at = position;
    if (partCount > 0) {
        at += whole * part;
        whole *= partCount;
    }
    TMacroProgressStep step;
    if (whole <= 0 || at >= whole || now - lastRedraw <= kRedrawPauseMs) return step;
    lastRedraw = now;
    step.Redraw = true;
    step.Gauge = static_cast<int>(at * 100 / whole);
    return step;
}

std::string MacroPercentText(int progress, int maximum) {
    // Rounds down: 1 of 3 gives 33 %.
    const int64_t percent = maximum > 0 ? static_cast<int64_t>(progress) * 100 / maximum : 0;
    return std::to_string(percent) + " %";
}
