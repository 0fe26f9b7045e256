// The USNO-A/SA reader on any bytes: the first part as the zone's accelerator, the rest as its
// zone file, searched at several RAs, and the window functions over what was read.
#include "CatalogFuzz.h"
#include "atlas/uUsnoProviders.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::size_t split = size > 2 ? (data[0] | data[1] << 8) % size : size;
    const std::string folder = CatalogFuzzFolder();
    WriteFuzzBytes(folder + "zone0900.acc", data, split);
    WriteFuzzBytes(folder + "zone0900.cat", data + split, size - split);
    TUsnoAProvider provider;
    for (const double ra : {0.0, 100.0, 359.99, 360.0})
        SearchCatalog(provider, folder, ra, 3, 2, size > 2 ? data[2] % 3 : 0, 2000);
    if (LoadUsnoAccelerator(13, folder + "zone0900.cat")) {
        int64_t first = 0, count = 0;
        for (const double ra : {-1.0, 0.0, 200.0, 359.999})
            for (const bool second : {false, true}) UsnoWindow(kUsnoWindow, 13, second, ra, first, count);
    }
    return 0;
}
