/*
 * Reads and writes settings as lists of text lines, in two forms that share the loading and saving
 * functions at the top. Option objects go through a field table: WriteObjectToIni appends a
 * section to the caller's list, and ReadObjectFromIni finds the values again and hands them to
 * each field's parser. TIniFile instead loads a file into sections and entries at construction,
 * answers and changes them in memory, and leaves the disk alone until Save turns them back into
 * lines. A missing or malformed value keeps the current one or gives the fallback.
 */
#include "core/LibIni.h"

#include "core/LibNumText.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";


// A line of the keyed file as text writes it: UTF-8 without control characters. Anything else is
// not a setting and is not kept, so it is never written back.
bool IsSettingsText(std::string_view line) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative there and count as control characters. Tabs are kept.
    return IsValidUtf8(line) &&
           std::none_of(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127; });
}

// Keeps a written text on one line. Without it a value holding a line break and then [x] would be
// read back as a new section. CR LF becomes two blanks, since each character is replaced by
// itself.
std::string SingleLine(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

} // namespace

TStringLines LoadUtf8Strings(const std::string& fileName, std::size_t maxBytes) {
    TStringLines lines;
    std::string text;
    // One byte more than the limit is asked for, so that a file that just fits can be told from a
    // longer one. SIZE_MAX is passed unchanged because adding 1 would wrap to 0.
    if (!ReadRegularFile(fileName, maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1, text)) return lines;
    if (text.size() > maxBytes) {
        // A file longer than the limit keeps the complete lines within it.
        const size_t lastEnd = text.find_last_of("\r\n", maxBytes - 1);
        // With a limit of 8, the 9 characters of ab, LF, cdefgh have their last line end at index
        // 2, so the text is cut to 3 and only ab remains. Without a line end within the limit
        // nothing is kept.
        text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    std::string_view rest(text);
    if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        // CR LF counts as one line end, while two LF in a row give an empty line between them. A
        // line end at the very end of the text adds no further line, because the loop stops once
        // rest is empty.
        const size_t next = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? end + 2 : end + 1;
        rest.remove_prefix(next);
    }
    return lines;
}

bool WriteUtf8Lines(const std::string& fileName, const TStringLines& lines, bool byteOrderMark) {
    std::string text = byteOrderMark ? std::string(kByteOrderMark) : std::string();
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return WriteFileReplacing(fileName, text);
}

bool SameStrings(const TStringLines& a, const TStringLines& b) { return a == b; }

bool SaveUtf8StringsIfChanged(const std::string& fileName, const TStringLines& lines, bool byteOrderMark) {
    // The same lines never take more than CR LF line ends and the mark: a larger file differs.
    std::size_t sameAtMost = kByteOrderMark.size() + 1;
    for (const std::string& line : lines) sameAtMost += line.size() + 2;
    if (::access(fileName.c_str(), F_OK) == 0 && SameStrings(LoadUtf8Strings(fileName, sameAtMost), lines)) return true;
    if (WriteUtf8Lines(fileName, lines, byteOrderMark)) return true;
    ShowWriteError();
    return false;
}

// ---- Option objects ----

std::string IniValueText(int32_t value) { return FormatInt(value); }
std::string IniValueText(bool value) { return value ? "True" : "False"; }
std::string IniValueText(double value) { return FormatGeneral(value, 15); }
std::string IniValueText(float value) { return FormatGeneral(value, 15); }
std::string IniValueText(const std::string& value) { return value; }

bool IniParseValue(std::string_view text, int32_t& value) { return TryParseInt(text, value); }

bool IniParseValue(std::string_view text, bool& value) {
    // The order carries the meaning: index 1 is true. Digits such as 1 are not accepted, only the
    // two words in either case.
    static constexpr std::array<std::string_view, 2> names = {"False", "True"};
    const int i = FindEnumIdentifier(names, text);
    if (i < 0) return false;
    value = i == 1;
    return true;
}

bool IniParseValue(std::string_view text, double& value) { return TryParseDouble(text, value); }

bool IniParseValue(std::string_view text, float& value) {
    double v = 0;
    // The bound is the largest finite float. A larger double such as 1e39 is refused because
    // converting it to float has no defined result.
    if (!TryParseDouble(text, v) || v > 3.4028234663852886e38 || v < -3.4028234663852886e38) return false;
    value = static_cast<float>(v);
    return true;
}

bool IniParseValue(std::string_view text, std::string& value) {
    value = text;
    return true;
}

int FindEnumIdentifier(std::span<const std::string_view> names, std::string_view text) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameTextAscii(names[i], text)) return static_cast<int>(i);
    return -1;
}

std::string IniSectionName(std::string_view className, int index) {
    std::string out = "[";
    // TCamera with index 2 gives [Camera2], with index 0 [Camera]. The test for an empty name is
    // needed because substr(1) throws on an empty text.
    if (!className.empty()) out += className.substr(1);
    if (index > 0) out += std::to_string(index);
    return out + "]";
}

int FindIniValueLine(std::string_view name, const TStringLines& list, int startIndex) {
    for (size_t i = static_cast<size_t>(std::max(startIndex, 0)); i < list.size(); ++i) {
        const std::string& line = list[i];
        if (line.size() <= 2) continue;
        // Stopping here keeps the search inside one section, provided startIndex lies after that
        // section's own header line.
        if (line.front() == '[') break;
        // The check for = directly after the name keeps Gain from matching GainMax=3, and the
        // length test makes that index valid.
        if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=')
            return static_cast<int>(i);
    }
    return -1;
}

// Only appends, and does not look for a section of the same name already in the list.
// ReadObjectFromIni takes the first match, so a second copy would go unread.
void WriteObjectToIni(TStringLines& list, std::string_view className, std::span<const TIniField> fields,
                      const void* object, int index) {
    list.emplace_back();
    list.push_back(IniSectionName(className, index));
    for (const TIniField& field : fields) {
        const std::string_view name = field.name;
        if (name.ends_with('_')) continue;
        list.push_back(std::string(name) + "=" + field.get(object));
    }
}

void ReadObjectFromIni(const TStringLines& list, std::string_view className, std::span<const TIniField> fields,
                       void* object, int index) {
    const std::string section = IniSectionName(className, index);
    size_t sectionLine = 0;
    while (sectionLine < list.size() && !SameTextAscii(list[sectionLine], section)) ++sectionLine;
    if (sectionLine == list.size()) return;
    for (const TIniField& field : fields) {
        // Each field is searched from the top of the section, so the order of the lines in the
        // file does not matter.
        const int line = FindIniValueLine(field.name, list, static_cast<int>(sectionLine) + 1);
        if (line < 0) continue;
        const std::string& text = list[static_cast<size_t>(line)];
        // Splits at the first =, which the match above guarantees, so the value may contain
        // further ones. The result of set is not needed: a failed parse leaves the field as it
        // was.
        field.set(object, std::string_view(text).substr(text.find('=') + 1));
    }
}

// ---- Keyed ini files ----

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    // Points into sections_, whose growth can move the elements, so it is taken anew after each
    // section is added.
    TSection* current = nullptr;
    for (const std::string& line : LoadUtf8Strings(fileName_, kMaxSettingsFileBytes)) {
        if (!IsSettingsText(line)) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({line.substr(1, line.size() - 2), {}});
            current = &sections_.back();
            continue;
        }
        const size_t eq = line.find('=');
        // Drops lines before the first section, lines without = and lines with an empty key; blank
        // lines go the same way.
        if (current == nullptr || eq == std::string::npos || eq == 0) continue;
        current->entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
}

// Sections of the same name are not merged: when the first lacks the key, the search goes on in
// the next. Of duplicate keys the first wins.
const TIniFile::TEntry* TIniFile::Find(std::string_view section, std::string_view key) const {
    for (const TSection& s : sections_) {
        if (!SameTextAscii(s.name, section)) continue;
        for (const TEntry& e : s.entries)
            if (SameTextAscii(e.key, key)) return &e;
    }
    return nullptr;
}

TIniFile::TEntry* TIniFile::Find(std::string_view section, std::string_view key) {
    // as_const selects the const overload; without it this function would call itself endlessly.
    // Casting the const away is valid because this object is not const.
    return const_cast<TEntry*>(std::as_const(*this).Find(section, key));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    const TEntry* e = Find(section, key);
    return e ? e->value : std::string(fallback);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    int32_t value = fallback;
    const TEntry* e = Find(section, key);
    return e && TryParseInt(e->value, value) ? value : fallback;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (TEntry* e = Find(section, key)) {
        e->value = SingleLine(value);
        return;
    }
    TSection* target = nullptr;
    // The loop runs to the end, so the last of several sections with this name takes the new
    // entry. Find goes through them all and will still see it.
    for (TSection& s : sections_)
        if (SameTextAscii(s.name, section)) target = &s;
    if (target == nullptr) {
        sections_.push_back({SingleLine(section), {}});
        target = &sections_.back();
    }
    target->entries.push_back({SingleLine(key), SingleLine(value)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, FormatInt(value));
}

bool TIniFile::Save() const {
    TStringLines lines;
    for (const TSection& s : sections_) {
        if (!lines.empty()) lines.emplace_back();
        lines.push_back("[" + s.name + "]");
        for (const TEntry& e : s.entries) lines.push_back(e.key + "=" + e.value);
    }
    return SaveUtf8StringsIfChanged(fileName_, lines, false);
}
