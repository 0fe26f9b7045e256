#pragma once
// The program's settings files: UTF-8 line lists, written through a temporary file and a rename
// and only when their lines changed; option objects stored one section per object, one
// Name=Value line per field, through a field table per class (declaration order).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using TStringLines = std::vector<std::string>;

// The lines of a UTF-8 text file (byte-order mark dropped; CR LF, LF or CR end a line); empty
// when the file is missing, unreadable or not a regular file. Of a file longer than maxBytes
// the complete lines in its first maxBytes.
TStringLines LoadUtf8Strings(const std::string& fileName, std::size_t maxBytes = SIZE_MAX);
// No settings file of the program comes near this; a larger one is read that far.
inline constexpr std::size_t kMaxSettingsFileBytes = 4u << 20;
// Writes the lines (each ending in LF, after a byte-order mark when asked) to a temporary file
// beside fileName and renames it over fileName; false, with the old file untouched, on any error.
bool WriteUtf8Lines(const std::string& fileName, const TStringLines& lines, bool byteOrderMark);
// Writes nothing when the file already holds the same lines. A failed write is reported with
// ShowWriteError and gives false.
[[nodiscard]] bool SaveUtf8StringsIfChanged(const std::string& fileName, const TStringLines& lines, bool byteOrderMark = true);
bool SameStrings(const TStringLines& a, const TStringLines& b);

// ---- Option objects ----

// One stored field of an option class: its key and how its value becomes text and back.
// set returns false, leaving the field unchanged, when the text is not a value of the field.
struct TIniField {
    const char* name;
    std::string (*get)(const void* object);
    bool (*set)(void* object, std::string_view text);
};

// Identifiers of an enumeration stored by name: specialise with
// `static constexpr std::array<std::string_view, N> Names` in the enumeration's order.
template <class E> struct TEnumIdentifiers;

std::string IniValueText(int32_t value);
std::string IniValueText(bool value);
std::string IniValueText(double value);
std::string IniValueText(float value);
std::string IniValueText(const std::string& value);
bool IniParseValue(std::string_view text, int32_t& value);
bool IniParseValue(std::string_view text, bool& value);
bool IniParseValue(std::string_view text, double& value);
bool IniParseValue(std::string_view text, float& value);
bool IniParseValue(std::string_view text, std::string& value);
// Index of the identifier in names, compared without regard to ASCII case; -1 when absent.
int FindEnumIdentifier(std::span<const std::string_view> names, std::string_view text);

template <class E>
    requires std::is_enum_v<E>
std::string IniValueText(E value) {
    const auto& names = TEnumIdentifiers<E>::Names;
    const auto i = static_cast<size_t>(value);
    return i < names.size() ? std::string(names[i]) : std::to_string(i);
}

template <class E>
    requires std::is_enum_v<E>
bool IniParseValue(std::string_view text, E& value) {
    const int i = FindEnumIdentifier(TEnumIdentifiers<E>::Names, text);
    if (i < 0) return false;
    value = static_cast<E>(i);
    return true;
}

template <auto Member> struct TIniMember;
template <class C, class T, T C::*Member> struct TIniMember<Member> {
    static std::string Get(const void* object) { return IniValueText(static_cast<const C*>(object)->*Member); }
    static bool Set(void* object, std::string_view text) {
        return IniParseValue(text, static_cast<C*>(object)->*Member);
    }
};

// A field table entry whose key is the field's own name.
#define INI_FIELD(Class, Field) \
    TIniField { #Field, &TIniMember<&Class::Field>::Get, &TIniMember<&Class::Field>::Set }

// "[" + the class name from its second character + the index when above 0 + "]".
std::string IniSectionName(std::string_view className, int index);
// From startIndex on: skips lines of 2 characters or less, stops at the first line that begins
// with "[", and gives the first line that begins with name + "=" (case-sensitive); -1 when none.
int FindIniValueLine(std::string_view name, const TStringLines& list, int startIndex);

// An empty line, the section line, then Name=Value per field; fields whose names end in "_"
// are not stored.
void WriteObjectToIni(TStringLines& list, std::string_view className, std::span<const TIniField> fields,
                      const void* object, int index);
// Finds the section line without regard to case; a missing section or key, or a value that does
// not parse, keeps the field's current value.
void ReadObjectFromIni(const TStringLines& list, std::string_view className, std::span<const TIniField> fields,
                       void* object, int index);

// Option classes give `static constexpr std::string_view ClassName` and `static std::span<const
// TIniField> Fields()`.
template <class C> void WriteObjectToIni(TStringLines& list, const C& object, int index) {
    WriteObjectToIni(list, C::ClassName, C::Fields(), &object, index);
}
template <class C> void ReadObjectFromIni(const TStringLines& list, C& object, int index) {
    ReadObjectFromIni(list, C::ClassName, C::Fields(), &object, index);
}

// ---- Keyed ini files (the registry record) ----

// Sections of Key=Value lines; section and key names compare without regard to ASCII case.
// Values are single lines: a line break in a written value becomes a blank. Of the file the first
// kMaxSettingsFileBytes are read, and lines that are not text (invalid UTF-8, control
// characters) or neither a section nor Key=Value are dropped.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // The value as a decimal integer, the fallback when missing or not one.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Rewrites the file when its lines changed (SaveUtf8StringsIfChanged, no byte-order mark).
    [[nodiscard]] bool Save() const;

private:
    struct TEntry {
        std::string key, value;
    };
    struct TSection {
        std::string name;
        std::vector<TEntry> entries;
    };
    const TEntry* Find(std::string_view section, std::string_view key) const;
    TEntry* Find(std::string_view section, std::string_view key);

    std::string fileName_;
    std::vector<TSection> sections_;
};

