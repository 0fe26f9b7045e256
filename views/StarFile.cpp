#include "views/StarFile.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/ImageShift.h"
#include "engine/SkyFormat.h"
#include "engine/StarList.h"
#include "views/VelmoDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::string_view kTitle = "Velmorix4 star file";
constexpr std::string_view kOlderTitle = "Velmorix star file";
constexpr std::string_view kColumns =
    "Xc      Yc      ADU      Ra \xC2\xB0       Dec \xC2\xB0      Mag    E_pos   E_mag FwhmX FwhmY S/N     A P   "
    "X     Y     R1 R2 R3   Ra            Dec";
constexpr std::size_t kMaxFileBytes = 256u << 20;

std::string Left(double value, int decimals, int width) { return FormatFixedWidth(value, decimals, -width); }

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// One row into a star; false for a row that is short or holds a number that does not fit its field.
bool ReadRow(std::string_view line, bool olderLayout, const TStarOptions& options, TStarItem& star) {
    const std::vector<std::string_view> words = Words(line);
    const std::size_t needed = olderLayout ? 13 : 18;
    if (words.size() < needed) return false;
    double v[13];
    for (int i = 0; i < 13; ++i)
        if (!TryParseDouble(words[static_cast<std::size_t>(i)], v[i]) || !std::isfinite(v[i])) return false;
    // Positions, errors, widths and S/N are kept as Single.
    for (const int i : {0, 1, 6, 7, 8, 9, 10})
        if (std::fabs(v[i]) > std::numeric_limits<float>::max()) return false;
    int32_t x = 0, y = 0, r[3] = {};
    if (olderLayout) {
        x = static_cast<int32_t>(std::clamp(std::nearbyint(v[0]), -2e9, 2e9));
        y = static_cast<int32_t>(std::clamp(std::nearbyint(v[1]), -2e9, 2e9));
        r[0] = std::clamp(options.R1, 0, 255);
        r[1] = std::clamp(options.R2, 0, 255);
        r[2] = std::clamp(options.R3, 0, 255);
    } else {
        if (!TryParseInt(words[13], x) || !TryParseInt(words[14], y)) return false;
        for (int i = 0; i < 3; ++i)
            if (!TryParseInt(words[static_cast<std::size_t>(15 + i)], r[i]) || r[i] < 0 || r[i] > 255) return false;
    }
    star = InitStarItem(x, y, 0, static_cast<uint8_t>(r[0]), static_cast<uint8_t>(r[1]), static_cast<uint8_t>(r[2]));
    star.Xc = static_cast<float>(v[0]);
    star.Yc = static_cast<float>(v[1]);
    star.Adu = v[2];
    // Values outside the sky mark missing coordinates, as 999 does.
    const bool raRead = v[3] >= 0 && v[3] <= 360, decRead = v[4] >= -90 && v[4] <= 90;
    if (raRead) star.Ra = v[3];
    if (decRead) star.Dec = v[4];
    star.HasCoords = raRead && decRead;
    if (v[5] < 99) {
        star.Mag = v[5];
        star.HasMag = true;
    }
    star.EPos = static_cast<float>(v[6]);
    star.EMag = static_cast<float>(v[7]);
    star.FwhmX = static_cast<float>(v[8]);
    star.FwhmY = static_cast<float>(v[9]);
    star.SN = static_cast<float>(v[10]);
    star.FlagA = v[11] == 1;
    star.FlagP = v[12] == 1;
    return true;
}

void ShowFormatError(const std::string& message, std::string_view line) {
    ShowErrorMessage(TranslateString("Error"), TranslateString(message) + "\r" + std::string(line));
}

} // namespace

std::string StarFileLine(const TStarItem& star) {
    const double adu = std::trunc(std::clamp(star.Adu, 0.0, 99999999.0));
    std::string line = Left(star.Xc, 2, 7) + ' ' + Left(star.Yc, 2, 7) + ' ' +
                       FormatIntZeroPadded(static_cast<int64_t>(adu), 8) + ' ' +
                       Left(star.HasCoords ? star.Ra : 999, 6, 10) + ' ' + Left(star.HasCoords ? star.Dec : 99, 6, 10) +
                       ' ' + Left(star.HasMag ? star.Mag : 99, 3, 6) + ' ';
    line += Left(star.EPos, 2, 7) + ' ' + Left(star.EMag, 2, 5) + ' ' + Left(star.FwhmX, 2, 5) + ' ' +
            Left(star.FwhmY, 2, 5) + ' ' + Left(star.SN, 2, 7) + ' ' + (star.FlagA ? '1' : '0') + ' ' +
            (star.FlagP ? '1' : '0') + "   ";
    line += FormatIntZeroPadded(star.X, 5) + ' ' + FormatIntZeroPadded(star.Y, 5) + ' ' + FormatIntZeroPadded(star.R1, 2) +
            ' ' + FormatIntZeroPadded(star.R2, 2) + ' ' + FormatIntZeroPadded(star.R3, 2) + "   ";
    if (star.HasCoords) line += FormatRaHms3(star.Ra) + "  " + FormatDecDms2(star.Dec);
    return line;
}

std::string StarFileText(const TStarList& stars) {
    std::string text;
    text.append(kTitle).append("\r\n").append(kColumns).append("\r\n");
    for (int i = 0; i < stars.Count(); ++i) text.append(StarFileLine(stars[i])).append("\r\n");
    return text;
}

TStarFileRead ReadStarFileText(std::string_view text, const TStarOptions& options, TStarList& stars) {
    TStarFileRead result;
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty()) return result;
    result.FirstLine = std::string(lines[0]);
    std::string lower = result.FirstLine;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower.find("velmorix photometry") != std::string::npos) {
        result.Photometry = true;
        return result;
    }
    const bool older = result.FirstLine == kOlderTitle;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (TrimText(lines[i]).empty()) continue;
        TStarItem star;
        if (!ReadRow(lines[i], older, options, star)) {
            result.Ok = false;
            return result;
        }
        stars.Add(star);
    }
    return result;
}

TPhotometryLine ParsePhotometryLine(std::string_view line) {
    TPhotometryLine result;
    const int n = SplitNumbers(line, 69, result.Numbers, false, true);
    result.Numbers.resize(static_cast<std::size_t>(n));
    result.Skip = n < 6;
    result.Ok = result.Skip || (n - 6) % 7 == 0;
    return result;
}

double SkyRa(double hours, double minutes, double seconds) { return (hours + minutes / 60 + seconds / 3600) * 15; }

double SkyDec(double degrees, double minutes, double seconds) {
    const double magnitude = std::fabs(degrees) + minutes / 60 + seconds / 3600;
    return std::signbit(degrees) ? -magnitude : magnitude;
}

bool AddSkyStar(TVelmoDocument& document, double magnitude, double raDegrees, double decDegrees) {
    if (!document.HasAstrometry()) return false;
    double x = 0, y = 0;
    document.Image().SkyToPixel(raDegrees, decDegrees, x, y);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 100000 || std::fabs(y) > 100000) return false;
    TPointI star;
    if (!document.SnapToStar(static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)), false, star))
        return false;
    const int before = document.Stars().Count();
    document.AddMeasuredStar(star.x, star.y, 0, 0, 0, kNotGiven);
    if (document.Stars().Count() == before) return false;
    if (magnitude > 0) {
        TStarItem& added = document.Stars()[document.Stars().Count() - 1];
        added.Mag = magnitude;
        added.FlagP = added.HasMag = true;
    }
    return true;
}

bool LoadPhotometryTable(TVelmoDocument& document, const std::vector<std::string>& lines) {
    document.ClearStars();
    bool ok = true;
    for (const std::string& line : lines) {
        const TPhotometryLine numbers = ParsePhotometryLine(line);
        if (numbers.Skip) continue;
        if (!numbers.Ok) {
            ShowFormatError("Incompatible photometry format", line);
            ok = false;
            break;
        }
        const std::vector<double>& v = numbers.Numbers;
        AddSkyStar(document, -1, SkyRa(v[0], v[1], v[2]), SkyDec(v[3], v[4], v[5]));
        for (std::size_t g = 6; g + 7 <= v.size(); g += 7)
            AddSkyStar(document, v[g + 6], SkyRa(v[g], v[g + 1], v[g + 2]), SkyDec(v[g + 3], v[g + 4], v[g + 5]));
    }
    document.RedrawView();
    if (TStarsView* view = document.StarsView()) {
        view->RefreshGrid();
        view->RefreshCaption();
    }
    return ok;
}

bool LoadStarFile(TVelmoDocument& document, const std::string& fileName) {
    std::string bytes;
    bool ok = ReadRegularFile(fileName, kMaxFileBytes, bytes);
    const std::string text = TextFromSystemCodePage(bytes);
    TStarFileRead read;
    if (ok) read = ReadStarFileText(text, Options().Star, document.Stars());
    if (ok && read.Photometry) {
        std::vector<std::string> rest;
        const std::vector<std::string_view> lines = Lines(text);
        for (std::size_t i = 1; i < lines.size(); ++i) rest.emplace_back(lines[i]);
        return LoadPhotometryTable(document, rest);
    }
    ok = ok && read.Ok;
    if (!ok) ShowFormatError("Incompatible file format", read.FirstLine);
    document.RedrawView();
    if (TStarsView* view = document.StarsView()) {
        view->RefreshGrid();
        view->RefreshCaption();
    }
    return ok;
}

bool SaveStarFile(const TVelmoDocument& document, const std::string& fileName) {
    if (WriteFileReplacing(fileName, StarFileText(document.Stars()))) return true;
    ShowWriteError();
    return false;
}

bool CopyStarsFrom(TVelmoDocument& document, const TVelmoDocument& source) {
    const TStarList& from = source.Stars();
    double dx = 0, dy = 0;
    // Marks moved by the centres of light would snap to the wrong stars.
    TImageShiftSource how = TImageShiftSource::None;
    if (from.Count() == 0 || !FindImageShift(document.Image(), source.Image(), dx, dy, &how) ||
        how != TImageShiftSource::StarPattern)
        return false;
    document.ClearStars();
    for (int i = 0; i < from.Count(); ++i) {
        const TStarItem& star = from[i];
        TPointI found;
        if (!document.SnapToStar(static_cast<int>(std::nearbyint(star.Xc - dx)),
                                 static_cast<int>(std::nearbyint(star.Yc - dy)), false, found))
            continue;
        const int before = document.Stars().Count();
        document.AddStar(found.x, found.y);
        if (document.Stars().Count() == before) continue;
        TStarItem& added = document.Stars()[before];
        if (star.FlagA) {
            added.FlagA = added.HasCoords = true;
            added.Ra = star.Ra;
            added.Dec = star.Dec;
        }
        if (star.FlagP) {
            added.FlagP = added.HasMag = true;
            added.Mag = star.Mag;
        }
    }
    document.RedrawView();
    return true;
}
