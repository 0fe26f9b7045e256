#include "atlas/uMinorPlanets.h"

#include "atlas/uKepler.h"
#include "atlas/uMpcDesignation.h"
#include "atlas/uSun.h"
#include "atlas/uTextReader.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int kBlock = 100;

// Column c (1-based) of a line, blank beyond its end.
char Column(std::string_view line, std::size_t c) { return c <= line.size() ? line[c - 1] : ' '; }

// A fixed-width number read as its digit string: leading blanks and the decimal point are
// skipped, a sign is taken where allowed, the first other character ends the field.
int64_t DigitField(std::string_view line, std::size_t from, std::size_t to, bool signedField = false) {
    int64_t value = 0;
    bool negative = false, started = false;
    for (std::size_t c = from; c <= to; ++c) {
        const char ch = Column(line, c);
        if (ch >= '0' && ch <= '9') {
            value = 10 * value + (ch - '0');
            started = true;
        } else if (ch == '.') {
            started = true;
        } else if (ch == ' ' && !started) {
        } else if (ch == '-' && signedField && !started) {
            negative = true;
            started = true;
        } else if (ch == '+' && signedField && !started) {
            started = true;
        } else {
            break;
        }
    }
    return negative ? -value : value;
}

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

int32_t PackMagnitudes(int64_t absoluteHundredths, int64_t slopeHundredths) {
    const uint32_t low = static_cast<uint32_t>(std::clamp<int64_t>(absoluteHundredths + 16384, 0, 65535));
    const uint32_t high = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(slopeHundredths, -32768, 32767)));
    return static_cast<int32_t>(high << 16 | low);
}

void SetInclination(TMPItem& item, int64_t units, double unit) {
    const double i = static_cast<double>(units) * unit * kDegree;
    item.SinI = static_cast<float>(std::sin(i));
    item.CosI = static_cast<float>(std::cos(i));
}

// count characters of line from column c on (blanks beyond its end) into a blank-padded field.
void CopyText(char* field, std::size_t size, std::string_view line, std::size_t c) {
    for (std::size_t k = 0; k < size; ++k) field[k] = Column(line, c + k);
}

int PackedDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// "K2555": 2025 May 5, 0 h.
double PackedEpoch(std::string_view line) {
    int d[5];
    for (int k = 0; k < 5; ++k) {
        d[k] = PackedDigit(Column(line, 21 + k));
        if (d[k] < 0) return 0;
    }
    return CalendarToJulianDate(100 * d[0] + 10 * d[1] + d[2], d[3], d[4]);
}

bool ParseMpcOrbLine(std::string_view line, TMPItem& item) {
    if (Column(line, 30) != '.' || Column(line, 41) != '.' || Column(line, 52) != '.') return false;
    CopyText(item.Designation, 7, line, Column(line, 1) == '0' ? 2 : 1);
    item.Designation[7] = ' ';
    int64_t h = DigitField(line, 9, 13);
    if (h == 0) h = 2000;
    item.Magnitudes = PackMagnitudes(h, DigitField(line, 15, 19, true));
    item.Epoch = PackedEpoch(line);
    item.MeanAnomaly = ToInt32(DigitField(line, 27, 35));
    item.Perihelion = ToInt32(DigitField(line, 38, 46));
    item.Node = ToInt32(DigitField(line, 49, 57));
    SetInclination(item, DigitField(line, 60, 68), 1e-5);
    item.Eccentricity = ToInt32(DigitField(line, 71, 79));
    item.A = static_cast<double>(DigitField(line, 93, 103));
    CopyText(item.Name, 18, line, 176);
    std::memset(item.Name + 18, ' ', 6);
    return true;
}

void CometName(std::string_view line, char* name) {
    // Numbered comets: the name after "1P/"; others after the designation "C/1995 O1 ".
    const bool numbered = Column(line, 1) != ' ';
    const std::size_t first = numbered ? 103 : 110;
    const char mark = numbered ? '/' : ' ';
    std::size_t c = first;
    for (std::size_t k = first; k < first + 10; ++k)
        if (Column(line, k) == mark) {
            c = k + 1;
            break;
        }
    if (Column(line, c) == '(') ++c;
    CopyText(name, 24, line, c);
    for (int k = 0; k < 24; ++k)
        if (name[k] == ')') {
            name[k] = ' ';
            break;
        }
}

bool ParseCometLine(std::string_view line, TMPItem& item) {
    if (Column(line, 25) != '.' || Column(line, 33) != '.' || Column(line, 43) != '.') return false;
    std::size_t c = 1;
    if (Column(line, 1) == ' ') {
        while (c < line.size() && line[c - 1] == ' ') ++c;
    } else {
        while (c < line.size() && line[c - 1] == '0') ++c;
    }
    CopyText(item.Designation, 8, line, c);
    const int year = static_cast<int>(DigitField(line, 15, 18));
    const int month = static_cast<int>(DigitField(line, 20, 21));
    item.Epoch = CalendarToJulianDate(year, month, static_cast<double>(DigitField(line, 23, 29)) * 0.0001);
    item.A = static_cast<double>(DigitField(line, 31, 39)) * 10;
    item.Eccentricity = ToInt32(DigitField(line, 42, 49) * 10);
    item.Perihelion = ToInt32(DigitField(line, 52, 59) * 10);
    item.Node = ToInt32(DigitField(line, 62, 69) * 10);
    SetInclination(item, DigitField(line, 72, 79), 1e-4);
    item.Magnitudes = PackMagnitudes(DigitField(line, 92, 95, true) * 10, DigitField(line, 97, 101, true) * 10);
    item.MeanAnomaly = TMPItem::kCometMark;
    CometName(line, item.Name);
    return true;
}

template <class TItems, class TParse> bool ReadElements(const std::string& path, TItems& items, TParse parse) {
    TTextReader reader;
    if (!reader.Open(path)) return false;
    std::string_view line;
    TMPItem item{};
    while (reader.ReadLine(line))
        if (parse(line, item)) items.push_back(item);
    return true;
}

// The file of folder named name in any case; the exact name when several match.
std::string FindFile(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    ListFiles(folder, name, found, true);
    for (const std::string& f : found)
        if (f == name) return folder + f;
    return found.empty() ? folder + name : folder + found.front();
}

int32_t Millionths(double radians) {
    const double degrees = radians / kDegree * 1e6;
    return std::isfinite(degrees) ? static_cast<int32_t>(RoundClamp(degrees, -1e9, 1e9)) : INT32_MIN;
}

bool TrimmedEqualsKey(const char* designation, const std::string& key) {
    return key.size() == 8 && std::memcmp(designation, key.data(), 8) == 0;
}

// The name starts with text (any case) and goes on with a blank or fills its field.
bool NameStartsWith(const char* name, std::string_view text) {
    if (text.empty() || text.size() > 24) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char a = name[k], b = text[k];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return text.size() == 24 || name[text.size()] == ' ';
}

} // namespace

TMinorPlanets::TMinorPlanets() {
    int year = 0, month = 0;
    double day = 0;
    JulianDateToCalendar(year, month, day, JulianDateNow() + UtcOffset());
    SetDate(year, month, static_cast<int>(day));
}

const TMPItem* TMinorPlanets::Item(int i) const {
    if (items_.empty()) return nullptr;
    return &items_[static_cast<std::size_t>(IntClamp(i, 0, Count() - 1))];
}

bool TMinorPlanets::IsComet(int i) const {
    const TMPItem* item = Item(i);
    return item && item->IsComet();
}

bool TMinorPlanets::ReadMpcOrb(const std::string& path) { return ReadElements(path, items_, ParseMpcOrbLine); }

bool TMinorPlanets::ReadCometEls(const std::string& path) { return ReadElements(path, items_, ParseCometLine); }

bool TMinorPlanets::LoadOrbitFiles(bool load, const std::string& folder) {
    if (!load) {
        Clear();
        return true;
    }
    if (folder.empty()) return false; // no folder chosen: not the working folder
    try {
        const std::string base = IncludeBackslash(folder);
        const bool minorPlanets = ReadMpcOrb(FindFile(base, "MPCORB.DAT"));
        const bool comets = ReadCometEls(FindFile(base, "CometEls.txt")) || ReadCometEls(FindFile(base, "COMET.DAT"));
        return minorPlanets || comets;
    } catch (...) {
        return false;
    }
}

bool TMinorPlanets::LoadChosenFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool comets = SameTextAscii(name, "CometEls.txt") || SameTextAscii(name, "COMET.DAT");
    try {
        Clear();
        if (comets) {
            ReadCometEls(path);
            ReadMpcOrb(FindFile(folder, "MPCORB.DAT"));
        } else {
            ReadMpcOrb(path);
            if (!ReadCometEls(FindFile(folder, "CometEls.txt"))) ReadCometEls(FindFile(folder, "COMET.DAT"));
        }
    } catch (...) {
        Clear();
    }
    return Count() > 0;
}

TMinorPlanets::TEarthState TMinorPlanets::EarthAt(double jd) {
    TEarthState earth;
    const double year = (jd - 2451545) / 365.25 + 2000;
    earth.TT = jd + (65 + 0.6 * (year - 2006)) / 86400;
    // A damaged series table leaves the Earth at the Sun.
    SunGeocentric(earth.TT, earth.X, earth.Y, earth.Z);
    earth.X = -earth.X;
    earth.Y = -earth.Y;
    earth.Z = -earth.Z;
    earth.R = std::sqrt(earth.X * earth.X + earth.Y * earth.Y + earth.Z * earth.Z);
    return earth;
}

void TMinorPlanets::SetJulianDate(double jd) {
    if (jd == jd_) return;
    jd_ = jd;
    earth_ = EarthAt(jd);
}

void TMinorPlanets::SetDate(int year, int month, int day) { SetJulianDate(CalendarToJulianDate(year, month, day)); }

void TMinorPlanets::EarthPosition(double& x, double& y, double& z) const {
    x = earth_.X;
    y = earth_.Y;
    z = earth_.Z;
}

TMPPosition TMinorPlanets::Compute(const TMPItem& item, const TEarthState& earth, bool tailOffset) {
    double e = item.Eccentricity * 1e-7;
    if (e > 0.9999 && e < 1) e = 0.9999;
    else if (e >= 1 && e < 1.0001) e = 1;
    const bool comet = item.IsComet();
    double a = item.A * 1e-7, m0 = 0;
    if (comet) {
        if (e < 1) a /= 1 - e;
    } else {
        m0 = item.MeanAnomaly * 1e-5 * kDegree;
    }
    const double omega = item.Perihelion * 1e-5 * kDegree, node = item.Node * 1e-5 * kDegree;
    const auto orbit = e < 1 ? EllipticPosition : (e > 1 ? HyperbolicPosition : ParabolicPosition);
    const double sinceEpoch = earth.TT - item.Epoch;
    THelioPosition p = orbit(omega, node, item.CosI, item.SinI, e, a, m0, sinceEpoch);
    const double tau =
        GeocentricDistance(earth.X, earth.Y, earth.Z, p.R, p.SinBeta, p.Lambda) * 0.0057755183 + 1e-9;
    p = orbit(omega, node, item.CosI, item.SinI, e, a, m0, sinceEpoch - tau);
    if (tailOffset) p.R *= 1.0001;
    TMPPosition out;
    out.R = p.R;
    GeocentricEquatorial(earth.X, earth.Y, earth.Z, p.R, p.SinBeta, p.Lambda, out.RA, out.Dec, out.Delta);
    out.Magnitude = MinorPlanetMagnitude(comet, out.Delta, out.R, earth.R, item.Slope(), item.AbsoluteMagnitude());
    return out;
}

bool TMinorPlanets::ComputeObject(int i, bool tailOffset, int32_t& ra, int32_t& dec, int32_t& magnitude) const {
    if (i < 0 || i >= Count()) return false;
    const TMPPosition p = Compute(items_[static_cast<std::size_t>(i)], earth_, tailOffset);
    ra = Millionths(p.RA);
    dec = Millionths(p.Dec);
    magnitude = p.Magnitude;
    return true;
}

void TMinorPlanets::CalculateAll() {
    const int n = Count();
    // Each block is written by one worker only; the Earth and the date are read-only meanwhile.
    ParallelFor((n + kBlock - 1) / kBlock, [&](int block) {
        const int last = IntMin(n, (block + 1) * kBlock);
        for (int i = block * kBlock; i < last; ++i) {
            TMPItem& item = items_[static_cast<std::size_t>(i)];
            const TMPPosition p = Compute(item, earth_, false);
            item.RA = Millionths(p.RA);
            item.Dec = Millionths(p.Dec);
            item.Magnitude = p.Magnitude;
        }
    });
}

bool TMinorPlanets::PositionAt(int i, double jd, TMPPosition& position) const {
    if (i < 0 || i >= Count()) return false;
    position = Compute(items_[static_cast<std::size_t>(i)], jd == jd_ ? earth_ : EarthAt(jd), false);
    return true;
}

bool TMinorPlanets::GetMotion(int i, double jd, double& rate, double& angle) const {
    TMPPosition p0, p1;
    if (!PositionAt(i, jd, p0) || !PositionAt(i, jd + 0.0069444, p1)) return false;
    const double dRa = std::remainder(p1.RA - p0.RA, 2 * std::numbers::pi) * std::cos((p0.Dec + p1.Dec) / 2);
    const double dDec = p1.Dec - p0.Dec;
    rate = std::sqrt(dRa * dRa + dDec * dDec) / kDegree * 360;
    angle = 90 - std::atan2(dDec, dRa) / kDegree;
    if (angle < 0) angle += 360;
    return true;
}

double TMinorPlanets::CometTailAngle(int i) const {
    if (i < 0 || i >= Count()) return 0;
    const TMPItem& item = items_[static_cast<std::size_t>(i)];
    const TMPPosition head = Compute(item, earth_, false), tail = Compute(item, earth_, true);
    return std::atan2(std::cos((tail.Dec + head.Dec) / 2) * std::remainder(head.RA - tail.RA, 2 * std::numbers::pi),
                      tail.Dec - head.Dec);
}

int TMinorPlanets::FindObject(std::string_view text, bool cometsOnly) const {
    text = TrimText(text);
    const std::size_t blank = text.find(' ');
    if (text.empty() || blank == 1 || blank == 2 || blank == 3) return -1;
    const std::string key = DesignationKey(text);
    for (int i = 0; i < Count(); ++i) {
        const TMPItem& item = items_[static_cast<std::size_t>(i)];
        if (cometsOnly && !item.IsComet()) continue;
        if (TrimmedEqualsKey(item.Designation, key) || NameStartsWith(item.Name, text)) return i;
    }
    return -1;
}

std::string TMinorPlanets::DesignationText(int i) const {
    const TMPItem* item = Item(i);
    if (!item) return {};
    const std::string designation(TrimText(std::string_view(item->Designation, 8)));
    if (designation.size() <= 5) return designation;
    return std::string(12 - std::min<std::size_t>(12, designation.size()), ' ') + designation;
}

std::string TMinorPlanets::DisplayName(int i, bool packedFormat) const {
    const TMPItem* item = Item(i);
    if (!item) return {};
    std::string designation(TrimText(std::string_view(item->Designation, 8)));
    if (item->IsComet() && !packedFormat) designation = UnpackCometDesignation(designation);
    return designation + " " + std::string(TrimText(std::string_view(item->Name, 24)));
}

TMinorPlanets& MinorPlanets() {
    static TMinorPlanets table;
    return table;
}
