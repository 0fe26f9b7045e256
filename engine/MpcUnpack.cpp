#include "engine/MpcUnpack.h"

#include <cstdint>

namespace {
constexpr std::string_view kBase62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}
int Base62(char c) {
    const std::size_t i = kBase62.find(c);
    return i == std::string_view::npos ? -1 : static_cast<int>(i);
}
int64_t Digits(std::string_view s) {
    int64_t n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
bool IsHalfMonth(char c) { return IsUpper(c) && c != 'I' && c != 'Z'; }

// The year of a packed "K24": century letter and two digits; -1 for none.
int PackedYear(std::string_view s) {
    if (s.size() < 3 || !IsUpper(s[0]) || !AllDigits(s.substr(1, 2))) return -1;
    return Base62(s[0]) * 100 + static_cast<int>(Digits(s.substr(1, 2)));
}

// The cycle count of two packed characters ("00".."99", "A0".."z9"); -1 for none.
int CycleCount(std::string_view s) {
    if (s.size() != 2 || !IsDigit(s[1])) return -1;
    const int high = Base62(s[0]);
    return high < 0 ? -1 : high * 10 + (s[1] - '0');
}

// A minor planet's number of five packed characters; empty for none.
std::string UnpackNumber(std::string_view s) {
    if (s.size() != 5) return {};
    if (AllDigits(s)) return Digits(s) > 0 ? std::to_string(Digits(s)) : std::string();
    if (s[0] == '~') {
        int64_t n = 0;
        for (char c : s.substr(1)) {
            if (Base62(c) < 0) return {};
            n = n * 62 + Base62(c);
        }
        return std::to_string(620000 + n);
    }
    if ((IsUpper(s[0]) || IsLower(s[0])) && AllDigits(s.substr(1))) return std::to_string(Base62(s[0]) * 10000 + Digits(s.substr(1)));
    return {};
}

// A comet's designation from its orbit type and seven packed characters ("J95O010" -> "1995 O1").
std::string UnpackCometDesignation(char type, std::string_view s) {
    if (s.size() != 7) return {};
    const std::string prefix = std::string(1, type) + "/";
    // An object first designated as a minor planet keeps that form ("K19L02D" -> "2019 LD2").
    if (IsUpper(s[6])) {
        const std::string asMinorPlanet = UnpackProvisionalDesignation(s);
        return asMinorPlanet.empty() ? std::string() : prefix + asMinorPlanet;
    }
    const int year = PackedYear(s);
    const int order = CycleCount(s.substr(4, 2));
    if (year < 0 || !IsHalfMonth(s[3]) || order <= 0 || (s[6] != '0' && !IsLower(s[6]))) return {};
    std::string text = prefix + std::to_string(year) + " " + s[3] + std::to_string(order);
    if (s[6] != '0') text += std::string("-") + static_cast<char>(s[6] - 'a' + 'A');
    return text;
}
} // namespace

std::string UnpackProvisionalDesignation(std::string_view s) {
    if (s.size() != 7) return {};
    for (const auto& [code, survey] : {std::pair{"PLS", "P-L"}, {"T1S", "T-1"}, {"T2S", "T-2"}, {"T3S", "T-3"}})
        if (s.substr(0, 3) == code && AllDigits(s.substr(3))) return std::string(s.substr(3)) + " " + survey;
    const int year = PackedYear(s);
    const int cycle = CycleCount(s.substr(4, 2));
    if (year < 1000 || !IsHalfMonth(s[3]) || cycle < 0 || !IsUpper(s[6]) || s[6] == 'I') return {};
    return std::to_string(year) + " " + s[3] + s[6] + (cycle > 0 ? std::to_string(cycle) : std::string());
}

TObjectDesignation UnpackDesignationColumns(std::string_view columns) {
    TObjectDesignation d;
    const std::string_view number = columns.substr(0, 5);
    const std::string_view rest = columns.size() > 5 ? columns.substr(5, 7) : std::string_view();
    // A numbered periodic comet or interstellar object: four digits and its type.
    if (number.size() == 5 && AllDigits(number.substr(0, 4)) && (number[4] == 'P' || number[4] == 'D' || number[4] == 'I')) {
        if (Digits(number.substr(0, 4)) > 0) d.Number = std::to_string(Digits(number.substr(0, 4))) + number[4];
        return d;
    }
    if (Trimmed(number).size() == 5) d.Number = UnpackNumber(number);
    const std::string_view packed = Trimmed(rest);
    if (packed.empty()) return d;
    if (number.size() == 5 && Trimmed(number.substr(0, 4)).empty() && std::string_view("PCDXIA").find(number[4]) != std::string_view::npos) {
        d.Provisional = UnpackCometDesignation(number[4], rest);
        return d;
    }
    d.Provisional = UnpackProvisionalDesignation(packed);
    if (d.Provisional.empty()) d.Temporary = std::string(packed);
    return d;
}
