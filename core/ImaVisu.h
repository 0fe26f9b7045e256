#pragma once
// The display state of an image: the transfer look-up tables that turn a data value between the
// display low and high levels into a display level 0..255, the user curve, and the palette.
//
// Display types: 0 linear, 1..20 power (exponential family), -20..-1 circular arc (logarithmic
// family), 1000 histogram equalisation, 1001 Gaussian equalisation, 1002 user curve; any other
// value is clamped to -20..20.
#include "core/ImaPalette.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

class TBWImage;

// The display types that are not a transfer family.
enum : int { dtLinear = 0, dtEqualize = 1000, dtGaussEqualize = 1001, dtUserCurve = 1002 };

// Steps of the display range in the look-up tables; step 0 is always 0 and the last always 255.
inline constexpr int kVisuLutSize = 4096;
inline constexpr int kVisuLutLast = kVisuLutSize - 1;

// The user curve: 1..4 control points in 0..1, ordered by x; unused points have x = -1, y = 0.
struct TVisuCurve {
    int32_t Count = 1;
    float X[4] = {0.3f, -1, -1, -1};
    float Y[4] = {0.65f, 0, 0, 0};
};

void ResetCurve(TVisuCurve& curve);
// A fourth point at most; a point that was removed before comes back where it was.
void AddCurvePoint(TVisuCurve& curve);
// One point always stays.
void RemoveCurvePoint(TVisuCurve& curve);
// Point i (0..3) := (x, y) clamped to 0.001..0.999; the other points give way along x.
void MoveCurvePoint(TVisuCurve& curve, int i, double x, double y);
// The one-point curve of a brightness preset, -20 (brightest) .. 20 (darkest).
TVisuCurve CurvePreset(int preset);
// The 24 digits of the header card: "xxxyyy" per point in thousandths (of 999).
std::string FormatCurve(const TVisuCurve& curve);
// The reverse of FormatCurve; any other text gives the reset curve.
void ParseCurve(std::string_view text, TVisuCurve& curve);

// The program-wide curve table (4097 values, the curve at 1/4096 steps of x) and its smoothing
// kernel; user-interface thread only.
void BuildCurveTable(const TVisuCurve& curve);
void CurveSegment(double x0, double y0, double x1, double y1);
void BuildCurveKernel();
void SmoothCurveTable(double widthFactor);
// Entry i (clamped to 0..4095) of the curve table, clamped to 0..1.
float CurveTableValue(int i);
// Fills both 4096-entry tables from the curve.
void BuildCurveLut(const TVisuCurve& curve, float* floatTable, uint8_t* byteTable);

// Scale from data values to look-up steps for the range low..high, at most 1,000,000; an empty
// range is widened to one unit (high := low + 1) so that nothing divides by zero.
void CalcVisuScale(float& scale, float& low, float& high);

// 4095/(high - low), or 0 when low + threshold >= high: single values mapped without CalcVisuScale.
inline double DisplayScaleOrZero(double low, double high, double threshold) {
    return low + threshold >= high ? 0 : kVisuLutLast / (high - low);
}

// Entry of value v in a look-up table for a caller's scale: the first entry unless v exceeds low
// (so NaN too), the last at or above high, otherwise round((v - low) * scale) kept inside the table.
template <class T> T LookupLevel(const T* table, double v, double low, double high, double scale) {
    if (!(v > low)) return table[0];
    if (v >= high) return table[kVisuLutLast];
    const double step = std::nearbyint((v - low) * scale);
    return table[step > 0 ? (step < kVisuLutLast ? static_cast<int>(step) : kVisuLutLast) : 0];
}

// Level of the Gaussian equalisation for a cumulative fraction k/1023 of the pixels.
uint8_t GaussianLevel(int k);

class TQVisu {
public:
    TQVisu();

    TVisuCurve Curve;

    // Tables and curve, not the palette.
    void Assign(TQVisu& target) const;
    void AssignPalette(TQVisu& target) const;

    // Rebuilds both tables; plane and range are used only by the equalisation types.
    void BuildLut(const TBWImage* plane, int type, float low, float high);
    // Entries 1..4094 from the histogram of up to 20,000 samples of plane between low and high;
    // the tables stay as they are when no sample falls in the range.
    void BuildEqualizeLut(const TBWImage* plane, bool gaussian, float low, float high);
    // Display levels and type chosen from about 9,000 samples; plane2 and plane3 are null for a
    // monochrome image.
    void CalcAutoLevels(const TBWImage* plane1, const TBWImage* plane2, const TBWImage* plane3, float& low,
                        float& high, int& type) const;

    TQPalette& Palette() { return palette_; }
    const TQPalette& Palette() const { return palette_; }
    // Display levels for the 4096 steps of the display range, with 16 spare entries after them.
    const uint8_t* ByteTable() const { return byteTable_; }
    const float* FloatTable() const { return floatTable_; }

private:
    void SetTableEnds();

    TQPalette palette_;
    alignas(16) uint8_t byteTable_[kVisuLutSize + 16] = {};
    alignas(16) float floatTable_[kVisuLutSize + 16] = {};
};
