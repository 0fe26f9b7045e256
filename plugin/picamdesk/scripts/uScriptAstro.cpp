// The script's astronomy functions: dates, sidereal time, Sun and Moon, horizontal coordinates,
// precession and catalogue objects. Scripts give and get right ascensions in hours.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibDateFormat.h"
#include "core/LibFolders.h"
#include "core/LibNumeric.h"
#include "plugin/devices/uSunEquatorial.h"
#include "plugin/picamdesk/telescope/uCcdObjects.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/script/uScriptFunctions.h"

#include <cmath>
#include <vector>

namespace {

// The Julian date of argument i when the signature has it, else now.
double AstroDate(const TFParam& p, int i, bool given) { return given ? ArgNumber(p, i) : ScriptJulianDate(); }

void AstroJd(TFParam& p) {
    if (p.signature == sfNone) ResultNumber(p, ScriptJulianDate());
}

void AstroUtDateTime(TFParam& p) {
    if (p.signature != sfNone && p.signature != sfN) return;
    ResultText(p, FormatJulianDate("yyyymmddhhnnss", AstroDate(p, 0, p.signature == sfN)));
}

void AstroRaText(TFParam& p) {
    if (p.signature == sfN) ResultText(p, FormatRA(ArgNumber(p, 0)));
}

void AstroDecText(TFParam& p) {
    if (p.signature == sfN) ResultText(p, FormatDec(ArgNumber(p, 0)));
}

void AstroSiderealTime(TFParam& p) {
    if (p.signature != sfN && p.signature != sfNN) return;
    double degrees = std::fmod(SiderealTimeDeg(AstroDate(p, 1, p.signature == sfNN)) + ArgNumber(p, 0), 360.0);
    if (degrees < 0) degrees += 360;
    ResultNumber(p, degrees / 15);
}

void AstroSunRaDec(TFParam& p) {
    if (p.signature != sfN) return;
    double ra = 0, dec = 0;
    SunEquatorial(ArgNumber(p, 0), ra, dec);
    ResultPair(p, ra / kDegree / 15, dec / kDegree);
}

// Degrees from the host; zeros when the host cannot tell.
void MoonNow(double jd, double& ra, double& dec) {
    TMoonRecord record{};
    record.JulianDate = jd;
    CallHost(HOST_MOON_POSITION, reinterpret_cast<intptr_t>(&record), 0, 0);
    ra = record.Ra;
    dec = record.Dec;
}

void AstroMoonRaDec(TFParam& p) {
    if (p.signature != sfN) return;
    double ra = 0, dec = 0;
    MoonNow(ArgNumber(p, 0), ra, dec);
    ResultPair(p, ra / 15, dec);
}

// Degrees between the script's point and a body at radians (ra, dec).
double DistanceToBody(const TFParam& p, double ra, double dec) {
    return AngularSeparation(ArgNumber(p, 0) * 15 * kDegree, ra, ArgNumber(p, 1) * kDegree, dec) / kDegree;
}

void AstroDistanceFromSun(TFParam& p) {
    if (p.signature != sfNN) return;
    double ra = 0, dec = 0;
    SunEquatorial(ScriptJulianDate(), ra, dec);
    ResultNumber(p, DistanceToBody(p, ra, dec));
}

void AstroDistanceFromMoon(TFParam& p) {
    if (p.signature != sfNN) return;
    double ra = 0, dec = 0;
    MoonNow(ScriptJulianDate(), ra, dec);
    ResultNumber(p, DistanceToBody(p, ra * kDegree, dec * kDegree));
}

void AstroEquatToAltAz(TFParam& p) {
    if (p.signature != sfNNNN && p.signature != sfNNNNN) return;
    double azimuth = 0, altitude = 0;
    EquatorialToHorizontal(ArgNumber(p, 0) * 15, ArgNumber(p, 1), ArgNumber(p, 2), ArgNumber(p, 3),
                           AstroDate(p, 4, p.signature == sfNNNNN), azimuth, altitude);
    ResultPair(p, azimuth, altitude);
}

void AstroAltAzToEquat(TFParam& p) {
    if (p.signature != sfNNNN && p.signature != sfNNNNN) return;
    double ra = 0, dec = 0;
    HorizontalToEquatorial(ArgNumber(p, 0), ArgNumber(p, 1), ArgNumber(p, 2), ArgNumber(p, 3),
                           AstroDate(p, 4, p.signature == sfNNNNN), ra, dec);
    ResultPair(p, ra / 15, dec);
}

void ResultPrecessed(TFParam& p, double raHours, double dec, double fromJd, double toJd) {
    double ra = raHours * 15;
    PrecessDegrees(ra, dec, fromJd, toJd);
    ResultPair(p, ra / 15, dec);
}

void AstroPrecession(TFParam& p) {
    if (p.signature == sfNNNN) ResultPrecessed(p, ArgNumber(p, 2), ArgNumber(p, 3), ArgNumber(p, 0), ArgNumber(p, 1));
}

void AstroPrecessionJNow(TFParam& p) {
    if (p.signature == sfNN) ResultPrecessed(p, ArgNumber(p, 0), ArgNumber(p, 1), kJ2000, ScriptJulianDate());
}

void AstroPrecessionJ2000(TFParam& p) {
    if (p.signature == sfNN) ResultPrecessed(p, ArgNumber(p, 0), ArgNumber(p, 1), ScriptJulianDate(), kJ2000);
}

// The object of the text: its first character as the catalogue (compared as written) and its
// first number. False with the result failed.
bool LookUpObject(TFParam& p, double& raHours, double& magnitude, double& dec) {
    if (p.signature != sfS) return false;
    const std::string& text = ArgText(p, 0);
    const std::vector<double> numbers = ParseNumbers(text, 1);
    if (numbers.empty()) return false;
    const char first = text.front();
    const char kind = first == 'M' || first == 'I' || first == 'U' ? first : 'N';
    const double number = std::round(numbers.front());
    if (std::fabs(number) < 1e9 &&
        ObjectCoordinates(DataFolder(), kind, static_cast<int>(number), raHours, magnitude, dec))
        return true;
    ResultFail(p, "Object not found");
    return false;
}

void AstroObjectCoordinates(TFParam& p) {
    double ra = 0, magnitude = 0, dec = 0;
    if (LookUpObject(p, ra, magnitude, dec)) ResultPair(p, ra, dec);
}

void AstroObjectMagnitude(TFParam& p) {
    double ra = 0, magnitude = 0, dec = 0;
    if (LookUpObject(p, ra, magnitude, dec)) ResultNumber(p, magnitude);
}

} // namespace

void RegisterAstroScriptFunctions() {
    RegisterScriptFunctions({
        {"jd", AstroJd},
        {"utdatetime", AstroUtDateTime},
        {"ra$", AstroRaText}, {"ratostring", AstroRaText},
        {"dec$", AstroDecText}, {"dectostring", AstroDecText},
        {"sideraltime", AstroSiderealTime},
        {"sunradec", AstroSunRaDec},
        {"moonradec", AstroMoonRaDec},
        {"distancefromsun", AstroDistanceFromSun},
        {"distancefrommoon", AstroDistanceFromMoon},
        {"equattoaltaz", AstroEquatToAltAz},
        {"altaztoequat", AstroAltAzToEquat},
        {"precession", AstroPrecession},
        {"precessionjnow", AstroPrecessionJNow},
        {"precessionj2000", AstroPrecessionJ2000},
        {"objectcoordinates", AstroObjectCoordinates},
        {"objectmagnitude", AstroObjectMagnitude},
    });
}
