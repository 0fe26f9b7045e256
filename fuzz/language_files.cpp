// The language file on any bytes: its Name=Value lines, then each name of the file looked up as
// a text and in buffers too small for most translations, which must stay zero-terminated.
#include "FuzzFile.h"
#include "core/LibLang.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LoadLanguage(WriteFuzzFile(data, size, ".ini"))) __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int looked = 0;
    for (size_t start = 0; start < text.size() && looked < 64; ++looked) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const std::string name(line.substr(0, line.find('=')));
        TranslateString(name);
        for (const size_t capacity : {size_t{1}, size_t{8}, size_t{101}}) {
            char buffer[101] = {};
            name.copy(buffer, capacity - 1);
            TranslateBuffer(buffer, capacity);
            if (std::memchr(buffer, '\0', capacity) == nullptr) __builtin_trap();
        }
        start = end + 1;
    }
    return 0;
}
