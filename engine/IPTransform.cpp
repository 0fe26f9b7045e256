/*
 * Resamples planes to a new size, sums pixels into bins and turns an image into mask values.
 * Targets must already have their final size, which BinnedSize supplies for binning. CopyResizeBW
 * maps each target pixel to a source position and hands it to one of the samplers, while BinPlane
 * adds up whole blocks. ResizeImage and BinImage apply these to the planes of an image, then carry
 * over the selection and the properties, and scale the solution last, since it is the copied one
 * that has to be scaled.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace {
double Round(double v) { return std::nearbyint(v); }

// One cubic spline step between p1 and p2 at fraction t.
double Cubic(double p0, double p1, double p2, double p3, double t) {
    // The cubic terms vanish at t = 0 and t = 1, so the curve passes through p1 and p2 exactly.
    // They weight the second differences, which are zero on a straight line, leaving plain linear
    // interpolation. For 0, 0, 1, 0 at t = 0.5 the result is 0.5 - 0.0625 + 0.125 = 0.5625.
    const double s = 1 - t;
    return p1 * s + p2 * t + (s * s * s - s) / 6 * (p0 + p2 - 2 * p1) + (t * t * t - t) / 6 * (p1 + p3 - 2 * p2);
}

float Gauss5x5(const TBWImage& source, double px, double py, double factor) {
    // Positions stop half a pixel beyond the outer pixel centres. Enlarging ten times, the last
    // column asks for width - 0.1 and is held at width - 0.5.
    px = std::clamp(px, -0.5, source.Width() - 0.5);
    py = std::clamp(py, -0.5, source.Height() - 0.5);
    const double cx = Round(px), cy = Round(py);
    const double u = px - cx, t = py - cy;
    double sum = 0, weights = 0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            const double w = std::exp(factor * ((u - j) * (u - j) + (t - i) * (t - i)));
            sum += w * source.GetPixelMirrored(static_cast<int>(cx) + j, static_cast<int>(cy) + i);
            weights += w;
        }
    // Dividing by the summed weights keeps a flat area at its value wherever the position falls
    // between pixels.
    return static_cast<float>(sum / weights);
}

float Bicubic(const TBWImage& source, double px, double py) {
    // Finds the pixel to the left of and below the position. Whole positions may land on either
    // side because halves round to even: 3 gives bx = 2 with tx = 1, 4 gives bx = 4 with tx = 0.
    // Cubic returns the exact pixel in both cases.
    const int bx = static_cast<int>(Round(px - 0.5)), by = static_cast<int>(Round(py - 0.5));
    const double tx = px - bx, ty = py - by;
    double rows[4];
    for (int i = 0; i < 4; ++i) {
        const int y = by - 1 + i;
        rows[i] = Cubic(GetPixelClamped(source, bx - 1, y), GetPixelClamped(source, bx, y),
                        GetPixelClamped(source, bx + 1, y), GetPixelClamped(source, bx + 2, y), tx);
    }
    return static_cast<float>(Cubic(rows[0], rows[1], rows[2], rows[3], ty));
}

float Super3x3(const TBWImage& source, double px, double py, double e) {
    double sum = source.GetBilinearClamped(px, py);
    for (double dy : {-e, e})
        for (double dx : {-e, e}) sum += source.GetBilinearClamped(px + dx, py + dy);
    // For small spacings the centre and four corners suffice, hence a fifth of the sum; wider ones
    // add the four edge midpoints and average nine.
    if (e <= 0.5) return static_cast<float>(sum * 0.2);
    sum += source.GetBilinearClamped(px - e, py) + source.GetBilinearClamped(px + e, py) +
           source.GetBilinearClamped(px, py - e) + source.GetBilinearClamped(px, py + e);
    return static_cast<float>(sum / 9);
}

float Super5x5(const TBWImage& source, double px, double py, double e) {
    // A grid of 25 samples spaced e apart, each weighing 1 / 25 = 0.04.
    double sum = 0;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) sum += source.GetBilinearClamped(px + i * e, py + j * e);
    return static_cast<float>(sum * 0.04);
}

// The weights of the 3 x 3 block for the lower-left target pixel of a 1.5 binning, first row the
// block's lowest; the other three corners mirror it.
constexpr float CornerKernels[4][9] = {
    {4, 2, 0, 2, 1, 0, 0, 0, 0}, // (2m, 2n)
    {0, 2, 4, 0, 1, 2, 0, 0, 0}, // (2m + 1, 2n)
    {0, 0, 0, 2, 1, 0, 4, 2, 0}, // (2m, 2n + 1)
    {0, 0, 0, 0, 1, 2, 0, 2, 4}, // (2m + 1, 2n + 1)
};

// The offset is the source position of the centre of target pixel 0. In mode 1 that pixel spans
// -0.5..1 of the source, with its centre at 0.25; in mode 2 it spans -0.5..1.5, with its centre at
// 0.5.
void SolutionScaleOfMode(int32_t mode, double& scale, double& offset) {
    switch (mode) {
    case 1: scale = 2.0 / 3, offset = 0.25; break;
    case 2: scale = 0.5, offset = 0.5; break;
    default: scale = 1.0 / 3, offset = 1.0; break;
    }
}

void ResampleSelection(TQImage& target, const TQImage& source) {
    // Without a source selection the target's mask is left as it is.
    if (!source.GetMask().IsAllocated()) return;
    target.GetMask().ResampleFrom(source.GetMask());
    target.GetMask().UpdateBounds();
}
} // namespace

bool CopyResizeBW(TBWImage& target, const TBWImage& source, int32_t type) {
    const int width = target.Width(), height = target.Height();
    const double sx = static_cast<double>(source.Width()) / width;
    const double sy = static_cast<double>(source.Height()) / height;
    double e = 0;
    // Nearest keeps its type at any ratio, so its output holds source values only. The others
    // switch to supersampling only when both axes shrink by more than the limit.
    if (type != rtNearest) {
        if (sx > 4.5 && sy > 4.5) {
            type = rtSuper5x5;
            e = 0.2 * std::max(sx, sy);
        } else if (sx > 1.5 && sy > 1.5) {
            type = rtSuper3x3;
            e = 0.333 * std::max(sx, sy);
            // Narrows the spacing for moderate shrinking. A ratio of 2 gives 0.666, then about
            // 0.499, so Super3x3 takes five samples; a ratio of 5 in the branch above gives e = 1.
            if (e < 1) e = (e - 0.333) / (1 - 0.333);
        }
    }
    const double gaussFactor = sx >= 2 && sy >= 2 ? -1.0 : -1.5;
    std::atomic<bool> stopped{!UpdateProgress(height, 0)};
    ParallelFor(height, [&](int y) {
        // After a stop the remaining rows return at once and finished rows stay. Relaxed order is
        // enough because the flag only skips work and guards no data.
        if (stopped.load(std::memory_order_relaxed)) return;
        float* row = target.PixelAddr(0, y);
        const double py = sy * y;
        for (int x = 0; x < width; ++x) {
            const double px = sx * x;
            switch (type) {
            case rtBilinear: row[x] = source.GetBilinearClamped(px, py); break;
            case rtGauss: row[x] = Gauss5x5(source, px, py, gaussFactor); break;
            case rtBicubic: row[x] = Bicubic(source, px, py); break;
            case rtSuper3x3: row[x] = Super3x3(source, px, py, e); break;
            case rtSuper5x5: row[x] = Super5x5(source, px, py, e); break;
            // The cast truncates: doubling the size, target column 3 maps to 1.5 and reads source
            // column 1.
            default: row[x] = source.GetPixel(static_cast<int>(px), static_cast<int>(py)); break;
            }
        }
        if (!UpdateProgress(height, y)) stopped = true;
    });
    return !stopped;
}

bool ResizeImage(TQImage& target, const TQImage& source, int32_t type) {
    bool ok = true;
    // Integer division lets odd sizes qualify as well, such as 101 to 50. BinImage leaves sums of
    // four pixels, which the factor 0.25 turns into means.
    if (type == rtBilinear && target.GetWidth() == source.GetWidth() / 2 &&
        target.GetHeight() == source.GetHeight() / 2) {
        BinImage(target, source, 2);
        target.MultiplyConstant(0.25f);
    } else {
        ok = CopyResizeBW(target.Plane1(), source.Plane1(), type);
        if (ok && source.IsColor() && target.IsColor()) {
            ok = CopyResizeBW(target.RedPlane(), source.RedPlane(), type);
            if (ok) ok = CopyResizeBW(target.BluePlane(), source.BluePlane(), type);
        }
    }
    // These steps also run after a stop, so a false result means incomplete pixels in a target
    // that already has its selection and properties.
    ResampleSelection(target, source);
    UpdateProgress(1, 1);
    source.CopyPropertiesTo(target, true, true, true);
    target.ScaleSolution(static_cast<double>(target.GetWidth()) / source.GetWidth(),
                         static_cast<double>(target.GetHeight()) / source.GetHeight(), 0, 0);
    return ok;
}

void BinPlane(TBWImage& target, const TBWImage& source, int32_t mode) {
    const int width = target.Width(), height = target.Height();
    switch (mode) {
    case 2:
        // At half size an odd last source column or row goes unread: 101 columns give 50, and the
        // last one read is 99.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                target.SetPixel(x, y,
                                source.GetPixel(2 * x, 2 * y) + source.GetPixel(2 * x + 1, 2 * y) +
                                    source.GetPixel(2 * x, 2 * y + 1) + source.GetPixel(2 * x + 1, 2 * y + 1));
        return;
    case 3:
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) sum += source.GetPixel(3 * x + i, 3 * y + j);
                target.SetPixel(x, y, sum);
            }
        return;
    case 1:
        // Each 3 x 3 source block makes 2 x 2 target pixels. A target pixel takes its corner whole
        // (4 / 4), two neighbours by half and the centre by a quarter, 9 / 4 pixels in total.
        for (int n = 0; 2 * n < height; ++n)
            for (int m = 0; 2 * m < width; ++m)
                for (int corner = 0; corner < 4; ++corner)
                    target.SetPixel(2 * m + corner % 2, 2 * n + corner / 2,
                                    0.25f * source.Kernel3x3At(3 * m + 1, 3 * n + 1, CornerKernels[corner]));
        return;
    default: throw std::invalid_argument("Binning mode");
    }
}

void BinImage(TQImage& target, const TQImage& source, int32_t mode) {
    // Checked before any plane is touched, so BinPlane's exception cannot arise from here.
    if (mode < 1 || mode > 3) return;
    for (int plane = 1; plane <= source.PlaneCount(); ++plane) {
        const TBWImage* from = source.Plane(plane);
        TBWImage* to = target.Plane(plane);
        if (from && to) BinPlane(*to, *from, mode);
    }
    ResampleSelection(target, source);
    source.CopyPropertiesTo(target, true, true, true);
    double scale = 1, offset = 0;
    SolutionScaleOfMode(mode, scale, offset);
    target.ScaleSolution(scale, scale, offset, offset);
}

void BinnedSize(const TQImage& image, int32_t mode, int32_t& w, int32_t& h) {
    const int width = image.GetWidth(), height = image.GetHeight();
    switch (mode) {
    case 2: w = width / 2, h = height / 2; break;
    case 3: w = width / 3, h = height / 3; break;
    // Multiplying before dividing loses less: 101 gives 67, where 101 / 3 * 2 would give 66.
    default: w = width * 2 / 3, h = height * 2 / 3; break;
    }
}

void ScaleDisplayForBinning(TQImage& image, int32_t mode) {
    float k = 0;
    switch (mode) {
    case 1: k = 9.0f / 4; break;
    case 2: k = 4; break;
    case 3: k = 9; break;
    default: return;
    }
    // Both levels grow with the bin area so the picture keeps its look: in mode 1 a high level of
    // 1000 becomes 2250.
    image.SetVisu(image.DisplayType, image.DisplayLow * k, image.DisplayHigh * k);
}

void ImageToMask(TQMask& mask, const TQImage& image) {
    // Also keeps the ratios below from dividing by zero.
    if (mask.Width() < 1 || mask.Height() < 1) return;
    mask.Allocate();
    const TBWImage& plane = image.Plane1();
    const int width = mask.Width(), height = mask.Height();
    const bool same = width == plane.Width() && height == plane.Height();
    const double sx = static_cast<double>(plane.Width()) / width, sy = static_cast<double>(plane.Height()) / height;
    uint16_t* values = mask.Values();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = same ? plane.GetPixel(x, y) : plane.GetBilinearClamped(x * sx, y * sy);
            // The limit comes before the cast because converting a double outside the range of
            // uint16_t is undefined. So -3 becomes 0 and 70000 becomes 65535.
            values[static_cast<int64_t>(y) * width + x] = static_cast<uint16_t>(std::clamp(Round(v), 0.0, 65535.0));
        }
    // The bounds depend on the values, so they are updated only once every value is written.
    mask.UpdateBounds();
    mask.SetModified();
}
