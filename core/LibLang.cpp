#include "core/LibLang.h"

#include "core/LibFolders.h"
#include "core/LibIni.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxTranslationChars = 100;

struct TLangLine {
    std::string text; // Name=Value
    uint32_t hash;    // of Name
};

std::mutex gLangLock;
std::vector<TLangLine> gTable;
bool gLogging = false;
std::unique_ptr<TStringLines> gMissing;

// Length of the UTF-8 sequence that starts at s[i]; 1 for a byte that does not start a valid one.
size_t SequenceLength(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const size_t n = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (n == 1 || i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

uint32_t DecodeAt(std::string_view s, size_t i, size_t n) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (n) {
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return b(0);
    }
}

// Byte length of the first maxChars characters of s.
size_t PrefixOfChars(std::string_view s, size_t maxChars) {
    size_t i = 0;
    for (size_t chars = 0; i < s.size() && chars < maxChars; ++chars) i += SequenceLength(s, i);
    return i;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void LogMissingLocked(std::string_view text) {
    if (!gMissing) gMissing = std::make_unique<TStringLines>();
    if (std::find(gMissing->begin(), gMissing->end(), text) == gMissing->end()) gMissing->emplace_back(text);
}

} // namespace

std::string LanguageFileName(std::string_view code) { return "QLng6_" + std::string(code) + ".ini"; }

uint32_t LangHash(std::string_view text) {
    uint32_t hash = 7;
    uint32_t index = 0;
    const auto add = [&](uint32_t unit) { hash += (13 * index++ + 79) * (unit & 0xFF); };
    for (size_t i = 0; i < text.size();) {
        const size_t n = SequenceLength(text, i);
        const uint32_t code = DecodeAt(text, i, n);
        if (code >= 0x10000) {
            add(0xD800 + ((code - 0x10000) >> 10));
            add(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            add(code);
        }
        i += n;
    }
    return hash;
}

bool LoadLanguage(const std::string& fileName) {
    if (::access(fileName.c_str(), F_OK) != 0) return false;
    std::vector<TLangLine> table;
    for (std::string& line : LoadUtf8Strings(fileName)) {
        if (line.find("^p") != std::string::npos) line = ReplaceAll(std::move(line), "^p", "\r\n");
        const size_t eq = line.find('=');
        const uint32_t hash = LangHash(eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq));
        table.push_back({std::move(line), hash});
    }
    std::lock_guard lock(gLangLock);
    gTable = std::move(table);
    return true;
}

void ClearLanguage() {
    std::lock_guard lock(gLangLock);
    gTable.clear();
}

size_t LanguageLineCount() {
    std::lock_guard lock(gLangLock);
    return gTable.size();
}

void TranslateText(std::string_view text, std::string& result) {
    result = text;
    if (text.empty()) return;
    std::lock_guard lock(gLangLock);
    if (gTable.empty()) return;
    const uint32_t hash = LangHash(text);
    const TLangLine* match = nullptr;
    for (const TLangLine& line : gTable)
        if (line.hash == hash && line.text.starts_with(text)) match = &line;
    if (match == nullptr) {
        if (gLogging) LogMissingLocked(text);
        return;
    }
    const std::string_view value = std::string_view(match->text).substr(std::min(match->text.size(), text.size() + 1));
    result = value.substr(0, PrefixOfChars(value, kMaxTranslationChars));
}

std::string TranslateString(std::string_view text) {
    std::string result;
    TranslateText(text, result);
    return result;
}

void TranslateBuffer(char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    const std::string result = TranslateString(std::string_view(buffer, ::strnlen(buffer, capacity)));
    size_t n = 0;
    while (n < result.size()) {
        const size_t next = n + SequenceLength(result, n);
        if (next > capacity - 1) break;
        n = next;
    }
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
}

void StartMissingLog() {
    std::lock_guard lock(gLangLock);
    gLogging = true;
}

void StopMissingLog() {
    std::lock_guard lock(gLangLock);
    gLogging = false;
}

void SaveMissingStrings() {
    std::unique_ptr<TStringLines> missing;
    {
        std::lock_guard lock(gLangLock);
        missing = std::move(gMissing);
        gLogging = false;
    }
    // A failed write shows its own error box.
    if (missing)
        static_cast<void>(SaveUtf8StringsIfChanged(GetConfigFolder(kProductFolderName) + std::string(kMissingStringsFileName),
                                                   *missing, false));
}
