#pragma once
// The star file (".sta") of a document's stars and the photometry table that turns sky positions
// and magnitudes into measured stars. Plain C++: the star window only asks for the names.
#include <string>
#include <string_view>
#include <vector>

class TStarList;
class TVelmoDocument;
struct TStarItem;
struct TStarOptions;

// One row of the current layout, without its line end.
std::string StarFileLine(const TStarItem& star);
// The whole file: the two title lines and one row per star, CR LF line ends.
std::string StarFileText(const TStarList& stars);

struct TStarFileRead {
    bool Ok = true;
    bool Photometry = false; // the first line names a photometry table: nothing was read
    std::string FirstLine;
};
// Appends the rows of a star file (current or older layout) to the list. A row that does not
// read stops the reading: the stars before it stay and the result is not Ok.
TStarFileRead ReadStarFileText(std::string_view text, const TStarOptions& options, TStarList& stars);

// The numbers of one photometry line: none for a line to skip (fewer than 6 numbers), else the
// numbers; Ok false when their count is not 6 plus a multiple of 7.
struct TPhotometryLine {
    bool Skip = false;
    bool Ok = true;
    std::vector<double> Numbers;
};
TPhotometryLine ParsePhotometryLine(std::string_view line);
// RA in degrees from hours, minutes and seconds; Dec in degrees, the sign taken from the degrees
// text (a "-00" keeps its minus through SplitNumbers).
double SkyRa(double hours, double minutes, double seconds);
double SkyDec(double degrees, double minutes, double seconds);

// Adds the star found at the sky position (magnitude above 0 sets it as a photometric reference);
// false when the document has no solution, the pixel lies beyond 100000 or no star is there.
bool AddSkyStar(TVelmoDocument& document, double magnitude, double raDegrees, double decDegrees);
// Clears the stars and reads the table's lines; false, with the error box, at a bad line.
bool LoadPhotometryTable(TVelmoDocument& document, const std::vector<std::string>& lines);
// Reads a star file or photometry table into the document's stars; a file that cannot be read, or
// a row that does not, shows the error box. The view is redrawn in every case.
bool LoadStarFile(TVelmoDocument& document, const std::string& fileName);
// False, with the write-error box, when the file could not be written (the old file stays).
[[nodiscard]] bool SaveStarFile(const TVelmoDocument& document, const std::string& fileName);

// The stars of another image, moved by FindImageShift onto this one: this document's stars are
// replaced by those that find a star near their shifted position, keeping the source's sky
// position (astrometric references) and magnitude (photometric references). False, nothing
// changed, when the source has no stars or the shift is not found by the stars' pattern.
bool CopyStarsFrom(TVelmoDocument& document, const TVelmoDocument& source);
