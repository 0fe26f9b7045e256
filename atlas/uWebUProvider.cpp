#include "atlas/uWebUProvider.h"

#include "atlas/uCatalogDownload.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::size_t kLineLength = 80;
constexpr std::size_t kIdentifierReach = 50;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == '-' || c == '+'; }

std::string Fixed3(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", x);
    return text;
}

// The next "." at or after from with digits 2, 3 and 4 characters after it; npos when none.
std::size_t NextStarPoint(std::string_view reply, std::size_t from) {
    for (std::size_t i = from; i + 4 < reply.size(); ++i) {
        if (reply[i] == '.' && IsDigit(reply[i + 2]) && IsDigit(reply[i + 3]) && IsDigit(reply[i + 4])) return i;
    }
    return std::string_view::npos;
}

// The first five numbers of the line from start on; one that does not convert gives -1 and ends it.
int LineNumbers(std::string_view reply, std::size_t start, double (&values)[5]) {
    const std::string_view line = reply.substr(start, kLineLength);
    int count = 0;
    std::size_t i = 0;
    while (count < 5 && i < line.size() && line[i] != '\r' && line[i] != '\n') {
        if (!IsNumberChar(line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && IsNumberChar(line[end])) ++end;
        std::string_view field = line.substr(i, end - i);
        if (field.front() == '+') field.remove_prefix(1);
        double value = 0;
        const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        const bool converted = !field.empty() && error == std::errc() && stop == field.data() + field.size();
        values[count++] = converted ? value : -1;
        if (!converted) break;
        i = end;
    }
    return count;
}

// The whole number in the count characters of text from start on; -1 when there is none.
int32_t IdentifierPart(std::string_view text, std::size_t start, std::size_t count) {
    if (start + count > text.size()) return -1;
    const char* first = text.data() + start;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, first + count, value);
    return error == std::errc() && end == first + count ? value : -1;
}

int RoundToInt(double x) { return static_cast<int>(std::nearbyint(x)); }

std::string AreaKey(double ra, double dec) {
    char key[32];
    std::snprintf(key, sizeof key, "%.5d_%.5d", RoundToInt(ra * 60), RoundToInt((dec + 90) * 60));
    return key;
}

} // namespace

std::string& OnlineCatalogReply() {
    static std::string reply;
    return reply;
}

std::string BuildUsnoBQuery(bool blue, double maxMagnitude, double dec, double ra) {
    const double roundedRa = std::nearbyint(ra * 60) / 60;
    const double roundedDec = std::nearbyint(dec * 60) / 60;
    const std::string position = Fixed3(roundedRa) + (roundedDec >= 0 ? "%2b" : "%2d") + Fixed3(std::fabs(roundedDec));
    const std::string halfSize = maxMagnitude > 15 ? "20" : "40";
    const char* const band = blue ? "B" : "R";
    std::string columns = std::string("&-out=") + band + "1mag&-out=" + band + "2mag";
    const int m = RoundToInt(maxMagnitude);
    if (m < 20) {
        const std::string limit = std::to_string(m);
        columns += std::string("&") + band + "1mag=<%20" + limit + "&" + band + "2mag=<%20" + limit;
    }
    return "http://" + Options().Atlas.CatalogHost +
           "/viz-bin/VizieR-4?-to=-4b&-from=-2&-this=-4&-source=I%2F284%2Fout&-out.max=9000&-out.form=ascii+table"
           "&-order=I&-c=" +
           position + "&-c.eq=J2000&-oc.form=dec&-c.r=+" + halfSize + "&-c.u=arcmin&-c.geom=b" +
           "&-source=&-out=RAJ2000&-out=DEJ2000&-out=pmRA&-out=pmDE" + columns + "&-meta.ucd=0";
}

bool TWebUPlate::Parse(std::string_view reply) {
    stars_.clear();
    std::size_t p = 0;
    while (stars_.size() < kWebUMaxStars) {
        const std::size_t point = NextStarPoint(reply, p);
        if (point == std::string_view::npos) break;
        if (point < 3) {
            p = point + 1;
            continue;
        }
        const std::size_t start = point - 3;
        p = start + kLineLength;
        double values[5];
        if (LineNumbers(reply, start, values) != 5) continue;
        TWebUStar star{};
        star.Zone = star.Number = -1;
        const std::size_t reach = std::min(start, kIdentifierReach);
        const std::size_t equals = reply.substr(start - reach, reach).rfind('=');
        if (equals != std::string_view::npos) {
            const std::size_t at = start - reach + equals;
            star.Zone = IdentifierPart(reply, at + 1, 4);
            star.Number = IdentifierPart(reply, at + 6, 7);
        }
        // A position off the sky or a magnitude past the stored range is no star.
        if (!(values[0] >= 0 && values[0] <= 360 && std::fabs(values[1]) <= 90 && std::fabs(values[4]) < 1e6)) continue;
        star.RA = RoundToInt(values[0] * 1e6);
        star.Dec = RoundToInt(values[1] * 1e6);
        star.Magnitude = RoundToInt(values[4] * 100);
        star.PmRA = static_cast<float>(values[2] / (std::cos(values[1] * kDegree) + 0.000001));
        star.PmDec = static_cast<float>(values[3]);
        stars_.push_back(star);
    }
    return !stars_.empty();
}

bool TWebUProvider::Open() {
    OpenPlates(50);
    OnlineCatalogReply().clear();
    return true;
}

int TWebUProvider::Search(TSkyHit* hits, int, double ra, double dec, double radius, double minMagnitude,
                          double magnitudeLimit, double, int start, int maxCount) {
    StatusText.clear();
    auto* plate = static_cast<TWebUPlate*>(plates_.FindArea(MaxMagnitude > 15 ? 10 : 20, ra, dec));
    if (plate == nullptr) {
        auto made = std::make_unique<TWebUPlate>();
        plate = made.get();
        plates_.Add(AreaKey(ra, dec), std::move(made));
        std::string& reply = OnlineCatalogReply();
        if (plate->Parse(reply)) {
            reply.clear();
        } else {
            plates_.Delete(0);
            plate = nullptr;
            StatusText = "NEED_DOWNLOAD";
        }
    }
    if (plate != nullptr) plate->Used = true;
    const int64_t lowest = std::llround((dec - radius) * 1e6);
    const int64_t highest = std::llround((dec + radius) * 1e6);
    const int low = static_cast<int>(std::trunc(std::max(MinMagnitude, minMagnitude) * 100));
    const int high = static_cast<int>(std::trunc(std::min(MaxMagnitude, magnitudeLimit) * 100));
    const TSkyRaWindow window(ra, dec, radius);
    return CollectPlateHits<TWebUPlate>(plates_, this, hits, start, maxCount, [&](const TWebUPlate& area, int i) {
        const TWebUStar& star = area[i];
        const int m = std::abs(star.Magnitude);
        return star.Dec >= lowest && star.Dec <= highest && m >= low && m <= high && window.Contains(star.RA * 0.000001);
    });
}

int TWebUProvider::GetItem(int index, TSkyItem& item) {
    int record = 0;
    const TWebUPlate* plate = PlateOfIndex<TWebUPlate>(plates_, index, record);
    if (!plate) return -1;
    const TWebUStar& star = (*plate)[record];
    const double years = Epoch - 2000;
    item.RA = NormalCatalogRa(star.RA * 1e-6 + years * star.PmRA / 3600000);
    item.Dec = std::clamp(star.Dec * 1e-6 + years * star.PmDec / 3600000, -90.0, 90.0);
    item.Magnitude = static_cast<float>(star.Magnitude * 0.01);
    item.Kind = kSkyStar;
    item.Source = 4;
    item.Size1 = BandCode;
    item.Name = "USNOB";
    if (star.Zone >= 0 && star.Number >= 0) {
        char id[24];
        std::snprintf(id, sizeof id, " %.4d-%.7d", star.Zone, star.Number);
        item.Name += id;
    }
    return -1;
}
