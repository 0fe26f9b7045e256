#include "tests/help/ChmArchive.h"

#include <chm_lib.h>

#include <cstring>

TChmArchive::TChmArchive(const std::string& path) : file_(chm_open(path.c_str())) {}

TChmArchive::~TChmArchive() {
    if (file_ != nullptr) chm_close(file_);
}

std::optional<std::string> TChmArchive::Read(const std::string& name) const {
    chmUnitInfo unit{};
    if (file_ == nullptr || chm_resolve_object(file_, name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    std::string content(unit.length, '\0');
    if (unit.length > 0 &&
        chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(content.data()), 0,
                            static_cast<LONGINT64>(unit.length)) != static_cast<LONGINT64>(unit.length))
        return std::nullopt;
    return content;
}

namespace {

uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

// "/#IVB": a 32-bit byte count, then pairs of context number and offset of the topic's name in
// "/#STRINGS" (zero-terminated texts).
std::map<int32_t, std::string> TChmArchive::ContextMap() const {
    std::map<int32_t, std::string> map;
    const std::optional<std::string> pairs = Read("/#IVB");
    const std::optional<std::string> strings = Read("/#STRINGS");
    if (!pairs || !strings || pairs->size() < 4) return map;
    const size_t end = std::min<size_t>(pairs->size(), 4 + size_t{LittleEndian32(*pairs, 0)});
    for (size_t at = 4; at + 8 <= end; at += 8) {
        const uint32_t offset = LittleEndian32(*pairs, at + 4);
        if (offset >= strings->size()) continue;
        map[static_cast<int32_t>(LittleEndian32(*pairs, at))] = std::string(strings->c_str() + offset);
    }
    return map;
}
