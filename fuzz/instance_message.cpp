// The hand-over stream of a second start on any bytes, fed in pieces whose sizes the first byte
// chooses: once broken it stays broken, and every text taken is a whole name without a zero.
#include "app/uInstanceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 16;
    TInstanceMessageReader reader;
    bool broken = false;
    for (size_t at = 1; at < size; at += piece) {
        const size_t length = size - at < piece ? size - at : piece;
        const bool ok = reader.Feed(data + at, length);
        if (broken && ok) __builtin_trap();
        broken = !ok;
        for (const std::u16string& text : reader.TakeTexts())
            if (text.empty() || text.find(u'\0') != std::u16string::npos ||
                text.size() * 2 > kMaxInstanceMessageBytes)
                __builtin_trap();
    }
    return 0;
}
