#pragma once
// The rules of the colour dialogs (CMY and RGB demosaic, white balance, trichromy) without their
// windows: the pattern grids, the "User defined" switching of the coefficient edits, the RGB
// synthesis and the trichromy composition with their settings, the alignment steps and labels.
#include "engine/IPColor.h"

#include <array>
#include <string>

class TBWImage;
class TQImage;

// The white-balance methods (0..5) and bias methods (0..4) whose values the user types.
inline constexpr int kUserMulMethod = 5;
inline constexpr int kUserBiasMethod = 4;
inline constexpr int kNoMulMethod = 4;
inline constexpr int kNoBiasMethod = 3;

// Grid cell (row, column) of a pattern grid shows the level with this index: the top grid row is the
// last pattern row.
int PatternLevelIndex(int row, int column);
// The expected CMY level of grid cell (row, column) for the mode (0 "1x1", 1 "1x1 filtered", 2 "2x2")
// and the pattern offsets.
int CmyExpectedLevel(int mode, int x, int y, int row, int column);
// The largest Y offset of a CMY mode.
int CmyMaxY(int mode);

// The demosaic algorithms 4..7 make one channel (or grey) at half size.
bool IsChannelAlgorithm(int algorithm);
// Whether the half-size preview changes from one algorithm to the other: 0..3 look alike there.
bool PreviewChangesWithAlgorithm(int previous, int algorithm);
// The zoom of the result window: one step below the preview for the full-size algorithms 1..3.
int DemosaicResultZoom(int previewZoom, int algorithm);
// The letter of the result's name: "G", "R", "B", "L" for algorithms 4..7, else "C".
std::string DemosaicResultLetter(int algorithm);

// A method and its three edits: typing switches the method to "User defined" and remembers the
// typed values; choosing "User defined" again gives them back.
class TUserDefinedValues {
public:
    TUserDefinedValues(int userMethod, std::array<double, 3> remembered)
        : userMethod_(userMethod), remembered_(remembered) {}
    bool IsUser(int method) const { return method == userMethod_; }
    int UserMethod() const { return userMethod_; }
    // The user typed: the three edits now hold values; the method becomes "User defined".
    void Typed(int& method, const std::array<double, 3>& values) {
        method = userMethod_;
        remembered_ = values;
    }
    const std::array<double, 3>& Remembered() const { return remembered_; }

private:
    int userMethod_;
    std::array<double, 3> remembered_;
};

// What the RGB demosaic computes with: the dialog's choices and its six edits.
struct TDemosaicSettings {
    int Pattern = 0;
    int Algorithm = 0;
    int MulMethod = 0;
    int BiasMethod = 0;
    std::array<double, 3> Mul{1, 1, 1};
    std::array<double, 3> Bias{1500, 1500, 1500};
    int Saturation = 20;
};

// The RGB synthesis of a Bayer plane into target: demosaic, white balance (none for the channel
// algorithms), the automatic display range when asked, the saturation boost. used gets the
// coefficients applied.
void DemosaicSynthesis(TQImage& target, const TBWImage& raw, const TDemosaicSettings& settings, bool autoRange,
                       TWhiteBalanceData& used);
// A coefficient as its edit shows it: rounded to three decimals, so no float noise shows.
double ShownCoefficient(double value);
// The coefficient record of six edits.
TWhiteBalanceData WhiteBalanceOfEdits(const std::array<double, 3>& mul, const std::array<double, 3>& bias);

// Red and blue against green: shifts in pixels (half-pixel steps by the arrows), rotations stored
// at twice their displayed value.
struct TTricAlignment {
    double RedX = 0, RedY = 0, BlueX = 0, BlueY = 0;
    double RedRot = 0, BlueRot = 0;
    void Clear() { *this = {}; }
};
// The arrows' step: 0.5 with Shift held, else 5.
double ArrowStep(bool shiftHeld);
// Shift arrow of that tag (0..7): tag & 3 is 0 x - step, 1 x + step, 2 y + step, 3 y - step; tags
// above 3 move blue. Each shift is first rounded to the nearest half pixel.
void ShiftArrow(TTricAlignment& alignment, int tag, double step);
// Rotation arrow (0 red -, 1 red +, 2 blue -, 3 blue +): the stored value rounded to an integer and
// changed by twice the step.
void RotationArrow(TTricAlignment& alignment, int tag, double step);
// "%3.1f" with "+" in front of positive values.
std::string AlignmentLabel(double value);
// A name of at most maxLength characters, "..." in the middle when it is longer.
std::string ShortenedName(const std::string& name, size_t maxLength);

// The trichromy composition's settings beside the three images.
struct TTrichromySettings {
    TTricAlignment Alignment;
    bool Aligned = false; // "None" passes zeros
    bool Cmy = false;
    int MulMethod = kNoMulMethod;
    int BiasMethod = kNoBiasMethod;
    std::array<double, 3> Mul{1, 1, 1};
    std::array<double, 3> Bias{0, 0, 0};
};
// Composes the images (each may be null) into the colour target; the white balance only when all
// three are set; with autoRange the display follows the reference image (green, else red, else blue).
// used gets the coefficients applied. False when the white balance did not run.
bool TrichromyComposition(TQImage& target, const TQImage* red, const TQImage* green, const TQImage* blue,
                          const TTrichromySettings& settings, bool autoRange, TWhiteBalanceData& used);

// A document found for two channels is kept once: red equal to green clears green, blue equal to
// green clears blue, blue equal to red clears red.
template <class T> void KeepChannelsOnce(T*& red, T*& green, T*& blue) {
    if (red != nullptr && red == green) green = nullptr;
    if (blue != nullptr && blue == green) blue = nullptr;
    if (blue != nullptr && blue == red) red = nullptr;
}

// The preview's keys: PageUp steps the high display level down, PageDown up; with Shift the low one.
void PreviewKeySteps(bool pageUp, bool shiftHeld, int& lowSteps, int& highSteps);
