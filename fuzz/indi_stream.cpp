// An INDI server's stream as the client reads it: the same bytes cut into reads anywhere give the
// same elements as in one read, and a decoded BLOB never passes the size it claims.
#include "views/platform/IndiProperties.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Every element found, as text, in order.
struct TTrace final : TIndiStreamSink {
    std::string text;
    void Members(const std::vector<TIndiElement>& elements) {
        if (elements.size() > kIndiMostMembers) __builtin_trap();
        for (const TIndiElement& e : elements) {
            if (e.BlobSize < 0 || e.Blob.size() > e.BlobSize + 2) __builtin_trap();
            text += "|" + e.Name + "=" + e.Text + "/" + std::to_string(e.Number) + "/" + std::to_string(e.On) + "/" +
                    std::to_string(e.Blob.size()) + "/" + std::to_string(e.BlobDamaged);
        }
    }
    void OnDefine(TIndiProperty p) override {
        text += "D" + p.Device + "." + p.Name;
        Members(p.Elements);
    }
    void OnSet(const std::string& device, const std::string& name, TIndiKind, bool hasState, TIndiState state,
               std::vector<TIndiElement> elements, const std::string& message) override {
        text += "S" + device + "." + name + std::to_string(hasState) + IndiStateText(state) + message;
        Members(elements);
    }
    void OnDelete(const std::string& device, const std::string& name, const std::string&) override {
        text += "X" + device + "." + name;
    }
    void OnMessage(const std::string& device, const std::string& text_) override { text += "M" + device + text_; }
};

struct TRead {
    std::string trace;
    bool refused = false;
};

TRead Read(std::string_view raw, uint32_t cuts) {
    TTrace trace;
    TIndiStreamReader reader(trace);
    uint32_t state = cuts | 1u;
    while (!raw.empty()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const size_t piece = cuts == 0 ? raw.size() : 1 + state % 97;
        const size_t taken = piece < raw.size() ? piece : raw.size();
        if (!reader.Feed(raw.data(), taken)) return {trace.text, true};
        raw.remove_prefix(taken);
    }
    return {trace.text, false};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t cuts = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | 1u << 16;
    const std::string_view raw(reinterpret_cast<const char*>(data) + 2, size - 2);
    const TRead whole = Read(raw, 0), pieces = Read(raw, cuts);
    // Bytes that are no UTF-8 are found as they are decoded, which one read does ahead of the
    // parsing, and the decoder may take them across two reads: where either read refused, the
    // elements agree up to the shorter list.
    const size_t common = std::min(whole.trace.size(), pieces.trace.size());
    if (whole.refused || pieces.refused ? whole.trace.compare(0, common, pieces.trace, 0, common) != 0
                                        : whole.trace != pieces.trace)
        __builtin_trap();
    return 0;
}
