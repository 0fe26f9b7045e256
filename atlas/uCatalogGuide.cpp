#include "atlas/uCatalogGuide.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"

namespace {
// The bright-star files' depth: the atlas draws them at every field.
constexpr double kBrightStarDepth = 9.4;
} // namespace

const std::vector<TCatalogGuide>& CatalogGuides() {
    static const std::vector<TCatalogGuide> guides = {
        {1, 1, "GSC 1.1",
         "the Guide Star Catalog 1.1 of the Space Telescope Science Institute, nearly 19 million objects down to "
         "magnitude 15 to 16, published on two CD-ROMs and by the CDS (catalogue I/220)",
         "one region file of packed 12-byte star records for each band of 7.5 degrees of declination and slice of "
         "right ascension, named N0000_00.cat to S8230_01.cat, all in the folder itself",
         741},
        {1, 2, "UCAC2 or UCAC3",
         "the second or third CCD Astrograph Catalog of the U.S. Naval Observatory (UCAC2: 48 million stars down to "
         "magnitude 16, south of declination +40 to +52 degrees; UCAC3: 100 million stars over the whole sky), "
         "published on CDs and DVDs and by the CDS (catalogues I/289 and I/315)",
         "UCAC2: the zone files z001 to z288 and the index u2index.da in the folder; UCAC3: the zone files z001 to "
         "z360 in the folder or in its subfolder UCAC3B, and u3index.unf in one of them",
         742},
        {1, 3, "UCAC4",
         "the fourth CCD Astrograph Catalog of the U.S. Naval Observatory, 113 million stars over the whole sky down "
         "to magnitude 16, with B, V, g, r, i magnitudes of the APASS survey for over 50 million of them, published "
         "on a DVD and by the CDS (catalogue I/322A)",
         "the 900 zone files z001 to z900 in the folder or in its subfolder u4b, as on the DVD", 743},
        {2, 1, "USNO-SA2.0",
         "a selection of about 55 million stars of the U.S. Naval Observatory's USNO-A2.0 spread evenly over the sky, "
         "with red and blue magnitudes, published on one CD-ROM",
         "the 24 zone files zone0000.cat to zone1725.cat, each with its accelerator (zone0000.acc ...), all in the "
         "folder itself",
         744},
        {2, 2, "USNO-A2.0",
         "the U.S. Naval Observatory's catalogue of 526 million stars down to about magnitude 20, with red and blue "
         "magnitudes, published on eleven CD-ROMs and by the CDS (catalogue I/252)",
         "the 24 zone files zone0000.cat to zone1725.cat, each with its accelerator (zone0000.acc ...), all in the "
         "folder itself",
         744},
        {2, 3, "USNO-B1.0 (online)",
         "the U.S. Naval Observatory's catalogue of about a billion objects down to magnitude 21, asked from the "
         "VizieR service of the CDS (catalogue I/284) for each area the chart shows",
         "no files: the atlas needs the internet connection and keeps the areas it downloaded while it runs", 745},
        {2, 4, "APASS",
         "the AAVSO Photometric All-Sky Survey, about 60 million stars from magnitude 7 to 17 in B, V, g', r' and "
         "i', published by the AAVSO (data release 9 also by the CDS, catalogue II/336)",
         "every .csv file of the folder: a header line, then one star a line with 15 numbers, RA and its error, Dec "
         "and its error, the number of observations, then V, B, g', r', i' each with its error",
         746},
    };
    return guides;
}

const TCatalogGuide* FindCatalogGuide(int catalogue, int formatId) {
    for (const TCatalogGuide& guide : CatalogGuides())
        if (guide.Catalogue == catalogue && guide.FormatID == formatId) return &guide;
    return nullptr;
}

std::string MissingCatalogueNotice(const std::vector<TMissingCatalogue>& missing, double shippedDepth) {
    std::string text;
    for (const TMissingCatalogue& one : missing) {
        const TCatalogGuide* guide = FindCatalogGuide(one.Catalogue, one.FormatID);
        if (guide == nullptr) continue;
        const std::string which = TranslateString("Catalog") + " " + FormatInt(one.Catalogue) + ", " + guide->Name;
        if (one.Folder.empty())
            text += which + ", " + TranslateString("was not found: no folder is set for it (Preferences, Star atlas).");
        else
            text += which + ", " + TranslateString("was not found in the folder") + " " + one.Folder + ".";
        text += "\n\n" + std::string(guide->Name) + ": " + TranslateString(guide->Origin) + ".\n" +
                TranslateString("The atlas reads") + " " + TranslateString(guide->Files) + ".\n\n";
    }
    if (text.empty()) return text;
    text += TranslateString("Meanwhile the chart shows the stars of the catalogues that come with the program:") + " " +
            TranslateString("the bright stars down to magnitude") + " " + FormatFixed(kBrightStarDepth, 1);
    if (shippedDepth > kBrightStarDepth)
        text += " " + TranslateString("and, in fields below 3 degrees, the Tycho-2 stars of the plate-solving "
                                      "catalogue, nearly complete down to magnitude") +
                " " + FormatFixed(shippedDepth, 1);
    return text + ".\n" + TranslateString("Help, Star catalogues, tells more about each catalogue.");
}
