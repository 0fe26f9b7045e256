// An HTTP answer as the Alpaca client reads it off its socket: the same bytes cut into reads at
// any places give the same answer as one byte a read, and a body never passes its cap.
#include "views/platform/HttpAnswer.h"

#include <string>
#include <string_view>

namespace {

THttpAnswer ReadInPieces(std::string_view raw, size_t maxBody, uint32_t cuts) {
    THttpAnswerReader reader(maxBody);
    uint32_t state = cuts | 1u;
    while (!raw.empty()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const size_t piece = cuts == 0 ? 1 : 1 + state % (raw.size() < 64 ? raw.size() : 64);
        const size_t taken = piece < raw.size() ? piece : raw.size();
        if (reader.Feed(raw.substr(0, taken))) break;
        raw.remove_prefix(taken);
    }
    return reader.Finish();
}

bool Same(const THttpAnswer& a, const THttpAnswer& b) {
    return a.Ok == b.Ok && a.Status == b.Status && a.Body == b.Body && a.Error == b.Error;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // A small cap reaches the size checks with small inputs.
    const size_t maxBody = data[0] < 128 ? data[0] : kMaxHttpBodyBytes;
    const uint32_t cuts = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                          static_cast<uint32_t>(data[3]) << 16 | 1u << 24;
    const std::string_view raw(reinterpret_cast<const char*>(data) + 4, size - 4);
    const THttpAnswer byBytes = ReadInPieces(raw, maxBody, 0);
    const THttpAnswer inPieces = ReadInPieces(raw, maxBody, cuts);
    if (!Same(byBytes, inPieces)) __builtin_trap();
    if (inPieces.Ok && inPieces.Body.size() > maxBody) __builtin_trap();
    return 0;
}
