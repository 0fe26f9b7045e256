#pragma once
// What the atlas tells about the star catalogues that the Preferences offer: each one's name,
// where it comes from, the files the atlas reads and its help page; and the notice, given once,
// of a chosen catalogue that was not found.
#include <string>
#include <vector>

// The help page of all catalogues; each one's page has its own context.
inline constexpr int kCataloguesHelpContext = 740;

struct TCatalogGuide {
    int Catalogue; // 1 or 2
    int FormatID;  // TCatalogOptions::FormatID
    const char* Name;
    const char* Origin; // who publishes it, how deep it goes
    const char* Files;  // the folder layout the atlas reads
    int HelpContext;
};

// The guide of a choice; none for "None" or a number no choice has.
const TCatalogGuide* FindCatalogGuide(int catalogue, int formatId);
const std::vector<TCatalogGuide>& CatalogGuides();

struct TMissingCatalogue {
    int Catalogue = 1;
    int FormatID = 0;
    std::string Folder; // as the provider looked in it; empty when none is set
};

// What the atlas tells of catalogues not found: a caption naming the first, the text and the help
// context of its page.
struct TCatalogueNotice {
    std::string Caption;
    std::string Text;
    int HelpContext = kCataloguesHelpContext;
};

// The notice of catalogues that were not found: each one's name, the folder looked in, where it
// comes from and the files it needs, then which stars the chart shows instead. shippedDepth: the
// magnitude the shipped stars reach in small fields.
std::string MissingCatalogueNotice(const std::vector<TMissingCatalogue>& missing, double shippedDepth);
