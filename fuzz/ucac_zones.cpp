// The UCAC2, UCAC3 and UCAC4 zone readers on any bytes as a zone file (and as the UCAC2 index),
// moved to an epoch, searched and read back.
#include "CatalogFuzz.h"
#include "atlas/uUcacProviders.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int band = size > 0 ? data[0] % 8 : 0;
    const double epoch = size > 1 ? 1900 + data[1] : 2000;
    const std::string folder = CatalogFuzzFolder();
    for (const char* sub : {"u2/", "u3/", "u4/"}) std::filesystem::create_directories(folder + sub);
    WriteFuzzBytes(folder + "u2/z012", data, size);
    WriteFuzzBytes(folder + "u2/u2index.da", data, size);
    WriteFuzzBytes(folder + "u3/z012", data, size);
    WriteFuzzBytes(folder + "u3/u3index.unf", data, 0);
    WriteFuzzBytes(folder + "u4/z012", data, size);
    TUcac23Provider ucac23;
    SearchCatalog(ucac23, folder + "u2/", 180, -84.2, 30, band, epoch);
    SearchCatalog(ucac23, folder + "u3/", 180, -84.2, 30, band, epoch);
    TUcac4Provider ucac4;
    SearchCatalog(ucac4, folder + "u4/", 180, -87.7, 30, band, epoch);
    return 0;
}
