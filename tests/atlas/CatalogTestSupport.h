#pragma once
// What the tests of the local star catalogues do with a provider: give it a folder and options,
// search it and read the items of the hits.
#include "atlas/uSkyProviders.h"
#include "core/uVelmorix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

struct TCatalogTestOptions {
    double MaxMagnitude = 20;
    int Band = 0;
    double Epoch = 2000;
    bool NonStars = false;
};

inline void AssignCatalog(TSkyProvider& provider, const std::string& folder, const TCatalogTestOptions& options = {}) {
    TCatalogOptions catalogue;
    catalogue.FileDir = folder;
    catalogue.MaxMag = options.MaxMagnitude;
    catalogue.BandCode = options.Band;
    catalogue.EpochMotion = options.Epoch;
    catalogue.ShowNonStars = options.NonStars;
    provider.Assign(catalogue);
}

// The items of every hit of a search with the magnitude limit; each hit names the provider.
inline std::vector<TSkyItem> FoundItems(TSkyProvider& provider, double ra, double dec, double radius, double limit) {
    std::vector<TSkyHit> hits(1000);
    const int n = provider.Search(hits.data(), 49999, ra, dec, radius, -99, limit, 2451545, 0, 1000);
    std::vector<TSkyItem> items(n);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(hits[k].Provider, &provider);
        provider.GetItem(hits[k].Index, items[k]);
    }
    return items;
}

// Stars at these declinations (ascending) lie along one meridian near ra: a search of radius
// 0.5 degrees about each centre on it returns exactly those within 0.5 degrees in declination.
inline void ExpectWholeCirclesAlongMeridian(TSkyProvider& provider, double ra, const std::vector<double>& decs,
                                            const std::vector<double>& centres) {
    for (const double centre : centres) {
        std::vector<double> expected, found;
        for (double d : decs)
            if (std::fabs(d - centre) <= 0.5) expected.push_back(d);
        for (const TSkyItem& item : FoundItems(provider, ra, centre, 0.5, 60))
            found.push_back(std::round(item.Dec * 100) / 100);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << "Dec " << centre;
    }
}
