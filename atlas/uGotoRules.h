#pragma once
// The rules of the atlas' Set-time and Find dialogs without widgets: the date and time fields of
// a Julian date in UT or local time and their spins, the look-up of a typed object, its result
// texts and the four remembered finds.
#include <array>
#include <string>
#include <string_view>

class TMinorPlanets;

struct TDateFields {
    int Year = 2000, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
};
// The fields of jd (UT) half a second up, shifted by the UTC offset (days) in local time.
TDateFields DateFieldsOf(double jd, double utcOffset, bool local);
// The Julian date (UT) of the fields; days past the month's end run into the next one.
double JulianDateOf(const TDateFields& fields, double utcOffset, bool local);
// A valid calendar date (the calendar ignores the others).
bool IsValidDate(const TDateFields& fields);

// The spins: months roll the year, days through the Julian date, times wrap and carry into the
// next larger field.
enum class TDateField { Year, Month, Day, Hour, Minute, Second };
void StepDateField(TDateFields& fields, TDateField field, int steps);

// What a typed text resolves to for a date.
struct TResolvedObject {
    bool Found = false;
    double RA = 0, Dec = 0; // degrees
    std::string Kind;       // the kind label, translated
    int MinorPlanet = -1;   // the index in the minor-planet table
    std::string LongName;   // a minor planet's display name, else empty
};
// The Moon ("MOON", "LUNA"), the Sun or a planet by its English name, a bright star, a minor planet or comet ("C " or "COMET " searches
// comets only), coordinates, then an NGC, IC, Messier or UGC name.
TResolvedObject ResolveObject(std::string_view text, double jd, const TMinorPlanets& minorPlanets);

// The six result labels: RA as "HH MM SS.sss", hours and degrees, Dec sexagesimal and twice in
// signed degrees; "-" each when not found.
std::array<std::string, 6> ResultTexts(const TResolvedObject& found);

// The remembered finds after OK with that text: the text first, then the others in their order.
std::array<std::string, 4> RememberFind(const std::string& text, const std::array<std::string, 4>& finds);

// The element files of the folder into the table under the hourglass; false, after the error box
// "Catalog" naming the folder, when none reads.
bool LoadOrbitFilesOrWarn(TMinorPlanets& table, const std::string& folder);
// The element file the user chose (with the file of the other kind beside it) into the table
// under the hourglass; false, after the error box "Catalog" naming the file, when no object reads.
bool LoadChosenOrbitFileOrWarn(TMinorPlanets& table, const std::string& path);

// Typing in the object text: small letters become capitals and "*" a blank.
std::string TypedFindText(std::string_view text);
