// The INDI client's store fed by any stream, read in pieces into batches as the client's reader
// thread reads it: no property holds more members than a vector may, a device whose driver went
// away keeps no property but the BLOBs a line of BLOBs sees, and every property is filed under
// its own device and name.
#include "views/platform/IndiStore.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 64;
    std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
    TIndiStore store;
    TIndiBatch batch;
    TIndiStreamReader reader(batch);
    while (!raw.empty()) {
        const size_t taken = piece < raw.size() ? piece : raw.size();
        const bool ok = reader.Feed(raw.data(), taken);
        batch.MoveTo(store);
        if (!ok) break;
        raw.remove_prefix(taken);
    }
    for (const auto& [key, property] : store.properties) {
        if (property.Elements.size() > kIndiMostMembers) __builtin_trap();
        if (key.first != property.Device || key.second != property.Name) __builtin_trap();
        if (store.lost.count(key.first) != 0 && property.Kind != TIndiKind::Blob) __builtin_trap();
        if (property.Updates > store.serial || property.Sets > property.Updates) __builtin_trap();
    }
    return 0;
}
