#include "atlas/uMpcDesignation.h"

#include "engine/MpcDesignation.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

std::string PadKey(std::string key) {
    if (key.size() < 8) key.resize(8, ' ');
    return key;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

} // namespace

std::string UnpackCometDesignation(std::string_view text) {
    if (text.size() != 8 || IsDigit(text[0])) return std::string(text);
    const std::string readable = UnpackDesignationColumns(std::string(4, ' ') + std::string(text)).Provisional;
    return readable.empty() ? std::string(text) : readable;
}

std::string UnpackMinorPlanetNumber(std::string_view text) {
    if (text.size() != 5 || IsDigit(text[0])) return std::string(text);
    const std::string number = UnpackDesignationColumns(text).Number;
    return number.empty() ? std::string(text) : number;
}

std::string DesignationKey(std::string_view text) {
    // A comet's columns start with four blanks before its orbit type; a numbered comet's do not.
    if (const std::string comet = PackCometColumns(text); comet.size() == 12 && comet.front() == ' ')
        return comet.substr(4);
    if (const std::string provisional = PackProvisionalDesignation(text); !provisional.empty()) return PadKey(provisional);
    int64_t number = 0;
    if (AllDigits(text) && std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc()) {
        const std::string packed = PackMinorPlanetNumber(number);
        // The element files keep four digits below 10000.
        if (packed.size() == 5) return PadKey(packed.front() == '0' ? packed.substr(1) : packed);
    }
    return PadKey(std::string(text));
}
