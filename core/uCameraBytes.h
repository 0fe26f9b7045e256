#pragma once
// Little-endian fields and 8-bit texts of the camera file formats.
#include "core/LibStrings.h"

#include <cstdint>
#include <string>
#include <string_view>

inline uint32_t CameraLE16(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
}
inline uint32_t CameraLE32(const uint8_t* p) {
    return CameraLE16(p) | CameraLE16(p + 2) << 16;
}

// The text up to its first zero byte, without trailing blanks, as UTF-8.
inline std::string CameraText(std::string_view bytes) {
    return TextFromSystemCodePage(TrimRightText(bytes.substr(0, bytes.find('\0'))));
}
