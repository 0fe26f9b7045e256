#pragma once
// The star catalogue readers keep what they read per folder (accelerators, csv catalogues):
// each input goes into the other of two subfolders, over the files of the input before it, so
// every one is read anew.
#include "FuzzFile.h"
#include "atlas/uSkyProviders.h"
#include "core/uVelmorix.h"

#include <filesystem>
#include <string>
#include <vector>

inline std::string CatalogFuzzFolder() {
    static int turn = 0;
    const std::string folder = FuzzFolder() + (++turn % 2 ? "a/" : "b/");
    if (turn <= 2) std::filesystem::create_directories(folder);
    return folder;
}

// Opens the provider on folder, searches the circle and reads the item of every hit.
inline void SearchCatalog(TSkyProvider& provider, const std::string& folder, double ra, double dec, double radius,
                          int band, double epoch) {
    TCatalogOptions options;
    options.FileDir = folder;
    options.MaxMag = 99;
    options.BandCode = band;
    options.EpochMotion = epoch;
    options.ShowNonStars = true;
    provider.Open();
    provider.Assign(options);
    static std::vector<TSkyHit> hits(50000);
    const int n = provider.Search(hits.data(), 49999, ra, dec, radius, -99, 99, 2451545, 0, 49999);
    TSkyItem item;
    for (int k = 0; k < n; ++k) provider.GetItem(hits[k].Index, item);
    provider.GetItem(n, item);
    provider.Close();
}
