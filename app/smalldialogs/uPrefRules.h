#pragma once
// The rules of the Preferences dialog that need no window: number and colour texts, the
// extension and folder texts, the catalogue band lists and which catalogue controls are enabled,
// and the captions of the minor-planet name formats.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The value with `digits` decimals in a field of digits + 2 characters, "+" in front of a value
// above 0: FormatSignedFixed(6, 38.5) is "+38.500000".
std::string FormatSignedFixed(int digits, double value);
// Degrees typed as "d", "d m" or "d m s" (sign from the degrees); any other text gives 0.
double ReadDegreesText(std::string_view text);

inline constexpr int kDefaultGridColor = 0x68BA68;
// "#RRGGBB", upper case, from a 0x00RRGGBB colour.
std::string GridColorText(uint32_t rgb);
// The edit's text as a 0x00RRGGBB colour; an unreadable one gives the default grid colour.
uint32_t GridColorOf(std::string_view text);

// Aperture radii are stored in half pixels: 3.7 gives 7, and 7 is shown as 3.5.
int32_t HalfPixelsOf(double radius);
inline double RadiusOfHalfPixels(int32_t halfPixels) { return halfPixels / 2.0; }

// A file-extension mask as the raw readers match it: fewer than 2 characters give "*.*", a text
// that starts neither with "*" nor with "." in its second place gets "*." in front, and ".raw"
// becomes "*.raw".
std::string NormalizeExtensionMask(std::string_view text);

// Catalogue choices by index in their lists.
enum TCatalog1Choice { kCat1None, kCat1Gsc, kCat1Ucac23, kCat1Ucac4 };
enum TCatalog2Choice { kCat2None, kCat2UsnoSA, kCat2UsnoA, kCat2UsnoB, kCat2Apass };
inline constexpr int kBandCount = 8;
using TBandList = std::array<std::string_view, kBandCount>;
TBandList Catalog1Bands(int choice);
TBandList Catalog2Bands(int choice);
// The faintest magnitude after a user change of catalogue 2 to `choice`; others keep `current`.
double Catalog2MaxMagAfterChange(int choice, double current);
// An online catalogue 2 whose changed limit forgets the remembered choice.
bool Catalog2IsOnline(int choice);

struct TCatalogEnable {
    bool Motion1 = false;
    bool Motion2 = false;
    bool Folder2 = false;
};
TCatalogEnable CatalogEnable(int choice1, int choice2);

// The folder texts: an empty catalogue folder is shown as the documents folder (catalogue 1 with
// "GSCData/" added); a chosen folder ends in "/".
std::string CatalogFolderShown(std::string_view folder, const std::string& documents, int catalogue);
// The folder browser starts in the edit's folder when it exists, else in the documents folder.
std::string FolderBrowseStart(const std::string& edit, const std::string& documents);

// The MPC report header, kept on one line in the option, as the memo's lines and back (CR LF
// between lines in the option, LF in the memo).
std::string MemoTextOfReport(std::string_view report);
std::string ReportOfMemoText(std::string_view memo);

// The first name-format button: the packed or the plain designation; the third: that, a blank and
// the sample name.
std::string MinorPlanetCodeCaption(bool packed);
std::string MinorPlanetCodeNameCaption(bool packed, std::string_view sampleName);
