#include "core/LibAutosave.h"

#include "core/LibFolders.h"

#include <unistd.h>

namespace {

// Shift of the character at position i: kShift[(i + 1) % 8].
constexpr int kShift[8] = {3, 1, 4, 1, 5, 9, 2, 6};

bool IsKeyChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || c == '?'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

// Values stay on their line: backslash, CR and LF are written as \\, \r and \n.
std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string UnescapeValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '\\' && (next == '\\' || next == 'r' || next == 'n')) {
            out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view KeyOf(std::string_view line) {
    const size_t percent = line.find('%');
    return percent == std::string_view::npos ? std::string_view() : line.substr(0, percent);
}

} // namespace

std::string TAutosaver::FilePath(std::string_view folderName, std::string_view fileName) {
    return GetConfigFolder(folderName) + std::string(fileName);
}

bool TAutosaver::LoadFromFile(std::string_view folderName, std::string_view fileName) {
    const std::string path = FilePath(folderName, fileName);
    if (::access(path.c_str(), R_OK) != 0) return false;
    TStringLines lines = LoadUtf8Strings(path);
    if (lines != lines_) {
        lines_ = std::move(lines);
        Changed.Notify();
    }
    return true;
}

bool TAutosaver::SaveToFile(std::string_view folderName, std::string_view fileName) const {
    return SaveUtf8StringsIfChanged(FilePath(folderName, fileName), lines_);
}

void TAutosaver::SetValue(std::string_view key, std::string_view value) {
    if (key.empty()) return;
    const std::string line = std::string(key) + "%" + EscapeValue(value);
    for (size_t i = lines_.size(); i-- > 0;) {
        if (KeyOf(lines_[i]) == key) {
            if (lines_[i] == line) return;
            lines_[i] = line;
            Changed.Notify();
            return;
        }
    }
    lines_.push_back(line);
    Changed.Notify();
}

std::string TAutosaver::EncodeControlKey(std::string_view formName, std::string_view controlName) {
    std::string key = UpperCase(formName) + "?" + UpperCase(controlName);
    for (size_t i = 0; i < key.size(); ++i) {
        if (!IsKeyChar(key[i])) throw EEncodeIden();
        key[i] = static_cast<char>(key[i] + kShift[(i + 1) % 8]);
    }
    return key;
}

bool TAutosaver::DecodeControlKey(std::string_view key, std::string& formName, std::string& controlName) {
    std::string plain(key);
    for (size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<char>(plain[i] - kShift[(i + 1) % 8]);
        if (!IsKeyChar(plain[i])) return false;
    }
    const size_t mark = plain.find('?');
    if (mark == std::string::npos || mark == 0 || mark + 1 == plain.size()) return false;
    formName = plain.substr(0, mark);
    controlName = plain.substr(mark + 1);
    return true;
}

std::vector<std::pair<std::string, std::string>> TAutosaver::FormValues(std::string_view formName) const {
    const std::string form = UpperCase(formName);
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& line : lines_) {
        const size_t percent = line.find('%');
        if (line.size() <= 5 || percent == std::string::npos || percent < 1) continue;
        std::string lineForm, control;
        if (!DecodeControlKey(std::string_view(line).substr(0, percent), lineForm, control)) continue;
        if (lineForm == form) values.emplace_back(std::move(control), UnescapeValue(std::string_view(line).substr(percent + 1)));
    }
    return values;
}

TAutosaver& Autosaver() {
    static TAutosaver autosaver;
    return autosaver;
}
