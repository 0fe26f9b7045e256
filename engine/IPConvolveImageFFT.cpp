// The displayable spectrum of a plane and its inverse. Both passes run the fast transform of any
// length on lane groups: pairs of columns travel as one complex column (real and imaginary component),
// pairs of rows are already one complex row.
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/IPConvolvePlanes.h"
#include "engine/uFourierPlan.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Columns handed out per counter step: a few lane groups, so that workers read whole cache lines.
constexpr int kColumnsPerItem = 8 * kFourierLanes;
constexpr int kRowPairsPerItem = kFourierLanes;

const TFourierLane kZero = {};

// Column j after the half swap, for a row of the given width (the swap is its own inverse).
inline int Swapped(int j, int width) {
    const int lower = width / 2, upper = (width + 1) / 2;
    if (j < lower) return j + upper;
    if (j >= upper) return j - upper;
    return j;
}

struct TPass {
    TBWImage& Plane;
    int Width, Rows; // Rows = n, the data rows
    TPlaneProgress Progress;

    explicit TPass(TBWImage& plane)
        : Plane(plane), Width(plane.Width()), Rows(plane.Height() - 2), Progress(plane) {}
    bool Report(int total, int position) { return Progress.Report(total, position); }
    bool Stopped() const { return Progress.Stopped(); }

    // Runs body(item, plan, data, work) on the workers, each with its own lane buffers for a transform
    // of the given length.
    template <class Body> void Run(int items, int length, const Body& body) {
        const TFourierPlan plan(length);
        TSyncCounter counter(std::max(1, std::min(ThreadCount(), items)));
        counter.ParCall([&] {
            std::vector<TLaneComplex> data(length), work(plan.WorkSize());
            for (int i = counter.NextIndex(); i < items && !Stopped(); i = counter.NextIndex())
                body(i, plan, data.data(), work.data());
        });
    }
};

// Columns first + 2l and first + 2l + 1 travel in lane l as real and imaginary component; columns
// beyond the plane count as 0.
void ForwardColumns(TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
    const int n = pass.Rows, width = pass.Width;
    for (int y = 0; y < n; ++y) {
        const float* row = pass.Plane.PixelAddr(0, y);
        TLaneComplex& e = z[y];
        e = {kZero, kZero};
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = first + 2 * l;
            if (a < width) e.Re[l] = row[a];
            if (a + 1 < width) e.Im[l] = row[a + 1];
        }
    }
    plan.Forward(z, work);
    // The spectra of the two real columns: (Z_k + conj Z_{n-k}) / 2 and (Z_k - conj Z_{n-k}) / 2i.
    const double scale = 0.5 / std::sqrt(static_cast<double>(n));
    for (int k = 0; k <= n / 2; ++k) {
        const TLaneComplex p = z[k], q = z[(n - k) % n];
        const TLaneComplex x = {(p.Re + q.Re) * scale, (p.Im - q.Im) * scale};
        const TLaneComplex v = {(p.Im + q.Im) * scale, (q.Re - p.Re) * scale};
        float* re = pass.Plane.PixelAddr(0, 2 * k);
        float* im = pass.Plane.PixelAddr(0, 2 * k + 1);
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = first + 2 * l;
            if (a < width) {
                re[a] = static_cast<float>(x.Re[l]);
                im[a] = static_cast<float>(x.Im[l]);
            }
            if (a + 1 < width) {
                re[a + 1] = static_cast<float>(v.Re[l]);
                im[a + 1] = static_cast<float>(v.Im[l]);
            }
        }
    }
}

void InverseColumns(TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
    const int n = pass.Rows, width = pass.Width;
    // Z = X + iY over the whole circle from the stored halves (Im of frequencies 0 and n/2 ignored),
    // conjugated so that the forward transform gives the inverse.
    for (int k = 0; k <= n / 2; ++k) {
        const float* re = pass.Plane.PixelAddr(0, 2 * k);
        const float* im = pass.Plane.PixelAddr(0, 2 * k + 1);
        TLaneComplex x = {kZero, kZero}, v = {kZero, kZero};
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = first + 2 * l;
            if (a < width) {
                x.Re[l] = re[a];
                x.Im[l] = im[a];
            }
            if (a + 1 < width) {
                v.Re[l] = re[a + 1];
                v.Im[l] = im[a + 1];
            }
        }
        if (k == 0 || 2 * k == n) x.Im = v.Im = kZero;
        z[k] = {x.Re - v.Im, -(x.Im + v.Re)};
        if (k > 0 && 2 * k < n) z[n - k] = {x.Re + v.Im, -(v.Re - x.Im)};
    }
    plan.Forward(z, work);
    const double scale = 1 / std::sqrt(static_cast<double>(n));
    for (int y = 0; y < n; ++y) {
        float* row = pass.Plane.PixelAddr(0, y);
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = first + 2 * l;
            if (a < width) row[a] = static_cast<float>(z[y].Re[l] * scale);
            if (a + 1 < width) row[a + 1] = static_cast<float>(-z[y].Im[l] * scale);
        }
    }
}

// Row pairs first .. first + lanes - 1 (those below the plane's pairs are skipped): forward with the
// half swap on output, or inverse with the half swap on input.
void TransformRows(TPass& pass, int first, bool inverse, const TFourierPlan& plan, TLaneComplex* z,
                   TLaneComplex* work) {
    const int width = pass.Width, pairs = pass.Plane.Height() / 2;
    const float* re[kFourierLanes];
    const float* im[kFourierLanes];
    const int lanes = std::min(kFourierLanes, pairs - first);
    for (int l = 0; l < lanes; ++l) {
        re[l] = pass.Plane.PixelAddr(0, 2 * (first + l));
        im[l] = pass.Plane.PixelAddr(0, 2 * (first + l) + 1);
    }
    const double sign = inverse ? -1 : 1;
    for (int x = 0; x < width; ++x) {
        const int from = inverse ? Swapped(x, width) : x;
        z[x] = {kZero, kZero};
        for (int l = 0; l < lanes; ++l) {
            z[x].Re[l] = re[l][from];
            z[x].Im[l] = sign * im[l][from];
        }
    }
    plan.Forward(z, work);
    const double scale = 1 / std::sqrt(static_cast<double>(width));
    for (int l = 0; l < lanes; ++l) {
        float* outRe = pass.Plane.PixelAddr(0, 2 * (first + l));
        float* outIm = pass.Plane.PixelAddr(0, 2 * (first + l) + 1);
        for (int k = 0; k < width; ++k) {
            const int to = inverse ? k : Swapped(k, width);
            outRe[to] = static_cast<float>(z[k].Re[l] * scale);
            outIm[to] = static_cast<float>(sign * z[k].Im[l] * scale);
        }
    }
}

bool HoldsSpectrum(const TBWImage& plane) {
    return plane.IsAllocated() && plane.Height() >= 4 && plane.Height() % 2 == 0 && plane.Width() >= 1;
}

int ItemCount(int count, int perItem) {
    return (count + perItem - 1) / perItem;
}

} // namespace

bool ImageToFFTBW(TBWImage& plane) {
    if (!HoldsSpectrum(plane)) return false;
    TPass pass(plane);
    const int width = pass.Width;
    pass.Run(ItemCount(width, kColumnsPerItem), pass.Rows,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kColumnsPerItem;
                 if (!pass.Report(2 * width, first)) return;
                 for (int c = first; c < std::min(width, first + kColumnsPerItem); c += 2 * kFourierLanes)
                     ForwardColumns(pass, c, plan, z, work);
             });
    if (pass.Stopped()) return false;
    const int height = plane.Height();
    pass.Run(ItemCount(height / 2, kRowPairsPerItem), width,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kRowPairsPerItem;
                 if (!pass.Report(2 * height, height + 2 * first)) return;
                 TransformRows(pass, first, false, plan, z, work);
             });
    return !pass.Stopped();
}

bool FFTToImageBW(TBWImage& plane) {
    if (!HoldsSpectrum(plane)) return false;
    TPass pass(plane);
    const int width = pass.Width, height = plane.Height();
    pass.Run(ItemCount(height / 2, kRowPairsPerItem), width,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kRowPairsPerItem;
                 if (!pass.Report(height, first)) return;
                 TransformRows(pass, first, true, plan, z, work);
             });
    if (pass.Stopped()) return false;
    pass.Run(ItemCount(width, kColumnsPerItem), pass.Rows,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kColumnsPerItem;
                 if (!pass.Report(2 * width, width + first)) return;
                 for (int c = first; c < std::min(width, first + kColumnsPerItem); c += 2 * kFourierLanes)
                     InverseColumns(pass, c, plan, z, work);
             });
    return !pass.Stopped();
}

bool ImageToFFT(TQImage& image) {
    return EachPlane(image, [](TBWImage& plane, int) { return ImageToFFTBW(plane); });
}

bool FFTToImage(TQImage& image) {
    return EachPlane(image, [](TBWImage& plane, int) { return FFTToImageBW(plane); });
}
