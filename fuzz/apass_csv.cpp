// The APASS line parser and csv reader on any bytes, searched over the whole sky and read back.
#include "CatalogFuzz.h"
#include "atlas/uApassProvider.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double values[kApassColumns];
    SplitApassLine(text, values);
    ParseApassNumber(text, 30);
    const std::string folder = CatalogFuzzFolder();
    WriteFuzzBytes(folder + "a.csv", data, size);
    TApassProvider provider;
    SearchCatalog(provider, folder, 180, 0, 180, size > 0 ? data[0] % 6 : 0, 2000);
    return 0;
}
