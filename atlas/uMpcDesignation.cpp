#include "atlas/uMpcDesignation.h"

#include "engine/MpcDesignation.h"

#include <cstdio>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Value of a packed character: digits, then A = 10 .. Z = 35, then a = 36 .. z = 61.
int PackedValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (IsUpper(c)) return c - 'A' + 10;
    if (IsLower(c)) return c - 'a' + 36;
    return -1;
}

std::string PadKey(std::string key) {
    if (key.size() < 8) key.resize(8, ' ');
    return key;
}

// The digits of text from position (0-based) on, up to count characters; stops at a non-digit.
int LeadingNumber(std::string_view text, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < text.size() && i < from + count && IsDigit(text[i]); ++i) n = 10 * n + (text[i] - '0');
    return n;
}

} // namespace

std::string UnpackCometDesignation(std::string_view text) {
    if (text.size() != 8 || (text[0] != 'P' && text[0] != 'C') || (text[1] != 'J' && text[1] != 'K'))
        return std::string(text);
    std::string out{text[0], '/'};
    out += std::to_string(18 + text[1] - 'I');
    out += text.substr(2, 2);
    out += ' ';
    out += text[4];
    if (IsUpper(text[7])) out += text[7];
    const int tens = PackedValue(text[5]), units = PackedValue(text[6]);
    if (tens >= 0 && units >= 0 && units < 10) out += std::to_string(10 * tens + units);
    if (IsLower(text[7])) {
        out += '-';
        out += static_cast<char>(text[7] - 32);
    }
    return out;
}

std::string UnpackMinorPlanetNumber(std::string_view text) {
    if (text.size() != 5 || !(IsUpper(text[0]) || IsLower(text[0]))) return std::string(text);
    return std::to_string(PackedValue(text[0])) + std::string(text.substr(1));
}

std::string DesignationKey(std::string_view text) {
    bool comet = false;
    char type = 0, fragment = '0';
    if (text.size() >= 2 && (text[0] == 'P' || text[0] == 'C') && text[1] == '/') {
        comet = true;
        type = text[0];
        text.remove_prefix(2);
        const std::size_t dash = text.find('-');
        if (dash != std::string_view::npos && dash >= 4 && dash + 1 < text.size() && IsUpper(text[dash + 1]))
            fragment = static_cast<char>(text[dash + 1] + 32);
    }
    if (text.size() > 6 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) && IsDigit(text[3]) &&
        text[4] == ' ') {
        const int year = LeadingNumber(text, 0, 4);
        if (year > 1900 && year < 2100) {
            char yy[4];
            std::snprintf(yy, sizeof yy, "%.2d", year % 100);
            std::string packed{static_cast<char>(year / 100 + 55)};
            packed += yy;
            packed += text[5];
            if (comet) {
                // The comet's number follows the half-month letter; its packed form ends in the fragment.
                packed += PackCycleCount(LeadingNumber(text, 6, 3));
                packed += fragment;
                return PadKey(type + packed);
            }
            packed += PackCycleCount(LeadingNumber(text, 7, 3));
            packed += text[6];
            return PadKey(packed);
        }
    }
    if (!comet && !text.empty() && text.size() <= 6 && LeadingNumber(text, 0, 6) > 0 &&
        text.find_first_not_of("0123456789") == std::string_view::npos) {
        const int n = LeadingNumber(text, 0, 6);
        char key[16];
        if (n <= 9999)
            std::snprintf(key, sizeof key, "%-8.4d", n);
        else if (n <= 99999)
            std::snprintf(key, sizeof key, "%-8.5d", n);
        else if (n <= 619999)
            std::snprintf(key, sizeof key, "%c%-7.4d", n / 10000 + (n < 360000 ? 55 : 61), n % 10000);
        else
            return PadKey(std::string(text));
        return key;
    }
    return PadKey(comet ? std::string{type, '/'} + std::string(text) : std::string(text));
}
