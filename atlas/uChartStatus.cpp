#include "atlas/uChartStatus.h"

#include "atlas/uSkyProviders.h"
#include "atlas/uTycho2Provider.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibNumText.h"
#include "engine/SkyFormat.h"

#include <array>
#include <cmath>

namespace {
constexpr std::array<const char*, 8> kApassBands = {"V", "B", "Sg", "Sr", "Si", "!", "!", "!"};
constexpr std::array<const char*, 8> kUcac4Bands = {"", "A", "V", "B", "Sg", "Sr", "Si", "!"};
constexpr std::array<const char*, 12> kKindNames = {"Galaxy",       "Globular cluster", "Planetary nebula",
                                                    "Open cluster", "Diffuse nebula",   "Star",
                                                    "Unknown",      "Asteroid",         "Comet",
                                                    "Planet",       "Sun",              "Moon"};
} // namespace

std::string ChartRaDecText(double ra, double dec, bool hms) {
    std::string text = " " + TranslateString("RA DEC") + "  =  ";
    if (hms) return text + FormatRaHms3(ra) + " " + FormatDecDms2(dec);
    return text + FormatFixedWidth(ra, 6, -10) + " " + FormatFixedWidth(dec, 6, -10);
}

std::string ChartViewStatusText(const TChartViewState& view, bool hms) {
    const double widthField = view.Field * view.Width / view.Height;
    std::string size;
    if (widthField < 1 && view.Field < 1)
        size = FormatFixedWidth(widthField * 60, 0, -1) + "' x " + FormatFixedWidth(view.Field * 60, 0, -1) + "'";
    else
        size = FormatFixedWidth(widthField, 1, -3) + "° x " + FormatFixedWidth(view.Field, 1, -3) + "°";
    std::string text = ChartRaDecText(view.RA, view.Dec, hms) + "  " + TranslateString("Field") + "  =  " + size;
    if (view.Flipped) text += "  " + TranslateString("Flipped");
    if (view.Rotated)
        text += "  " + TranslateString("Angle") + "  =  " +
                FormatInt(static_cast<int64_t>(std::nearbyint(-view.Rotation / kDegree))) + "°";
    return text;
}

std::string SkyKindName(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kKindNames.size())) return "?";
    return TranslateString(kKindNames[kind]);
}

std::string ChartObjectStatusText(const TSkyItem& item, bool hms) {
    std::string text = ChartRaDecText(item.RA, item.Dec, hms);
    const int source = item.Source;
    if (source == 1 || source == 6) text += " ± " + FormatFixedWidth(item.Value2, 1, 3);
    text += "   Mag";
    if (source == 6) text += kApassBands[item.Size1 & 7];
    if (source == 5) text += kUcac4Bands[item.Size1 & 7];
    if (source == kTycho2Source) text += "VT";
    text += " = " + FormatGeneral(item.Magnitude, 5);
    if (source == 1)
        text += " ± " + FormatFixedWidth(item.Value3, 2, 4) + "  [" + FormatInt(item.Size1) + "," +
                FormatInt(item.Size2) + (item.Angle == 1 ? ",D" : "") + "]";
    if (source == 5 || source == 6) text += " ± " + FormatFixedWidth(item.Value3, 3, 5);
    if (source == 2 || source == 4) text += item.Size1 == 1 ? " B" : " R";
    // The Sun and the Moon are their kind's only object.
    if (item.Kind == kSkySun || item.Kind == kSkyMoon) return text + "   " + SkyKindName(item.Kind);
    return text + "   " + SkyKindName(item.Kind) + " " + item.Name;
}
