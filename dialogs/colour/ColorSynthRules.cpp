/*
 * Holds the arithmetic behind the CMY, RGB demosaic and trichromy dialogs, free of any window. The
 * small functions turn grid cells, algorithm numbers and arrow tags into levels, names, zooms and
 * offsets, keeping no state between calls. The two larger ones run an image pipeline in a fixed
 * order: build the colour target, white-balance it in place with the coefficients from the edits,
 * then set the display range. The demosaic path ends with a saturation boost.
 */
#include "dialogs/colour/ColorSynthRules.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibNumText.h"

#include <cmath>

namespace {

// Expected levels of the CMY patterns: [mode][pattern row][pattern column].
constexpr int kCmyPatterns[3][4][2] = {
    {{96, 180}, {70, 140}, {96, 180}, {140, 70}},
    {{86, 180}, {70, 170}, {110, 150}, {132, 110}},
    {{70, 190}, {120, 120}, {70, 190}, {120, 120}},
};

// Doubling before the rounding makes the grid half units: 1.3 becomes 2.6, then 3, then 1.5.
double RoundToHalf(double value) { return std::nearbyint(value * 2) / 2; }

} // namespace

// Levels run two per pattern row, so grid cell (0, 1) gives index 7 and cell (3, 0) gives index 0.
int PatternLevelIndex(int row, int column) { return 6 + column - 2 * row; }

int CmyExpectedLevel(int mode, int x, int y, int row, int column) {
    // An unknown mode falls back to 0, so the table index stays in range.
    if (mode < 0 || mode > 2) mode = 0;
    // The offsets wrap round the pattern and must not be negative, since % keeps the sign. Mode 0
    // with y 2, row 3, x 0, column 1 reads row 5 % 4 = 1, column 1, which is 140.
    return kCmyPatterns[mode][(row + y) % 4][(column + x) % 2];
}

// In mode 2 the last two pattern rows repeat the first two, so Y offsets above 1 would give
// nothing new.
int CmyMaxY(int mode) { return mode == 2 ? 1 : 3; }

bool IsChannelAlgorithm(int algorithm) { return algorithm >= 4; }

// Going from 2 to 3 changes nothing, while 2 to 5 and 5 to 6 both do.
bool PreviewChangesWithAlgorithm(int previous, int algorithm) {
    return previous != algorithm && (IsChannelAlgorithm(previous) || IsChannelAlgorithm(algorithm));
}

int DemosaicResultZoom(int previewZoom, int algorithm) {
    return algorithm >= 1 && algorithm <= 3 ? previewZoom - 1 : previewZoom;
}

std::string DemosaicResultLetter(int algorithm) {
    switch (algorithm) {
    case 4: return "G";
    case 5: return "R";
    case 6: return "B";
    case 7: return "L";
    default: return "C";
    }
}

double ShownCoefficient(double value) {
    // Past 1e12 the thousandths are below the double's resolution anyway.
    if (!std::isfinite(value) || std::fabs(value) > 1e12) return value;
    // 1.23456 is scaled to 1234.56, rounded to 1235 and shown as 1.235.
    return std::nearbyint(value * 1000) / 1000;
}

TWhiteBalanceData WhiteBalanceOfEdits(const std::array<double, 3>& mul, const std::array<double, 3>& bias) {
    TWhiteBalanceData data;
    SetWhiteBalanceBias(data, static_cast<float>(bias[0]), static_cast<float>(bias[1]), static_cast<float>(bias[2]));
    SetWhiteBalanceMul(data, static_cast<float>(mul[0]), static_cast<float>(mul[1]), static_cast<float>(mul[2]));
    return data;
}

void DemosaicSynthesis(TQImage& target, const TBWImage& raw, const TDemosaicSettings& settings, bool autoRange,
                       TWhiteBalanceData& used) {
    DemosaicImage(target, raw, settings.Pattern, settings.Algorithm);
    const bool channel = IsChannelAlgorithm(settings.Algorithm);
    used = WhiteBalanceOfEdits(settings.Mul, settings.Bias);
    // Channel algorithms pass the "no" methods whatever the dialog chose, yet used is still filled
    // from the edits beforehand.
    WhiteBalanceImage(target, target, channel ? kNoMulMethod : settings.MulMethod,
                      channel ? kNoBiasMethod : settings.BiasMethod, used);
    // The range is measured on the balanced image, so this has to follow WhiteBalanceImage.
    if (autoRange) {
        float low = 0, high = 0;
        GetPercentileRange(target.Plane1(), low, high, 0.001, 0.995);
        target.SetVisu(-8, low, high);
    }
    // Saturation is a percentage: 20 reaches the filter as 0.2, and zero or less skips it.
    if (settings.Saturation > 0)
        HueSaturateFilter(target, target, false, 0, static_cast<float>(settings.Saturation / 100.0), 0, 0);
}

double ArrowStep(bool shiftHeld) { return shiftHeld ? 0.5 : 5; }

// All four shifts are snapped, including those the arrow does not move. Tag 6 is above 3 and 6 & 3
// is 2, so it adds the step to BlueY.
void ShiftArrow(TTricAlignment& alignment, int tag, double step) {
    alignment.RedX = RoundToHalf(alignment.RedX);
    alignment.RedY = RoundToHalf(alignment.RedY);
    alignment.BlueX = RoundToHalf(alignment.BlueX);
    alignment.BlueY = RoundToHalf(alignment.BlueY);
    double& x = tag > 3 ? alignment.BlueX : alignment.RedX;
    double& y = tag > 3 ? alignment.BlueY : alignment.RedY;
    switch (tag & 3) {
    case 0: x -= step; break;
    case 1: x += step; break;
    case 2: y += step; break;
    default: y -= step; break;
    }
}

void RotationArrow(TTricAlignment& alignment, int tag, double step) {
    double& rotation = tag >= 2 ? alignment.BlueRot : alignment.RedRot;
    // With the steps of ArrowStep the change is 1 or 10, so the stored value stays whole: 3.4 with
    // step 0.5 and an odd tag becomes 4.
    rotation = std::nearbyint(rotation) + ((tag & 1) != 0 ? 2 * step : -2 * step);
}

std::string AlignmentLabel(double value) { return (value > 0 ? "+" : "") + FormatFixedWidth(value, 1, 3); }

std::string ShortenedName(const std::string& name, size_t maxLength) {
    // A limit below 5 leaves no room for a character on both sides of the dots, so the name comes
    // back uncut.
    if (name.size() <= maxLength || maxLength < 5) return name;
    const size_t kept = maxLength - 3;
    // The head takes the odd character: a limit of 10 keeps 7, four in front and three behind.
    const size_t head = (kept + 1) / 2;
    return name.substr(0, head) + "..." + name.substr(name.size() - (kept - head));
}

bool TrichromyComposition(TQImage& target, const TQImage* red, const TQImage* green, const TQImage* blue,
                          const TTrichromySettings& settings, bool autoRange, TWhiteBalanceData& used) {
    const TTricAlignment none;
    // Both choices outlive the reference: none is a local of this function and settings belongs to
    // the caller.
    const TTricAlignment& a = settings.Aligned ? settings.Alignment : none;
    TrichromyCombine(target, red, green, blue, static_cast<float>(a.RedX), static_cast<float>(a.RedY),
                     static_cast<float>(a.RedRot), static_cast<float>(a.BlueX), static_cast<float>(a.BlueY),
                     static_cast<float>(a.BlueRot), settings.Cmy);
    used = WhiteBalanceOfEdits(settings.Mul, settings.Bias);
    const bool all = red != nullptr && green != nullptr && blue != nullptr;
    // used is already filled here, so the caller gets the coefficients even when the result is
    // false.
    if (all) WhiteBalanceImage(target, target, settings.MulMethod, settings.BiasMethod, used);
    const TQImage* reference = green != nullptr ? green : (red != nullptr ? red : blue);
    if (autoRange && reference != nullptr) {
        float low = 0, high = 0;
        // The percentiles come from the source image, not the composed target, and its DisplayType
        // goes along with them.
        GetPercentileRange(reference->Plane1(), low, high, 0.005, 0.995);
        target.SetVisu(reference->DisplayType, low, high);
    }
    return all;
}

void PreviewKeySteps(bool pageUp, bool shiftHeld, int& lowSteps, int& highSteps) {
    // Clearing both first leaves just one non-zero: PageUp with Shift gives lowSteps 1 and
    // highSteps 0.
    lowSteps = highSteps = 0;
    (shiftHeld ? lowSteps : highSteps) = pageUp ? 1 : -1;
}
