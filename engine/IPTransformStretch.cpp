/*
 * Writes display stretches into the pixels and flattens contrast by dividing a picture by its
 * smoothed copy. A stretch first limits the values linearly between two levels, then applies a
 * table, a curve, an arc or a power chosen by the type. The image functions run it over the
 * planes; the masked forms first put the previous image through its own stretch and blend that in
 * by the mask. The pixel loops run over bands of rows, which may be on several threads.
 */
#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/IPGauss.h"
#include "engine/IPLanes.h"
#include "engine/IPTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {
// Also used in DDPPlane to turn a band's first row into its slot number, so both must keep the
// same height.
constexpr int kBandRows = 16;
constexpr float kDdpGain = 23456;
constexpr float kDdpLow = 1000, kDdpHigh = 64000;

// body(first, last) over bands of rows, on threads for a large plane.
void ForRowBands(const TBWImage& plane, const std::function<void(int first, int last)>& body) {
    const int h = plane.Height();
    // Rounded up, the last band being shorter: 40 rows make 3 bands, the last of 8 rows.
    const int bands = (h + kBandRows - 1) / kBandRows;
    const auto band = [&](int b) { body(b * kBandRows, std::min(h, (b + 1) * kBandRows)); };
    if (plane.LargeForThreads())
        ParallelFor(bands, band);
    else
        for (int b = 0; b < bands; ++b) band(b);
}

// Replaces each pixel by map(pixel). The same map is called from several threads at once, so it
// must not change anything it shares.
template <class Map> void MapPixels(TBWImage& plane, const Map& map) {
    const int w = plane.Width();
    ForRowBands(plane, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            float* p = plane.PixelAddr(0, y);
            for (int x = 0; x < w; ++x) p[x] = static_cast<float>(map(p[x]));
        }
    });
}

// The linear part of every type: low..high (either order) to 0..range, limited to it.
struct TLinearStretch {
    // Levels 100 and 300 with range 255 give a scale of 1.275, so 200 becomes 127.5. For equal
    // levels the scale is not finite, and Flat keeps it from being used.
    TLinearStretch(float low, float high, double range)
        : Low(std::min(low, high)), Scale(range / std::abs(static_cast<double>(high) - low)), Range(range),
          Flat(low == high) {}
    double operator()(float v) const {
        // Equal levels leave a step: values above the level become full range, the others 0.
        if (Flat) return v > Low ? Range : 0;
        const double t = (v - Low) * Scale;
        // Written so that NaN ends as 0, which keeps the table index derived from it valid.
        return t > 0 ? (t < Range ? t : Range) : 0;
    }
    double Low, Scale, Range;
    bool Flat;
};

// The 4097-entry table of the equalisation types: the byte table, with every run of equal entries
// before a change replaced by the straight line to the changed entry.
using TTransferTable = std::array<float, kVisuLutSize + 1>;

TTransferTable EqualizeTable(const uint8_t* lut) {
    TTransferTable t;
    std::copy_n(lut, kVisuLutSize, t.begin());
    int last = 0;
    float previous = 0;
    for (int j = 1; j < kVisuLutSize; ++j) {
        const float value = t[j];
        if (value == previous) continue;
        // Entries 0, 0, 0, 3 become 0, 1, 2, 3. Only entries up to j are rewritten, so the
        // comparisons further on still see the original values.
        if (last + 1 < j)
            for (int k = last; k <= j; ++k)
                t[k] = static_cast<float>(previous + (value - previous) * double(k - last) / (j - last));
        previous = value;
        last = j;
    }
    // Repeats the last entry, because interpolation at the top index also reads the one after it.
    t[kVisuLutSize] = t[kVisuLutLast];
    return t;
}

TTransferTable CurveTable(const TVisuCurve& curve, double range) {
    // Has to come first: CurveTableValue takes no curve and reads what was built here. The values
    // are copied, so the pixel loops need this table alone.
    BuildCurveTable(curve);
    TTransferTable t;
    for (int j = 0; j < kVisuLutSize; ++j) t[j] = static_cast<float>(CurveTableValue(j) * range);
    t[kVisuLutSize] = t[kVisuLutLast];
    return t;
}

// Linear interpolation in a table at g = v * 4095 / range, i being the lower entry; the index is
// kept inside the table (rounding can put g a hair above 4095).
double Interpolate(const TTransferTable& t, double g, double i) {
    i = std::clamp(i, 0.0, double(kVisuLutLast));
    const double f = g - i;
    const int k = static_cast<int>(i);
    return (1 - f) * t[k] + f * t[k + 1];
}

// Every type starts from the linear part, so the later formulas get values within 0..range. A type
// that no branch takes stays linear. The range must be above 0, which TransferStretch sees to.
void StretchPixels(TBWImage& plane, int32_t type, const uint8_t* lut, double range, const TVisuCurve& curve, float low,
                   float high) {
    const TLinearStretch linear(low, high, range);
    const double toStep = kVisuLutLast / range;
    if ((type == dtEqualize || type == dtGaussEqualize) && lut) {
        const TTransferTable t = EqualizeTable(lut);
        MapPixels(plane, [&](float v) {
            const double g = linear(v) * toStep;
            // The byte table holds 0..255, so the result is scaled to the range.
            return Interpolate(t, g, std::trunc(g)) * range / 255;
        });
    } else if (type == dtUserCurve) {
        const TTransferTable t = CurveTable(curve, range);
        MapPixels(plane, [&](float v) {
            const double g = linear(v) * toStep;
            // Rounds g - 0.5 to find the lower entry. At a whole g it may pick the entry below,
            // which changes nothing: g = 1 gives i = 0 and f = 1, hence t[1].
            return Interpolate(t, g, std::nearbyint(g - 0.5));
        });
    } else if (type >= -20 && type <= -1) {
        // A point moving along the unit circle from angle 135 + a to 135 - a degrees.
        const double a = std::nearbyint(-2.2 * type);
        // For type -10, a is 22 and the point runs from 157 to 113 degrees. Its x follows the
        // input and its height gives the output, so a middle input comes out at about 0.69 of the
        // range.
        const double t1 = (135 + a) * kDegree, t2 = (135 - a) * kDegree;
        const double c1 = std::cos(t1), dc = std::cos(t2) - c1;
        const double s1 = std::sin(t1), ds = std::sin(t2) - s1;
        MapPixels(plane, [&](float v) {
            const double c = c1 + dc * linear(v) / range;
            // Rounding could take the root's argument below 0 or the result slightly outside the
            // range.
            return std::clamp(range * (std::sqrt(std::max(1 - c * c, 0.0)) - s1) / ds, 0.0, range);
        });
    } else if (type >= 1 && type <= 20) {
        // The power law range * (v / range)^e: type 10 gives e = 2, so half the range becomes a
        // quarter. Inputs below 1 count as 1, as the logarithm of 0 is not finite.
        const double e = std::exp2(type / 10.0), logRange = std::log(range);
        MapPixels(plane,
                  [&](float v) { return range * std::exp((std::log(std::max(linear(v), 1.0)) - logRange) * e); });
    } else {
        MapPixels(plane, linear);
    }
}

const TBWImage& PlaneOrFirst(const TQImage& image, int p) {
    return p == 1 ? image.Plane1() : (p == 2 ? image.RedPlane() : image.BluePlane());
}

// For each plane: previous's plane through previous's display stretch into a scratch plane, then
// the image's plane through own(plane, scratch, plane number).
bool StretchOverPrevious(TQImage& image, const TQImage& previous, float range,
                         const std::function<void(TBWImage&, const TBWImage&, int)>& own) {
    // Checked before anything is written, so a false answer here leaves the image as it was.
    if (!image.SameSizeAs(previous, false)) return false;
    // One scratch plane serves all planes in turn, so own must be done with it when it returns.
    TBWImage scratch(0);
    scratch.SetSize(image.GetWidth(), image.GetHeight());
    if (!scratch.IsAllocated()) return false;
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        PlaneOrFirst(previous, p).CopyDataTo(scratch);
        // No source is passed, so the scratch plane is stretched in full, without a blend.
        TransferStretch(scratch, nullptr, previous.DisplayType, previous.Visu().ByteTable(), range,
                        previous.Visu().Curve, previous.DisplayLow, previous.DisplayHigh);
        own(*image.Plane(p), scratch, p);
    }
    return true;
}

// Curve and levels of plane 1 (green), 2 (red) or 3 (blue).
struct TChannelCurve {
    // Refers to the caller's curve, which must outlive this object.
    const TVisuCurve& Curve;
    float Low, High;
};
} // namespace

// Stretches the plane in place and, given a source, blends it with that by the mask. The source
// must already be stretched, since it goes in as it is. A range below 1 counts as 1, because the
// formulas divide by it and take its logarithm.
void TransferStretch(TBWImage& plane, const TBWImage* source, int32_t type, const uint8_t* lut, float range,
                     const TVisuCurve& curve, float low, float high) {
    if (!plane.IsAllocated()) return;
    StretchPixels(plane, type, lut, range >= 1 ? range : 1, curve, low, high);
    if (source) plane.MaskBlend(*source);
}

void ApplyDisplayStretch(TQImage& image, float range) {
    for (int p = 1; p <= image.PlaneCount(); ++p)
        TransferStretch(*image.Plane(p), nullptr, image.DisplayType, image.Visu().ByteTable(), range,
                        image.Visu().Curve, image.DisplayLow, image.DisplayHigh);
}

bool ApplyDisplayStretchMasked(TQImage& image, const TQImage& previous, float range) {
    return StretchOverPrevious(image, previous, range, [&](TBWImage& plane, const TBWImage& outside, int) {
        TransferStretch(plane, &outside, image.DisplayType, image.Visu().ByteTable(), range, image.Visu().Curve,
                        image.DisplayLow, image.DisplayHigh);
    });
}

void ApplyColorCurves(TQImage& image, const TVisuCurve& curveR, const TVisuCurve& curveG, float range, float lowR,
                      float highR, float lowG, float highG, float lowB, float highB, const TVisuCurve& curveB) {
    // In the order of the plane numbers, green before red, unlike the levels in the parameter
    // list.
    const TChannelCurve channels[3] = {{curveG, lowG, highG}, {curveR, lowR, highR}, {curveB, lowB, highB}};
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        const TChannelCurve& c = channels[p - 1];
        TransferStretch(*image.Plane(p), nullptr, dtUserCurve, image.Visu().ByteTable(), range, c.Curve, c.Low, c.High);
    }
}

// The green curve stands near the end here but directly after the red one in ApplyColorCurves. All
// curves have one type, so the compiler does not notice an exchange.
bool ApplyColorCurvesMasked(TQImage& image, const TQImage& previous, const TVisuCurve& curveR, float range, float lowR,
                            float highR, float lowG, float highG, float lowB, float highB, const TVisuCurve& curveG,
                            const TVisuCurve& curveB) {
    const TChannelCurve channels[3] = {{curveG, lowG, highG}, {curveR, lowR, highR}, {curveB, lowB, highB}};
    return StretchOverPrevious(image, previous, range, [&](TBWImage& plane, const TBWImage& outside, int p) {
        const TChannelCurve& c = channels[p - 1];
        TransferStretch(plane, &outside, dtUserCurve, image.Visu().ByteTable(), range, c.Curve, c.Low, c.High);
    });
}

// On entry the plane holds the smoothed picture and source the unsmoothed one; the result replaces
// the smoothed values.
void DDPPlane(TBWImage& plane, const TBWImage& source, bool roundValues, float threshold) {
    if (!plane.IsAllocated() || !plane.SameSize(source)) return;
    // At least 1, so the divisor below stays positive even where the smoothed value is 0.
    const float a = threshold > 1 ? threshold : 1;
    float p10 = 0, p20 = 0;
    GetPercentileRange(source, p10, p20, 0.1, 0.2);
    // Extends the line through the two percentiles down to zero percent: 1000 and 1050 give 950 as
    // the floor to subtract.
    const float b = p10 - (p20 - p10);
    const int w = plane.Width();
    const int bands = (plane.Height() + kBandRows - 1) / kBandRows;
    // One slot per band, so the threads never write to the same element and need no lock.
    std::vector<float> lows(bands, 1e9f), highs(bands, 0.001f);
    ForRowBands(plane, [&](int first, int last) {
        float low = 1e9f, high = 0.001f;
        TFloat4 lows4 = TFloat4{} + low, highs4 = TFloat4{} + high;
        for (int y = first; y < last; ++y) {
            const float* s = source.PixelAddr(0, y);
            float* p = plane.PixelAddr(0, y);
            ForLanes(w, [&](auto lane, int64_t x) {
                using T = decltype(lane);
                const T u = Larger<T>(Load<T>(s + x) - b, T{}), smooth = Larger<T>(Load<T>(p + x) - b, T{});
                // Near the floor the result rises with the pixel; far above it the ratio to the
                // surroundings counts. With a = 500, u and smooth both 500 give half of kDdpGain,
                // both 9500 give 0.95 of it.
                const T r = u / (smooth + a) * kDdpGain;
                Store(p + x, r);
                // T is a single float or a vector of four. The two kinds keep separate extremes,
                // joined after the rows of the band.
                if constexpr (sizeof(T) == sizeof(float)) {
                    low = Smaller(low, r);
                    high = Larger(high, r);
                } else {
                    lows4 = Smaller(lows4, r);
                    highs4 = Larger(highs4, r);
                }
            });
        }
        for (int j = 0; j < 4; ++j) {
            low = std::min(low, lows4[j]);
            high = std::max(high, highs4[j]);
        }
        lows[first / kBandRows] = low;
        highs[first / kBandRows] = high;
    });
    const float low = *std::min_element(lows.begin(), lows.end());
    float high = *std::max_element(highs.begin(), highs.end());
    // Keeps a plane of equal values from dividing by zero; its pixels all become kDdpLow.
    if (low + 1 > high) high = low + 1;
    const double scale = (kDdpHigh - kDdpLow) / (static_cast<double>(high) - low);
    MapPixels(plane, [&](float r) { return kDdpLow + (r - low) * scale; });
    if (roundValues) plane.RoundAll();
}

// Smooths the source into image, then divides the planes and sets the statistics. A strength of
// 100 passes a weight of 0 to the Gauss filter and 25 passes 0.75; without strength a plain copy
// takes the place of the smoothed picture. It answers false if the sizes differ or the filter
// fails.
bool DDPFilterAndCalcStats(TQImage& image, const TQImage& source, float threshold, float sigma, float strength) {
    if (!image.SameSizeAs(source, true)) return false;
    if (strength > 0) {
        if (!GaussFilterWithoutMask(image, source, sigma, 1 - strength / 100.0)) return false;
    } else if (&image != &source) {
        source.CopyPixelsTo(image);
    }
    // Images with real values keep their fractions; the others are rounded.
    const bool roundValues = !image.RealFloat;
    TSyncRGB(image.UseThreads()).Run(image.IsColor(), [&](int p) {
        DDPPlane(*image.Plane(p), *source.Plane(p), roundValues, threshold);
    });
    // Taken from the limits that DDPPlane scales to, without measuring the pixels again.
    image.Minimum = kDdpLow;
    image.Maximum = kDdpHigh;
    image.CalcBackground();
    return true;
}
