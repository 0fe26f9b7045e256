// The displayable spectrum of a plane and its inverse. Both passes run the fast transform of any
// length on lane groups: pairs of columns travel as one complex column (real and imaginary component),
// pairs of rows are already one complex row.
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/IPConvolvePlanes.h"
#include "engine/IPLanes.h"
#include "engine/uFourierPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int kRowPairsPerItem = kFourierLanes;

const TFourierLane kZero = {};

// Rows and columns move in TFloat4, four samples of a row.
static_assert(kFourierLanes == 4, "rows and columns move to and from the lanes four samples at a time");

// Columns of one lane group: lane l carries columns 2l and 2l + 1 as real and imaginary component.
constexpr int kGroupColumns = 2 * kFourierLanes;
// Lane groups a worker takes at once: their samples of a row share a cache line or two, and their
// buffers stay in the core's cache for a frame 4096 high.
constexpr int kGroupsPerItem = 2;
constexpr int kColumnsPerItem = kGroupsPerItem * kGroupColumns;
// Rows ahead whose cache line of the item is fetched while the current one is moved: a column
// item touches one line per row, which the processor would not foresee. The lines go to the
// second-level cache, which keeps more of them on their way than the first.
constexpr int kAhead = 64;

struct TPass {
    TBWImage& Plane;
    int Width, Rows; // Rows = n, the data rows
    TPlaneProgress Progress;

    explicit TPass(TBWImage& plane)
        : Plane(plane), Width(plane.Width()), Rows(plane.Height() - 2), Progress(plane) {}
    bool Report(int total, int position) { return Progress.Report(total, position); }
    bool Stopped() const { return Progress.Stopped(); }

    // Runs body(item, plan, data, work) on the workers, each with its own lane buffers: groups
    // transforms of the given length one after another in data. The buffers stay with the thread,
    // so repeated transforms neither map nor fault in fresh pages.
    template <class Body> void Run(int items, int length, int groups, const Body& body) {
        const TFourierPlan plan(length);
        TSyncCounter counter(std::max(1, std::min(ThreadCount(), items)));
        counter.ParCall([&] {
            thread_local std::vector<TLaneComplex> data, work;
            const size_t dataSize = static_cast<size_t>(length) * groups;
            if (data.size() < dataSize) data.resize(dataSize);
            if (work.size() < plan.WorkSize()) work.resize(plan.WorkSize());
            for (int i = counter.NextIndex(); i < items && !Stopped(); i = counter.NextIndex())
                body(i, plan, data.data(), work.data());
        });
    }
};

// The small loops over groups and lanes below are unrolled by pragma: at -O2 the compiler keeps them
// as loops, whose counting costs as much as the moves themselves.

// The columns first .. first + count - 1 of a row into lane groups z[g * n + y] (columns beyond the
// plane count as 0), and back.
void GatherColumns(const float* row, int first, int count, int n, int y, TLaneComplex* z) {
#pragma GCC unroll 4
    for (int g = 0; g < kGroupsPerItem; ++g) {
        TLaneComplex& e = z[static_cast<size_t>(g) * n + y];
        if ((g + 1) * kGroupColumns <= count) {
            TFloat4 lo, hi;
            std::memcpy(&lo, row + first + g * kGroupColumns, sizeof lo);
            std::memcpy(&hi, row + first + g * kGroupColumns + 4, sizeof hi);
            e = {__builtin_convertvector(__builtin_shufflevector(lo, hi, 0, 2, 4, 6), TFourierLane),
                 __builtin_convertvector(__builtin_shufflevector(lo, hi, 1, 3, 5, 7), TFourierLane)};
            continue;
        }
        e = {kZero, kZero};
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = g * kGroupColumns + 2 * l;
            if (a < count) e.Re[l] = row[first + a];
            if (a + 1 < count) e.Im[l] = row[first + a + 1];
        }
    }
}

// Lane values x (the even columns of the groups) and v (the odd ones) of all groups into a row.
void ScatterColumns(float* row, int first, int count, const TFourierLane* x, const TFourierLane* v) {
#pragma GCC unroll 4
    for (int g = 0; g < kGroupsPerItem; ++g) {
        const int base = g * kGroupColumns;
        if (base + kGroupColumns <= count) {
            const TFloat4 even = __builtin_convertvector(x[g], TFloat4),
                          odd = __builtin_convertvector(v[g], TFloat4);
            const TFloat4 lo = __builtin_shufflevector(even, odd, 0, 4, 1, 5);
            const TFloat4 hi = __builtin_shufflevector(even, odd, 2, 6, 3, 7);
            std::memcpy(row + first + base, &lo, sizeof lo);
            std::memcpy(row + first + base + 4, &hi, sizeof hi);
            continue;
        }
        for (int l = 0; l < kFourierLanes; ++l) {
            const int a = base + 2 * l;
            if (a < count) row[first + a] = static_cast<float>(x[g][l]);
            if (a + 1 < count) row[first + a + 1] = static_cast<float>(v[g][l]);
        }
    }
}

// The item's line of row y on its way to the cache before it is read or written; rows past the
// plane are skipped.
template <bool Write> inline void FetchAhead(TPass& pass, int first, int y) {
    if (y < pass.Plane.Height()) __builtin_prefetch(pass.Plane.PixelAddr(first, y), Write ? 1 : 0, 2);
}

// The item's columns from first on, their samples read once per row.
void ForwardColumns(TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
    const int n = pass.Rows, count = std::min(kColumnsPerItem, pass.Width - first);
    for (int y = 0; y < n; ++y) {
        FetchAhead<false>(pass, first, y + kAhead);
        GatherColumns(pass.Plane.PixelAddr(0, y), first, count, n, y, z);
    }
    for (int g = 0; g < kGroupsPerItem; ++g)
        plan.Forward(z + static_cast<size_t>(g) * n, work);
    // The spectra of the two real columns: (Z_k + conj Z_{n-k}) / 2 and (Z_k - conj Z_{n-k}) / 2i.
    const double scale = 0.5 / std::sqrt(static_cast<double>(n));
    for (int k = 0; k <= n / 2; ++k) {
        TFourierLane xRe[kGroupsPerItem], xIm[kGroupsPerItem], vRe[kGroupsPerItem], vIm[kGroupsPerItem];
#pragma GCC unroll 4
        for (int g = 0; g < kGroupsPerItem; ++g) {
            const TLaneComplex* zg = z + static_cast<size_t>(g) * n;
            const TLaneComplex p = zg[k], q = zg[(n - k) % n];
            xRe[g] = (p.Re + q.Re) * scale;
            xIm[g] = (p.Im - q.Im) * scale;
            vRe[g] = (p.Im + q.Im) * scale;
            vIm[g] = (q.Re - p.Re) * scale;
        }
        FetchAhead<true>(pass, first, 2 * (k + kAhead));
        FetchAhead<true>(pass, first, 2 * (k + kAhead) + 1);
        ScatterColumns(pass.Plane.PixelAddr(0, 2 * k), first, count, xRe, vRe);
        ScatterColumns(pass.Plane.PixelAddr(0, 2 * k + 1), first, count, xIm, vIm);
    }
}

void InverseColumns(TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
    const int n = pass.Rows, count = std::min(kColumnsPerItem, pass.Width - first);
    // Z = X + iY over the whole circle from the stored halves (Im of frequencies 0 and n/2 ignored),
    // conjugated so that the forward transform gives the inverse.
    TLaneComplex re[kGroupsPerItem], im[kGroupsPerItem];
    for (int k = 0; k <= n / 2; ++k) {
#pragma GCC unroll 4
        for (int g = 0; g < kGroupsPerItem; ++g) {
            re[g] = {kZero, kZero};
            im[g] = {kZero, kZero};
        }
        FetchAhead<false>(pass, first, 2 * (k + kAhead));
        FetchAhead<false>(pass, first, 2 * (k + kAhead) + 1);
        GatherColumns(pass.Plane.PixelAddr(0, 2 * k), first, count, 1, 0, re);
        GatherColumns(pass.Plane.PixelAddr(0, 2 * k + 1), first, count, 1, 0, im);
#pragma GCC unroll 4
        for (int g = 0; g < kGroupsPerItem; ++g) {
            // Lane components: x = X of the even column, v = X of the odd one.
            const TLaneComplex x = {re[g].Re, (k == 0 || 2 * k == n) ? kZero : im[g].Re};
            const TLaneComplex v = {re[g].Im, (k == 0 || 2 * k == n) ? kZero : im[g].Im};
            TLaneComplex* zg = z + static_cast<size_t>(g) * n;
            zg[k] = {x.Re - v.Im, -(x.Im + v.Re)};
            if (k > 0 && 2 * k < n) zg[n - k] = {x.Re + v.Im, -(v.Re - x.Im)};
        }
    }
    for (int g = 0; g < kGroupsPerItem; ++g)
        plan.Forward(z + static_cast<size_t>(g) * n, work);
    const double scale = 1 / std::sqrt(static_cast<double>(n));
    for (int y = 0; y < n; ++y) {
        TFourierLane x[kGroupsPerItem], v[kGroupsPerItem];
#pragma GCC unroll 4
        for (int g = 0; g < kGroupsPerItem; ++g) {
            const TLaneComplex& e = z[static_cast<size_t>(g) * n + y];
            x[g] = e.Re * scale;
            v[g] = -e.Im * scale;
        }
        FetchAhead<true>(pass, first, y + kAhead);
        ScatterColumns(pass.Plane.PixelAddr(0, y), first, count, x, v);
    }
}

// The half swap (pixel j exchanged with j + ceil(w/2); its own inverse) as contiguous moves: sample
// From + i goes to To + i for i < Count.
struct TSwapRun {
    int From, To, Count;
};

int SwapRuns(int width, TSwapRun* runs) {
    const int lower = width / 2, upper = (width + 1) / 2;
    runs[0] = {0, upper, lower};
    runs[1] = {upper, 0, width - upper};
    if (lower == upper) return 2;
    runs[2] = {lower, lower, 1};
    return 3;
}

// t[j][l] := t[l][j].
inline void Transpose4(TFloat4* t) {
    const TFloat4 a = __builtin_shufflevector(t[0], t[1], 0, 4, 1, 5);
    const TFloat4 b = __builtin_shufflevector(t[2], t[3], 0, 4, 1, 5);
    const TFloat4 c = __builtin_shufflevector(t[0], t[1], 2, 6, 3, 7);
    const TFloat4 d = __builtin_shufflevector(t[2], t[3], 2, 6, 3, 7);
    t[0] = __builtin_shufflevector(a, b, 0, 1, 4, 5);
    t[1] = __builtin_shufflevector(a, b, 2, 3, 6, 7);
    t[2] = __builtin_shufflevector(c, d, 0, 1, 4, 5);
    t[3] = __builtin_shufflevector(c, d, 2, 3, 6, 7);
}

// Row pairs of one item: lane l reads and writes rows Re[l], Im[l].
struct TRowLanes {
    float* Re[kFourierLanes];
    float* Im[kFourierLanes];
    int Lanes;
};

// z[to + i] := (re, sign * im) of samples from + i, i < count.
void LoadRun(const TRowLanes& rows, int from, int to, int count, double sign, TLaneComplex* z) {
    int i = 0;
    if (rows.Lanes == kFourierLanes)
        for (; i + 4 <= count; i += 4) {
            TFloat4 re[4], im[4];
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l) {
                std::memcpy(&re[l], rows.Re[l] + from + i, sizeof re[l]);
                std::memcpy(&im[l], rows.Im[l] + from + i, sizeof im[l]);
            }
            Transpose4(re);
            Transpose4(im);
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
                z[to + i + j] = {__builtin_convertvector(re[j], TFourierLane),
                                 sign * __builtin_convertvector(im[j], TFourierLane)};
        }
    for (; i < count; ++i) {
        TLaneComplex& e = z[to + i];
        e = {kZero, kZero};
        for (int l = 0; l < rows.Lanes; ++l) {
            e.Re[l] = rows.Re[l][from + i];
            e.Im[l] = sign * rows.Im[l][from + i];
        }
    }
}

// Samples to + i := (re, sign * im) of z[from + i] times scale, i < count.
void StoreRun(const TRowLanes& rows, int from, int to, int count, double sign, double scale,
              const TLaneComplex* z) {
    int i = 0;
    if (rows.Lanes == kFourierLanes)
        for (; i + 4 <= count; i += 4) {
            TFloat4 re[4], im[4];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                const TLaneComplex& e = z[from + i + j];
                re[j] = __builtin_convertvector(e.Re * scale, TFloat4);
                im[j] = __builtin_convertvector(sign * e.Im * scale, TFloat4);
            }
            Transpose4(re);
            Transpose4(im);
#pragma GCC unroll 4
            for (int l = 0; l < 4; ++l) {
                std::memcpy(rows.Re[l] + to + i, &re[l], sizeof re[l]);
                std::memcpy(rows.Im[l] + to + i, &im[l], sizeof im[l]);
            }
        }
    for (; i < count; ++i)
        for (int l = 0; l < rows.Lanes; ++l) {
            rows.Re[l][to + i] = static_cast<float>(z[from + i].Re[l] * scale);
            rows.Im[l][to + i] = static_cast<float>(sign * z[from + i].Im[l] * scale);
        }
}

// Row pairs first .. first + lanes - 1 (those below the plane's pairs are skipped): forward with the
// half swap on output, or inverse with the half swap on input.
void TransformRows(TPass& pass, int first, bool inverse, const TFourierPlan& plan, TLaneComplex* z,
                   TLaneComplex* work) {
    const int width = pass.Width, pairs = pass.Plane.Height() / 2;
    TRowLanes rows{};
    rows.Lanes = std::min(kFourierLanes, pairs - first);
    for (int l = 0; l < rows.Lanes; ++l) {
        rows.Re[l] = pass.Plane.PixelAddr(0, 2 * (first + l));
        rows.Im[l] = pass.Plane.PixelAddr(0, 2 * (first + l) + 1);
    }
    const double sign = inverse ? -1 : 1;
    TSwapRun runs[3];
    const int count = SwapRuns(width, runs);
    if (inverse)
        for (int r = 0; r < count; ++r)
            LoadRun(rows, runs[r].To, runs[r].From, runs[r].Count, sign, z);
    else
        LoadRun(rows, 0, 0, width, sign, z);
    plan.Forward(z, work);
    const double scale = 1 / std::sqrt(static_cast<double>(width));
    if (inverse)
        StoreRun(rows, 0, 0, width, sign, scale, z);
    else
        for (int r = 0; r < count; ++r)
            StoreRun(rows, runs[r].From, runs[r].To, runs[r].Count, sign, scale, z);
}

// One work item of a pass, its lane moves on the registers the stages use.
enum class TItem { ForwardColumns, InverseColumns, ForwardRows, InverseRows };

inline void RunItem(TItem item, TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z,
                    TLaneComplex* work) {
    switch (item) {
    case TItem::ForwardColumns:
        ForwardColumns(pass, first, plan, z, work);
        break;
    case TItem::InverseColumns:
        InverseColumns(pass, first, plan, z, work);
        break;
    case TItem::ForwardRows:
    case TItem::InverseRows:
        TransformRows(pass, first, item == TItem::InverseRows, plan, z, work);
        break;
    }
}

__attribute__((flatten)) void RunItemPlain(TItem item, TPass& pass, int first, const TFourierPlan& plan,
                                           TLaneComplex* z, TLaneComplex* work) {
    RunItem(item, pass, first, plan, z, work);
}

__attribute__((target("avx2"), flatten)) void RunItemAVX2(TItem item, TPass& pass, int first,
                                                          const TFourierPlan& plan, TLaneComplex* z,
                                                          TLaneComplex* work) {
    RunItem(item, pass, first, plan, z, work);
}

void RunItemOnThisProcessor(TItem item, TPass& pass, int first, const TFourierPlan& plan, TLaneComplex* z,
                            TLaneComplex* work) {
    if (TFourierPlan::OnAVX2())
        RunItemAVX2(item, pass, first, plan, z, work);
    else
        RunItemPlain(item, pass, first, plan, z, work);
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
    pass.Run(ItemCount(width, kColumnsPerItem), pass.Rows, kGroupsPerItem,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kColumnsPerItem;
                 if (pass.Report(2 * width, first))
                     RunItemOnThisProcessor(TItem::ForwardColumns, pass, first, plan, z, work);
             });
    if (pass.Stopped()) return false;
    const int height = plane.Height();
    pass.Run(ItemCount(height / 2, kRowPairsPerItem), width, 1,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kRowPairsPerItem;
                 if (pass.Report(2 * height, height + 2 * first))
                     RunItemOnThisProcessor(TItem::ForwardRows, pass, first, plan, z, work);
             });
    return !pass.Stopped();
}

bool FFTToImageBW(TBWImage& plane) {
    if (!HoldsSpectrum(plane)) return false;
    TPass pass(plane);
    const int width = pass.Width, height = plane.Height();
    pass.Run(ItemCount(height / 2, kRowPairsPerItem), width, 1,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kRowPairsPerItem;
                 if (pass.Report(height, first))
                     RunItemOnThisProcessor(TItem::InverseRows, pass, first, plan, z, work);
             });
    if (pass.Stopped()) return false;
    pass.Run(ItemCount(width, kColumnsPerItem), pass.Rows, kGroupsPerItem,
             [&](int item, const TFourierPlan& plan, TLaneComplex* z, TLaneComplex* work) {
                 const int first = item * kColumnsPerItem;
                 if (pass.Report(2 * width, width + first))
                     RunItemOnThisProcessor(TItem::InverseColumns, pass, first, plan, z, work);
             });
    return !pass.Stopped();
}

bool ImageToFFT(TQImage& image) {
    return EachPlane(image, [](TBWImage& plane, int) { return ImageToFFTBW(plane); });
}

bool FFTToImage(TQImage& image) {
    return EachPlane(image, [](TBWImage& plane, int) { return FFTToImageBW(plane); });
}
