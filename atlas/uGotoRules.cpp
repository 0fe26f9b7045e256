#include "atlas/uGotoRules.h"

#include "atlas/uBrightStars.h"
#include "atlas/uDeepSky.h"
#include "atlas/uMinorPlanets.h"
#include "atlas/uMoon.h"
#include "atlas/uPlanets.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "engine/SkyFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kHalfSecond = 5.787037e-6; // days

// "00.00000": five decimals, at least two digits before the point.
std::string ZeroPaddedDegrees(double value) {
    std::string text = FormatFixed(std::fabs(value), 5);
    if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
    return value < 0 ? "-" + text : text;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
} // namespace

TDateFields DateFieldsOf(double jd, double utcOffset, bool local) {
    jd += kHalfSecond;
    if (local) jd += utcOffset;
    TDateFields fields;
    double day = 0;
    JulianDateToCalendar(fields.Year, fields.Month, day, jd);
    fields.Day = static_cast<int>(day);
    const double hours = (day - fields.Day) * 24;
    fields.Hour = static_cast<int>(hours);
    const double minutes = (hours - fields.Hour) * 60;
    fields.Minute = static_cast<int>(minutes);
    fields.Second = static_cast<int>((minutes - fields.Minute) * 60);
    return fields;
}

double JulianDateOf(const TDateFields& f, double utcOffset, bool local) {
    const double jd = CalendarToJulianDate(f.Year, f.Month, f.Day + f.Hour / 24.0 + f.Minute / 1440.0 + f.Second / 86400.0);
    return local ? jd - utcOffset : jd;
}

bool IsValidDate(const TDateFields& f) {
    if (f.Month < 1 || f.Month > 12 || f.Day < 1) return false;
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (f.Year % 4 == 0 && f.Year % 100 != 0) || f.Year % 400 == 0;
    return f.Day <= (f.Month == 2 && !leap ? 28 : kDays[f.Month - 1]);
}

void StepDateField(TDateFields& f, TDateField field, int steps) {
    // Carries a stepped time field that left its range into the next larger one.
    auto wrap = [&f](int& value, int period, TDateField next) {
        const int carry = static_cast<int>(std::floor(double(value) / period));
        value -= carry * period;
        if (carry != 0) StepDateField(f, next, carry);
    };
    switch (field) {
    case TDateField::Year: f.Year += steps; break;
    case TDateField::Month: {
        const int months = f.Year * 12 + (f.Month - 1) + steps;
        f.Year = static_cast<int>(std::floor(months / 12.0));
        f.Month = months - f.Year * 12 + 1;
        break;
    }
    case TDateField::Day: {
        // A minute into the day keeps the rounding inside it.
        const double jd = CalendarToJulianDate(f.Year, f.Month, f.Day + 1.0 / 1440) + steps;
        double day = 0;
        JulianDateToCalendar(f.Year, f.Month, day, jd);
        f.Day = static_cast<int>(day);
        break;
    }
    case TDateField::Hour:
        f.Hour += steps;
        wrap(f.Hour, 24, TDateField::Day);
        break;
    case TDateField::Minute:
        f.Minute += steps;
        wrap(f.Minute, 60, TDateField::Hour);
        break;
    case TDateField::Second:
        f.Second += steps;
        wrap(f.Second, 60, TDateField::Minute);
        break;
    }
}

TResolvedObject ResolveObject(std::string_view typed, double jd, const TMinorPlanets& minorPlanets) {
    TResolvedObject found;
    found.Kind = TranslateString("Coordinates");
    std::string text = UpperCaseAscii(TrimText(typed));
    if (text == "MOON" || text == "LUNA") {
        MoonPosition(jd, found.RA, found.Dec);
        found.Kind = "Luna";
        found.Found = true;
    } else if (TSolarBody body{}; FindSolarBody(text, body)) {
        TBodyPlace place;
        found.Found = SolarBodyPlace(body, jd, place);
        found.RA = place.RA;
        found.Dec = place.Dec;
        found.Kind = TranslateString(body == TSolarBody::Sun ? "Sun" : "Planet") + ",  m = " +
                     FormatFixed(place.Magnitude, 1);
    } else if (FindBrightStar(text, found.RA, found.Dec)) {
        found.Kind = TranslateString("Star");
        found.Found = true;
    } else {
        const bool cometsOnly = StartsWith(text, "C ") || StartsWith(text, "COMET ");
        const std::string searched = cometsOnly ? text.substr(text.find(' ') + 1) : text;
        const int index = minorPlanets.FindObject(searched, cometsOnly);
        TMPPosition position;
        if (index >= 0 && minorPlanets.PositionAt(index, jd, position)) {
            found.RA = position.RA / kDegree;
            found.Dec = position.Dec / kDegree;
            found.MinorPlanet = index;
            found.Kind = TranslateString(minorPlanets.IsComet(index) ? "Comet" : "Asteroid") + ",  m = " +
                         FormatFixed(position.Magnitude / 10.0, 1);
            found.LongName = minorPlanets.DisplayName(index, false);
            found.Found = true;
        } else if (index < 0) {
            found.Found = ParseRaDec(text, found.RA, found.Dec);
        }
        if (!found.Found && !text.empty() && std::string_view("IMNU").find(text[0]) != std::string_view::npos &&
            FindObjectByName(text, found.RA, found.Dec)) {
            found.Kind = text[0] == 'I' ? "IC" : text[0] == 'M' ? "Messier" : text[0] == 'N' ? "NGC" : "UGC";
            found.Found = true;
        }
    }
    found.Found = found.Found && !text.empty();
    if (!found.Found) found.RA = found.Dec = 0;
    return found;
}

std::array<std::string, 6> ResultTexts(const TResolvedObject& found) {
    if (!found.Found) return {"-", "-", "-", "-", "-", "-"};
    const std::string dec = (found.Dec >= 0 ? "+" : "") + ZeroPaddedDegrees(found.Dec);
    return {FormatRaHms3(found.RA), ZeroPaddedDegrees(found.RA / 15), ZeroPaddedDegrees(found.RA) + "\xC2\xB0",
            FormatDecDms2(found.Dec), dec, dec};
}

std::array<std::string, 4> RememberFind(const std::string& text, const std::array<std::string, 4>& finds) {
    std::array<std::string, 4> kept;
    kept[0] = text;
    int n = 1;
    for (const std::string& find : finds)
        if (find != text && n < 4) kept[n++] = find;
    return kept;
}

std::string TypedFindText(std::string_view text) {
    std::string typed(text);
    for (char& c : typed) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c == '*') c = ' ';
    }
    return typed;
}

bool LoadOrbitFilesOrWarn(TMinorPlanets& table, const std::string& folder) {
    SetHourglassCursor();
    const bool loaded = table.LoadOrbitFiles(true, folder);
    SetDefaultCursor();
    if (!loaded) ShowErrorMessage(TranslateString("Catalog"), "MPCORB.dat - " + TranslateString("Not found") + ". " + folder);
    return loaded;
}

bool LoadChosenOrbitFileOrWarn(TMinorPlanets& table, const std::string& path) {
    SetHourglassCursor();
    const bool loaded = table.LoadChosenFile(path);
    SetDefaultCursor();
    if (!loaded) ShowErrorMessage(TranslateString("Catalog"), path + " - " + TranslateString("No orbital elements"));
    return loaded;
}
