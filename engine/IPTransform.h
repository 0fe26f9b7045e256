#pragma once
// Changing the pixel grid of images: resizing to any size with four interpolation methods (with
// supersampling when shrinking), binning by 1.5, 2 or 3 (binned values are sums), masks from
// images, and the two-times drizzle (IPTransformDrizzle.cpp).
// Moving pixels (IPTransformRotate.cpp): rotation, the combined rotation, translation and scale,
// sub-pixel shift, quarter turns, polar maps and three-point coregistration; all bilinear, with
// the selection and, where asked, the astrometric solution following the pixels.
// Merging two images pixel by pixel and matching backgrounds (IPTransformMerge.cpp).
// Tonal rewrites of pixel values (IPTransformStretch.cpp): the display mapping written into the
// data, colour curves, and DDP.
// Pixel formulas over planes and masks (IPTransformFormula.cpp).
#include <array>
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
// The binned size of the image for a mode (mode 2 half, 3 a third, any other 2/3).
void BinnedSize(const TQImage& image, int32_t mode, int32_t& w, int32_t& h);
// The display levels times the area of a bin (9/4, 4 or 9 for modes 1, 2, 3), as binned values
// are sums; other modes change nothing.
void ScaleDisplayForBinning(TQImage& image, int32_t mode);
// Every mask value := the image's first plane at its position (bilinear when the sizes differ),
// rounded and limited to 0..65535. The mask keeps its own size and must hold data.
void ImageToMask(TQMask& mask, const TQImage& image);

// Drizzle phases, by pixel parity of the doubled grid: (even x, even y), (odd, even), (even, odd),
// (odd, odd).
using TDrizzleWeights = std::array<double, 4>;
// target (twice the source's size, same colour mode) := 4 x the source on the even pixels of the
// doubled grid, 0 elsewhere, then shifted by (2 dx, 2 dy).
void DrizzleUpsample(TQImage& target, const TQImage& source, float dx, float dy);
// Adds the coverage of one frame shifted by (dx, dy) to the four phase weights.
void DrizzleWeights(TDrizzleWeights& weights, float dx, float dy);
// Multiplies each phase by the smallest weight over its own; nothing when a weight is not positive.
void DrizzleNormalize(TQImage& image, const TDrizzleWeights& weights);

// Geometric transforms. Target and source are different images (or planes); the target already
// has its final size. Angles are in degrees; outside the source its outside value is read.

// target(x, y) := source at (a x + b y + tx, a y - b x + ty) on every plane; a = k cos t and
// b = k sin t rotate by t with scale 1/k. With moveSolution the source's properties and solution
// go to the target, the solution transformed alike.
void RotoTranScale(TQImage& target, const TQImage& source, bool moveSolution, float tx, float ty, float b, float a);
void RotoTranScalePlane(TBWImage& target, const TBWImage& source, float tx, float ty, float b, float a);
// Rotation about (cx, cy) of the source, which is also the target's centre for planes of the
// same size; otherwise the target's own centre.
void RotateByPixBW(TBWImage& target, const TBWImage& source, double cx, double cy, double angle);
// Every plane and the selection rotated; with moveSolution the solution too.
void RotateImageAbout(TQImage& target, const TQImage& source, bool moveSolution, double cx, double cy, double angle);
// RotateImageAbout about the source's centre.
void RotateImage(TQImage& target, const TQImage& source, bool moveSolution, double angle);
// The box that holds a width x height image rotated by angle.
void RotatedImageSize(int32_t& w2, int32_t& h2, double width, double height, double angle);
// The offset of the rotated solution: (a1, a2) the target's centre (y, x), (b1, b2) the source's.
void RotationSolutionOffset(double& ox, double& oy, double angle, double a1, double a2, double b1, double b2);
// Every plane in place: pixel (x, y) takes the old value at (x - dx, y - dy); integerOnly rounds
// the shift.
void ShiftFast(TQImage& image, bool integerOnly, bool moveSolution, float dx, float dy);
// A quarter turn into a target of the swapped size (W, H): clockwise (seen with row 0 at the
// bottom) target(j, H - 1 - i) := source(i, j), counter-clockwise target(W - 1 - j, i). A
// monochrome target of a colour source receives the luminance.
void Rotate90(TQImage& target, const TQImage& source, bool counterClockwise, bool moveSolution);
// Column c of the target is the direction c 2 pi / width about (cx, cy), row r the radius.
void RectToPolBW(TBWImage& target, const TBWImage& source, float cx, float cy);
void RectToPol(TQImage& target, const TQImage& source, int32_t cx, int32_t cy);
// The inverse about the target's centre: the source's columns span 0 .. 2 pi.
void PolToRectBW(TBWImage& target, const TBWImage& source);
void PolToRect(TQImage& target, const TQImage& source);
// The affine map carrying the three target points (rx, ry) onto the source points (sx, sy):
// s = m00 rx + m01 ry + t0, m10 rx + m11 ry + t1. False when the target points are collinear.
bool SolveThreePointAffine(const double rx[3], const double ry[3], const double sx[3], const double sy[3],
                           double& m00, double& m01, double& t0, double& m10, double& m11, double& t1);
// target(x, y) := source at (m00 x + m01 y + t0, m10 x + m11 y + t1).
void CoregisterBW(TBWImage& target, const TBWImage& source, float m00, float m01, float t0, float m10, float m11,
                  float t1);
// The source resampled onto the target's geometry through the three point pairs; false, nothing
// done, when the reference points are collinear.
bool Coregister(TQImage& target, const TQImage& source, double rx0, double rx1, double rx2, double ry0, double ry1,
                double ry2, double sx0, double sx1, double sx2, double sy0, double sy1, double sy2);

// Merge operations of MergeFilter; p is the first image and q the second after their two steps.
enum : int32_t {
    moAdd = 0,          // p + q
    moSubtract = 1,     // p - q
    moMultiply = 2,     // p q / mean(q)
    moDivide = 3,       // mean(q) p / q, mean(q) p where q = 0
    moMin = 4,
    moMax = 5,
    moAbsDifference = 6,
    moAverage = 7,      // (p + q) / 2
};
// Each step adds its value (add flag) or multiplies by it: p := step2(step1(target)),
// q := step4(step3(second)); target := the operation of p and q. mean(q) is 1 where it is 0.
// False, nothing done, when the planes differ in size or the operation is unknown.
bool MergeFilterBW(TBWImage& target, const TBWImage& second, int32_t operation, bool add1, bool add2, bool add3,
                   bool add4, double value1, double value2, double value3, double value4);
// Every plane of the target with the matching plane of the second (its only one when monochrome);
// false, nothing done, when the images differ in size or the operation is unknown.
bool MergeFilter(TQImage& target, const TQImage& second, int32_t operation, bool add1, bool add2, bool add3,
                 bool add4, double value1, double value2, double value3, double value4);
// Adds the background difference to the image so that its background meets the reference's; both
// background fields keep the levels measured before.
void MatchBackground(TQImage& image, TQImage& reference);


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
