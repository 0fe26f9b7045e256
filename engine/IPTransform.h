#pragma once
// Changing the pixel grid of images: resizing to any size with four interpolation methods (with
// supersampling when shrinking), and binning by 1.5, 2 or 3. Binned values are sums.
// Tonal rewrites of pixel values (IPTransformStretch.cpp): the display mapping written into the
// data, colour curves, and DDP.
// Pixel formulas over planes and masks (IPTransformFormula.cpp).
#include <cstdint>
#include <string>

class TBWImage;
class TQImage;
struct TVisuCurve;
class TQMask;

// Interpolation types of CopyResizeBW; the supersampling types replace the first three when shrinking.
enum : int32_t {
    rtBilinear = 0,
    rtGauss = 1,
    rtBicubic = 2,
    rtNearest = 3,
    rtSuper3x3 = 4,
    rtSuper5x5 = 5,
};

// Fills the target, already of the new size, from the source. False when the progress callback
// stopped it.
bool CopyResizeBW(TBWImage& target, const TBWImage& source, int32_t type);
// The target (already of the new size and colour mode) from the source: a bilinear halving is
// the exact 2 x 2 mean. The selection follows, and the target gets the source's properties with
// the solution scaled to its size. False when stopped.
bool ResizeImage(TQImage& target, const TQImage& source, int32_t type);

// Modes: 1 to 2/3 of the size, 2 half, 3 a third. Throws std::invalid_argument("Binning mode")
// for any other mode.
void BinPlane(TBWImage& target, const TBWImage& source, int32_t mode);
// Every plane binned into the target (already of the binned size); the selection, properties and
// solution follow. Nothing for a mode outside 1..3.
void BinImage(TQImage& target, const TQImage& source, int32_t mode);

// Every pixel of the plane: stretched linearly from low..high to 0..range (range below 1 taken as
// 1), then through the transfer curve of the display type (core/ImaVisu.h); lut is the 4096-entry
// byte table of the equalisation types (without one they stay linear), curve the user curve of
// type 1002. With a source plane the result is blended with it through the selection.
void TransferStretch(TBWImage& plane, const TBWImage* source, int32_t type, const uint8_t* lut, float range,
                     const TVisuCurve& curve, float low, float high);
// TransferStretch of every plane with the image's display type, tables, curve and levels.
void ApplyDisplayStretch(TQImage& image, float range);
// Inside the selection each plane gets the image's own stretch, outside it the previous image's
// plane stretched with the previous image's settings. False, and nothing changed, when previous
// differs in size or the scratch plane cannot be had.
bool ApplyDisplayStretchMasked(TQImage& image, const TQImage& previous, float range);
// The user-curve stretch (type 1002) of each colour plane with its own curve and levels.
void ApplyColorCurves(TQImage& image, const TVisuCurve& curveR, const TVisuCurve& curveG, float range, float lowR,
                      float highR, float lowG, float highG, float lowB, float highB, const TVisuCurve& curveB);
// As ApplyDisplayStretchMasked, each plane's own stretch being its colour curve.
bool ApplyColorCurvesMasked(TQImage& image, const TQImage& previous, const TVisuCurve& curveR, float range,
                            float lowR, float highR, float lowG, float highG, float lowB, float highB,
                            const TVisuCurve& curveG, const TVisuCurve& curveB);

// DDP of the source into the image (the same size and colour mode): the image := strength % of
// the source smoothed with sigma plus the rest of the source (the source itself for strength 0),
// then DDPPlane of each plane; the data range becomes 1000..64000 and the background is
// recomputed. False when the sizes differ or the smoothing failed.
bool DDPFilterAndCalcStats(TQImage& image, const TQImage& source, float threshold, float sigma, float strength);
// plane (holding the smoothed source) := source / smoothed above a background level taken from
// the source's low percentiles, mapped onto 1000..64000; rounded when roundValues.
void DDPPlane(TBWImage& plane, const TBWImage& source, bool roundValues, float threshold);

// Pixel formulas. errorText becomes "Syntax" when the formula does not compile (the target is
// left as it was) or "Stop" when the progress callback stopped the rows (rows done stay).

// target := the formula at every pixel of the selection's bounding rectangle, v read from the
// source, then blended with the source through the selection. The formula "v" copies the source.
void FormulaFilterBW(TBWImage& target, const TBWImage& source, const std::string& formula, float vmin, float vmax,
                     float vbkg, float vismin, float vismax, std::string& errorText);
// Up to three formulas separated by ":" (red, green, blue; a monochrome image uses green) over the
// planes, with the source image's statistics and display levels; the planes after a failed one
// are left alone. errorText is empty on success.
void FormulaFilter(TQImage& target, const TQImage& source, const std::string& text, std::string& errorText);
// Every value of the target mask := round(result * 65535) limited to 0..65535; v is the image's
// first plane, m the source mask's value / 65535 and m(x, y) samples the source mask.
void MaskFormulaFilter(TQMask& target, const TQMask& source, const TQImage& image, std::string& errorText,
                       const std::string& formula);
