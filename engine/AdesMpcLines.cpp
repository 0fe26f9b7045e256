#include "engine/AdesMpcLines.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"
#include "engine/MpcReport.h"
#include "engine/MpcDesignation.h"

#include <cmath>
#include <map>
#include <mutex>
#include <regex>

namespace {

std::string AdesLineText(std::string_view s) { return std::string(TrimText(s)); }



bool LineDigitsAt(std::string_view line, std::size_t first, std::size_t count) {
    if (line.size() < first + count) return false;
    for (std::size_t i = first; i < first + count; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

int LineIntAt(std::string_view line, std::size_t first, std::size_t count) {
    int n = 0;
    for (std::size_t i = first; i < first + count; ++i) n = n * 10 + (line[i] - '0');
    return n;
}

std::vector<std::string> NameList(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        if (std::string name = AdesLineText(text.substr(start, end - start)); !name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Catalogue names as 80-column reports write them on their NET line.
std::string NetNameOfCode(const std::string& code) {
    static const std::pair<const char*, const char*> names[] = {
        {"Tyc2", "Tycho-2"},   {"UCAC4", "UCAC-4"},   {"UCAC3", "UCAC-3"}, {"UCAC5", "UCAC-5"},
        {"USNOB1", "USNO-B1.0"}, {"USNOA2", "USNO-A2.0"}, {"GSC1.2", "GSC-1.2"}, {"GSC2.3", "GSC-2.3"},
        {"Gaia2", "Gaia-DR2"}, {"Gaia3", "Gaia-DR3"}, {"Gaia3E", "Gaia-EDR3"}, {"2MASS", "2MASS"},
    };
    for (const auto& [c, name] : names)
        if (code == c) return name;
    return code;
}

std::mutex& RememberedLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, TAdesObservation>& Remembered() {
    static std::map<std::string, TAdesObservation> observations;
    return observations;
}

std::string PaddedLine(std::string_view line) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    if (s.size() < 80) s.resize(80, ' ');
    return s;
}

} // namespace

std::string MpcLineOfAdes(const TAdesObservation& o) {
    const std::string& id = !o.PermId.empty() ? o.PermId : !o.ProvId.empty() ? o.ProvId : o.TrkSub;
    std::string designation = MpcPackedColumns(id);
    if (designation.empty()) designation = id;
    designation.resize(12, ' ');
    designation += o.Discovery.empty() ? ' ' : o.Discovery[0];
    designation += o.Notes.empty() ? ' ' : o.Notes[0];
    const char mode = NoteOfAdesMode(o.Mode);
    // The day as the observation dialog forms it from its fields.
    const int64_t ms = o.MillisecondOfDay;
    const double day = o.Day + static_cast<double>(ms / 3600000) / 24 + static_cast<double>(ms / 60000 % 60) / 1440 +
                       static_cast<double>(ms % 60000) / 1000 / 86400;
    return FormatMpcLine(designation, mode == 0 ? std::string(" ") : std::string(1, mode), o.Band, o.Year, o.Month, day,
                         o.Ra, o.Dec, o.HasMag ? o.Mag : 99, o.Station);
}

bool AdesOfMpcLine(std::string_view text, TAdesObservation& observation) {
    const std::string line = PaddedLine(text);
    // "YYYY MM DD.ddddd" from column 16, "HH MM SS.ss" from 33, "+DD MM SS.s" from 45.
    if (!LineDigitsAt(line, 15, 4) || line[19] != ' ' || !LineDigitsAt(line, 20, 2) || line[22] != ' ' || !LineDigitsAt(line, 23, 2) ||
        line[25] != '.' || !LineDigitsAt(line, 32, 2) || !LineDigitsAt(line, 35, 2) || !LineDigitsAt(line, 38, 2) ||
        (line[44] != '+' && line[44] != '-') || !LineDigitsAt(line, 45, 2) || !LineDigitsAt(line, 48, 2) || !LineDigitsAt(line, 51, 2))
        return false;
    double raSeconds = 0, decSeconds = 0, fraction = 0;
    const std::string fractionText = "0" + AdesLineText(line.substr(25, 7));
    if (!TryParseDouble(AdesLineText(line.substr(38, 6)), raSeconds) || !TryParseDouble(AdesLineText(line.substr(51, 5)), decSeconds) ||
        !TryParseDouble(fractionText, fraction))
        return false;
    TAdesObservation o;
    const TObjectDesignation id = UnpackDesignationColumns(std::string_view(line).substr(0, 12));
    o.PermId = id.Number;
    o.ProvId = id.Provisional;
    o.TrkSub = id.Temporary;
    if (line[12] != ' ') o.Discovery = std::string(1, line[12]);
    if (line[13] != ' ') o.Notes = std::string(1, line[13]);
    o.Mode = AdesModeOfNote(line[14]);
    o.Year = LineIntAt(line, 15, 4);
    o.Month = LineIntAt(line, 20, 2);
    o.Day = LineIntAt(line, 23, 2);
    // Five decimals of a day are whole milliseconds (0.00001 day is 864 ms).
    o.MillisecondOfDay = std::llround(fraction * 86400000);
    o.Ra = (LineIntAt(line, 32, 2) + LineIntAt(line, 35, 2) / 60.0 + raSeconds / 3600) * 15;
    const double dec = LineIntAt(line, 45, 2) + LineIntAt(line, 48, 2) / 60.0 + decSeconds / 3600;
    o.Dec = line[44] == '-' ? -dec : dec;
    double mag = 0;
    if (TryParseDouble(AdesLineText(line.substr(65, 5)), mag)) {
        o.HasMag = true;
        o.Mag = mag;
        o.Band = AdesLineText(line.substr(70, 1));
    }
    o.Station = AdesLineText(line.substr(72, 8));
    observation = o;
    return true;
}

TAdesContext AdesContextOfHeader(const std::vector<std::string>& lines, std::string& astCat) {
    TAdesContext c;
    astCat.clear();
    for (const std::string& raw : lines) {
        if (raw.size() < 4 || raw[3] != ' ') continue;
        const std::string key = raw.substr(0, 3);
        const std::string value = AdesLineText(std::string_view(raw).substr(4));
        if (key == "COD") c.Station = value;
        // The first contact line names the submitter before its address; the e-mail line does not.
        if (key == "CON" && c.Submitter.empty() && !value.starts_with("[")) c.Submitter = AdesLineText(value.substr(0, value.find(',')));
        if (key == "OBS") c.Observers = NameList(value);
        if (key == "MEA") c.Measurers = NameList(value);
        if (key == "COM") c.Comments.push_back(value);
        if (key == "NET") astCat = AdesCatalogueCode(value);
        if (key == "TEL") {
            // "0.35-m f/5.5 reflector + CCD"
            static const std::regex telescope(R"(([0-9]*\.?[0-9]+)-m(?:\s+f/([0-9]*\.?[0-9]+))?\s*(.*?)\s*(?:\+\s*(.*))?)");
            std::smatch m;
            if (std::regex_match(value, m, telescope)) {
                c.Aperture = ParseDoubleOr(m[1].str(), 0);
                c.FRatio = m[2].matched ? ParseDoubleOr(m[2].str(), 0) : 0;
                c.Design = AdesLineText(m[3].str());
                c.Detector = m[4].matched ? AdesLineText(m[4].str()) : std::string();
            } else {
                c.Design = value;
            }
        }
    }
    return c;
}

std::vector<std::string> MpcHeaderOfAdes(const TAdesContext& c, const std::string& astCat) {
    std::vector<std::string> lines;
    if (!c.Station.empty()) lines.push_back("COD " + c.Station);
    if (!c.Submitter.empty()) lines.push_back("CON " + c.Submitter);
    if (!c.Observers.empty()) lines.push_back("OBS " + JoinedNames(c.Observers));
    if (!c.Measurers.empty()) lines.push_back("MEA " + JoinedNames(c.Measurers));
    std::string telescope;
    if (c.Aperture > 0) telescope = FormatGeneral(c.Aperture) + "-m";
    if (c.FRatio > 0) telescope += " f/" + FormatGeneral(c.FRatio);
    if (!c.Design.empty()) telescope += " " + c.Design;
    if (!c.Detector.empty()) telescope += " + " + c.Detector;
    if (!telescope.empty()) lines.push_back("TEL " + AdesLineText(telescope));
    for (const std::string& comment : c.Comments) lines.push_back("COM " + comment);
    if (!astCat.empty()) lines.push_back("NET " + NetNameOfCode(astCat));
    return lines;
}

TAdesReport AdesReportOfMpcLines(const std::vector<std::string>& lines) {
    TAdesReport report;
    std::string astCat;
    report.Context = AdesContextOfHeader(lines, astCat);
    for (const std::string& line : lines) {
        TAdesObservation o;
        if (!AdesOfMpcLine(line, o)) continue;
        {
            const std::lock_guard guard(RememberedLock());
            const auto known = Remembered().find(PaddedLine(line));
            if (known != Remembered().end()) o = known->second;
        }
        if (o.AstCat.empty()) o.AstCat = astCat;
        if (o.Station.empty()) o.Station = report.Context.Station;
        report.Observations.push_back(o);
    }
    return report;
}

std::vector<std::string> MpcLinesOfAdes(const TAdesReport& report) {
    const std::string astCat = report.Observations.empty() ? std::string() : report.Observations.front().AstCat;
    std::vector<std::string> lines = MpcHeaderOfAdes(report.Context, astCat);
    for (const TAdesObservation& o : report.Observations) lines.push_back(MpcLineOfAdes(o));
    return lines;
}

void RememberMeasuredObservation(const std::string& line, const TAdesObservation& observation) {
    const std::lock_guard guard(RememberedLock());
    Remembered()[PaddedLine(line)] = observation;
}
