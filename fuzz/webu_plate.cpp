// The online catalogue's reply parser on any bytes, and the provider serving the area it makes.
#include "atlas/uCatalogDownload.h"
#include "atlas/uWebUProvider.h"
#include "core/uVelmorix.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    TWebUPlate plate;
    const bool parsed = plate.Parse(reply);
    TWebUProvider provider;
    provider.Open();
    TCatalogOptions options;
    options.MaxMag = 99;
    options.EpochMotion = 2100;
    provider.Assign(options);
    OnlineCatalogReply() = std::string(reply);
    static std::vector<TSkyHit> hits(kWebUMaxStars + 1);
    const double ra = parsed ? plate[0].RA * 1e-6 : 0, dec = parsed ? plate[0].Dec * 1e-6 : 0;
    const int n = provider.Search(hits.data(), kWebUMaxStars, ra, dec, 1, -99, 99, 2451545, 0, kWebUMaxStars);
    TSkyItem item;
    for (int k = 0; k < n; ++k) provider.GetItem(hits[k].Index, item);
    provider.Close();
    OnlineCatalogReply().clear();
    return 0;
}
