// The GSC 1.1 region reader on any bytes as the regions round 0h, searched and read back.
#include "CatalogFuzz.h"
#include "atlas/uGscProvider.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = CatalogFuzzFolder();
    WriteFuzzBytes(folder + "N0000_00.cat", data, size);
    WriteFuzzBytes(folder + "N0000_71.cat", data, size / 2);
    TOldGscProvider provider;
    SearchCatalog(provider, folder, 0, 2, 3, 0, 2000);
    return 0;
}
