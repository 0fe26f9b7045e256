#include "engine/IPGauss.h"

#include "engine/IPLanes.h"

#include "core/ImaColor.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr double kCopyBelowSigma = 0.2;
constexpr double kLargestSigma = 384;
constexpr double kPyramidSigma = 24.2;
constexpr double kFullResolutionLimit = 6;
constexpr int kSmallSide = 16;
constexpr int kFullTaps = 20;
constexpr int kFullBorder = 24;
constexpr int kHalfTaps = 40;
constexpr int kHalfBorder = 44;
// Columns filtered together; rows handed out together.
constexpr int kStripe = 32;
constexpr int kRowBand = 8;
// Below this many pixels a plane is not worth sharing among threads.
constexpr int64_t kThreadedPixels = 65536;
// The pyramid's separable reduction weights, centred on every fourth pixel.
constexpr float kReduce[7] = {0.05f, 0.125f, 0.2f, 0.25f, 0.2f, 0.125f, 0.05f};

// Sample i of a line of the given length, reflected about the end pixels (sample -1 is pixel 0)
// and clamped to the line when it is shorter than the border.
int Reflect(int i, int length) {
    if (i < 0)
        i = -1 - i;
    else if (i >= length)
        i = 2 * length - 1 - i;
    return std::clamp(i, 0, length - 1);
}

// Index i of a line of the given length mirrored about its end pixels (-1 is pixel 1), as
// TBWImage::GetPixelMirrored reads.
int Mirror(int i, int size) {
    int m = std::abs(i);
    if (m >= size) m = 2 * size - m - 2;
    return std::max(m, 0);
}

// out[k] := w[0] * in[k] + sum over i of w[i] * (in[k - i step] + in[k + i step]), k < count.
using TFilter = void (*)(const float* in, float* out, int64_t count, int64_t step, const float* w, int reach);

void FilterPlain(const float* in, float* out, int64_t count, int64_t step, const float* w, int reach) {
    for (int64_t k = 0; k < count; ++k) {
        const float* p = in + k;
        float sum = w[0] * p[0];
        for (int i = 1; i <= reach; ++i) sum += w[i] * (p[-i * step] + p[i * step]);
        out[k] = sum;
    }
}

// Blocks of four values at a time, the rest to FilterPlain.
void FilterFours(const float* in, float* out, int64_t count, int64_t step, const float* w, int reach) {
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const float* p = in + k;
        TFloat4 s = w[0] * Load<TFloat4>(p);
        for (int i = 1; i <= reach; ++i) s += w[i] * (Load<TFloat4>(p - i * step) + Load<TFloat4>(p + i * step));
        Store(out + k, s);
    }
    FilterPlain(in + k, out + k, count - k, step, w, reach);
}

// The sums of FilterPlain in the same order, V holding several values and four V in flight; the
// values left over go to the narrower form Rest.
template <class V, TFilter Rest>
[[gnu::always_inline]] inline void FilterVector(const float* in, float* out, int64_t count, int64_t step,
                                                const float* w, int reach) {
    constexpr int64_t n = sizeof(V) / sizeof(float);
    int64_t k = 0;
    for (; k + 4 * n <= count; k += 4 * n) {
        const float* p = in + k;
        V s0, s1, s2, s3, lo, hi;
        LoadInto(s0, p);
        LoadInto(s1, p + n);
        LoadInto(s2, p + 2 * n);
        LoadInto(s3, p + 3 * n);
        s0 *= w[0], s1 *= w[0], s2 *= w[0], s3 *= w[0];
        for (int i = 1; i <= reach; ++i) {
            const float* below = p - i * step;
            const float* above = p + i * step;
            const float wi = w[i];
            LoadInto(lo, below), LoadInto(hi, above), s0 += wi * (lo + hi);
            LoadInto(lo, below + n), LoadInto(hi, above + n), s1 += wi * (lo + hi);
            LoadInto(lo, below + 2 * n), LoadInto(hi, above + 2 * n), s2 += wi * (lo + hi);
            LoadInto(lo, below + 3 * n), LoadInto(hi, above + 3 * n), s3 += wi * (lo + hi);
        }
        Store(out + k, s0);
        Store(out + k + n, s1);
        Store(out + k + 2 * n, s2);
        Store(out + k + 3 * n, s3);
    }
    Rest(in + k, out + k, count - k, step, w, reach);
}

void FilterSSE(const float* in, float* out, int64_t count, int64_t step, const float* w, int reach) {
    FilterVector<TFloat4, FilterFours>(in, out, count, step, w, reach);
}

// Eight values per register where the processor has them.
using TFloat8 = float __attribute__((vector_size(32)));
__attribute__((target("avx"))) void FilterAVX(const float* in, float* out, int64_t count, int64_t step, const float* w,
                                              int reach) {
    FilterVector<TFloat8, FilterSSE>(in, out, count, step, w, reach);
}

TFilter VectorFilter() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx ? FilterAVX : FilterSSE;
}

struct TLineKernel {
    float Taps[kHalfTaps + 1] = {};
    int Reach = 0;
    TFilter Filter = FilterPlain;
};

int Workers(const TBWImage& plane, int items) {
    const int threads = plane.Count() >= kThreadedPixels ? std::max(1, ThreadCount()) : 1;
    return std::clamp(items, 1, threads);
}

int Bands(int rows) { return (rows + kRowBand - 1) / kRowBand; }
int Stripes(int columns) { return (columns + kStripe - 1) / kStripe; }

// Scratch memory of `workers` workers with perWorker floats each; empty when there is none.
TPlaneArray<float> WorkerScratch(int workers, int64_t perWorker) {
    return AllocPlaneArray<float>(static_cast<std::size_t>(workers * perWorker));
}

// Runs work(item, scratch) for item = 0 .. items - 1 on up to `workers` threads, each worker with
// its own perWorker floats of the block.
void ForItems(int items, int workers, float* block, int64_t perWorker,
              const std::function<void(int item, float* scratch)>& work) {
    if (items <= 0) return;
    workers = std::clamp(workers, 1, items);
    std::atomic<int> slots{0};
    TSyncCounter counter(workers);
    counter.ParCall([&] {
        float* scratch = block ? block + slots.fetch_add(1) * perWorker : nullptr;
        for (int item = counter.NextIndex(); item < items; item = counter.NextIndex()) work(item, scratch);
    });
}

// ForItems on the plane's workers with scratch of their own. False without memory.
bool ForItemsWithScratch(const TBWImage& plane, int items, int64_t perWorker,
                         const std::function<void(int item, float* scratch)>& work) {
    const int workers = Workers(plane, items);
    const TPlaneArray<float> scratch = WorkerScratch(workers, perWorker);
    if (!scratch) return false;
    ForItems(items, workers, scratch.get(), perWorker, work);
    return true;
}

// Rows and then columns, each worker with the same scratch in both passes. False without memory.
bool RowsThenColumns(const TBWImage& plane, int64_t perWorker, const std::function<void(int, float*)>& rows,
                     const std::function<void(int, float*)>& columns) {
    const int bands = Bands(plane.Height()), stripes = Stripes(plane.Width());
    const int workers = Workers(plane, std::max(bands, stripes));
    const TPlaneArray<float> scratch = WorkerScratch(workers, perWorker);
    if (!scratch) return false;
    ForItems(bands, workers, scratch.get(), perWorker, rows);
    ForItems(stripes, workers, scratch.get(), perWorker, columns);
    return true;
}

// Full resolution: the separable kernel on rows, then in place on the columns.
bool FullResolution(TBWImage& target, const TBWImage& source, const TLineKernel& kernel) {
    const int w = source.Width(), h = source.Height();
    const int64_t perWorker = (std::max(w, h) + 2 * kFullBorder) * int64_t{kStripe};
    const auto rows = [&](int band, float* line) {
        for (int y = band * kRowBand; y < std::min(h, (band + 1) * kRowBand); ++y) {
            const float* row = source.PixelAddr(0, y);
            std::copy_n(row, w, line + kFullBorder);
            for (int i = 1; i <= kFullBorder; ++i) {
                line[kFullBorder - i] = row[Reflect(-i, w)];
                line[kFullBorder + w - 1 + i] = row[Reflect(w - 1 + i, w)];
            }
            kernel.Filter(line + kFullBorder, target.PixelAddr(0, y), w, 1, kernel.Taps, kernel.Reach);
        }
    };
    const auto columns = [&](int stripe, float* lines) {
        const int x0 = stripe * kStripe, lanes = std::min(kStripe, w - x0);
        for (int i = -kFullBorder; i < h + kFullBorder; ++i)
            std::copy_n(target.PixelAddr(x0, Reflect(i, h)), lanes, lines + (i + kFullBorder) * lanes);
        for (int y = 0; y < h; ++y)
            kernel.Filter(lines + (y + kFullBorder) * lanes, target.PixelAddr(x0, y), lanes, lanes, kernel.Taps,
                          kernel.Reach);
    };
    return RowsThenColumns(source, perWorker, rows, columns);
}

// The half-resolution sample q of a line: the sum of the pixels 2q and 2q + 1, reflected beyond the
// ends; and the 1-2-1 smoothing of the doubled-back samples.
template <class T> [[gnu::always_inline]] inline T PairSum(T a, T b) { return a + b; }
template <class T> [[gnu::always_inline]] inline T Smooth121(T lo, T mid, T hi) { return lo + 2 * mid + hi; }

// Pixels 2q and 2q + 1 of a line hold smooth[q]: the offsets, in samples, of the lower neighbour of
// pixel 2q and of the upper neighbour of pixel 2q + 1; the ends repeat their neighbours.
struct THalfNeighbours {
    int Below, Above;
};
THalfNeighbours Neighbours(int q, int length) { return {q > 0 ? -1 : 0, 2 * q + 2 < length ? 1 : 0}; }

// One group of `lanes` interleaved lines at half resolution: pair sums, the kernel, each value back
// to its two pixels and the 1-2-1 smoothing. Element e of the lines starts at source + e * stride
// (target + e * stride); source and target may be the same.
void HalfLines(const float* source, float* target, int64_t stride, int length, int lanes, const TLineKernel& kernel,
               float* scratch) {
    const int halves = (length + 1) / 2;
    float* sums = scratch;
    float* smooth = scratch + (halves + 2 * kHalfBorder) * int64_t{lanes};
    for (int q = -kHalfBorder; q < halves + kHalfBorder; ++q) {
        const float* a = source + Reflect(2 * q, length) * stride;
        const float* b = source + Reflect(2 * q + 1, length) * stride;
        float* s = sums + (q + kHalfBorder) * int64_t{lanes};
        ForLanes(lanes, [&](auto lane, int64_t j) {
            using T = decltype(lane);
            Store(s + j, PairSum(Load<T>(a + j), Load<T>(b + j)));
        });
    }
    kernel.Filter(sums + kHalfBorder * int64_t{lanes}, smooth, halves * int64_t{lanes}, lanes, kernel.Taps,
                  kernel.Reach);
    const auto smoothed = [&](const float* lo, const float* mid, const float* hi, float* t) {
        ForLanes(lanes, [&](auto lane, int64_t j) {
            using T = decltype(lane);
            Store(t + j, Smooth121(Load<T>(lo + j), Load<T>(mid + j), Load<T>(hi + j)));
        });
    };
    for (int q = 0; q < halves; ++q) {
        const float* mid = smooth + q * int64_t{lanes};
        const THalfNeighbours n = Neighbours(q, length);
        smoothed(mid + n.Below * lanes, mid, mid, target + 2 * q * stride);
        if (2 * q + 1 < length) smoothed(mid, mid, mid + n.Above * lanes, target + (2 * q + 1) * stride);
    }
}

// HalfLines of one row, four samples at a time between the ends.
void HalfRow(const float* source, float* target, int length, const TLineKernel& kernel, float* scratch) {
    const int halves = (length + 1) / 2, pairs = length / 2;
    float* sums = scratch + kHalfBorder;
    float* smooth = sums + halves + kHalfBorder;
    int q = 0;
    for (; q + 4 <= pairs; q += 4) {
        const TFloat4 a = Load<TFloat4>(source + 2 * q), b = Load<TFloat4>(source + 2 * q + 4);
        Store(sums + q,
              PairSum(__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7)));
    }
    for (; q < halves + kHalfBorder; ++q)
        sums[q] = PairSum(source[Reflect(2 * q, length)], source[Reflect(2 * q + 1, length)]);
    for (q = -kHalfBorder; q < 0; ++q)
        sums[q] = PairSum(source[Reflect(2 * q, length)], source[Reflect(2 * q + 1, length)]);
    kernel.Filter(sums, smooth, halves, 1, kernel.Taps, kernel.Reach);
    const auto single = [&](int q) {
        const THalfNeighbours n = Neighbours(q, length);
        target[2 * q] = Smooth121(smooth[q + n.Below], smooth[q], smooth[q]);
        if (2 * q + 1 < length) target[2 * q + 1] = Smooth121(smooth[q], smooth[q], smooth[q + n.Above]);
    };
    single(0);
    for (q = 1; q + 4 < halves; q += 4) {
        const TFloat4 lo = Load<TFloat4>(smooth + q - 1), mid = Load<TFloat4>(smooth + q);
        const TFloat4 hi = Load<TFloat4>(smooth + q + 1);
        const TFloat4 even = Smooth121(lo, mid, mid), odd = Smooth121(mid, mid, hi);
        Store(target + 2 * q, __builtin_shufflevector(even, odd, 0, 4, 1, 5));
        Store(target + 2 * q + 4, __builtin_shufflevector(even, odd, 2, 6, 3, 7));
    }
    for (; q < halves; ++q) single(q);
}

// Half resolution, sigma already reduced by the resampling's own spread.
bool HalfResolution(TBWImage& target, const TBWImage& source, const TLineKernel& kernel) {
    const int w = source.Width(), h = source.Height();
    const int64_t perWorker = (2 * int64_t{std::max(w, h)} + 2 * kHalfBorder + 2) * kStripe;
    const auto rows = [&](int band, float* scratch) {
        for (int y = band * kRowBand; y < std::min(h, (band + 1) * kRowBand); ++y)
            HalfRow(source.PixelAddr(0, y), target.PixelAddr(0, y), w, kernel, scratch);
    };
    const auto columns = [&](int stripe, float* scratch) {
        const int x0 = stripe * kStripe;
        float* first = target.PixelAddr(x0, 0);
        HalfLines(first, first, w, h, std::min(kStripe, w - x0), kernel, scratch);
    };
    return RowsThenColumns(source, perWorker, rows, columns);
}

// The reduction weights applied to the seven values at(0) .. at(6), written out for the compiler.
template <class T, class At> [[gnu::always_inline]] inline T Reduce7(const At& at) {
    return kReduce[0] * at(0) + kReduce[1] * at(1) + kReduce[2] * at(2) + kReduce[3] * at(3) + kReduce[4] * at(4) +
           kReduce[5] * at(5) + kReduce[6] * at(6);
}

// small(c, r) := the 7 x 7 reduction weights about source pixel (4c, 4r), mirrored at the edges;
// seven source rows are combined first, then seven columns of the result.
bool Reduce(TBWImage& small, const TBWImage& source) {
    const int w = source.Width(), h = source.Height(), sw = small.Width();
    const auto work = [&](int r, float* across) {
        const float* rows[7];
        for (int j = 0; j < 7; ++j) rows[j] = source.PixelAddr(0, Mirror(4 * r + j - 3, h));
        ForLanes(w, [&](auto lane, int64_t x) {
            using T = decltype(lane);
            Store(across + x, Reduce7<T>([&](int j) { return Load<T>(rows[j] + x); }));
        });
        float* out = small.PixelAddr(0, r);
        for (int c = 0; c < sw; ++c) {
            const int x0 = 4 * c - 3;
            out[c] = x0 >= 0 && x0 + 6 < w ? Reduce7<float>([&](int i) { return across[x0 + i]; })
                                           : Reduce7<float>([&](int i) { return across[Mirror(x0 + i, w)]; });
        }
    };
    return ForItemsWithScratch(source, small.Height(), w, work);
}

// Target row y bilinearly from the small plane (small pixel (c, r) at target pixel (4c, 4r)).
void ExpandRow(const TBWImage& small, int y, int width, float* across, float* out) {
    const int sw = small.Width(), r = y / 4;
    const float fy = (y % 4) / 4.0f;
    const float* lower = small.PixelAddr(0, r);
    const float* upper = small.PixelAddr(0, Mirror(r + 1, small.Height()));
    ForLanes(sw, [&](auto lane, int64_t c) {
        using T = decltype(lane);
        Store(across + c, (1 - fy) * Load<T>(lower + c) + fy * Load<T>(upper + c));
    });
    across[sw] = across[Mirror(sw, sw)];
    constexpr TFloat4 kLeft = {1, 0.75f, 0.5f, 0.25f}, kRight = {0, 0.25f, 0.5f, 0.75f};
    int c = 0;
    for (; 4 * c + 4 <= width; ++c) Store(out + 4 * c, across[c] * kLeft + across[c + 1] * kRight);
    for (int x = 4 * c; x < width; ++x) out[x] = across[c] * kLeft[x - 4 * c] + across[c + 1] * kRight[x - 4 * c];
}

// The expansion of the small plane followed by the 3 x 3 mean of the expanded values; the border
// rows and columns keep their expanded values.
bool ExpandAndMean(TBWImage& target, const TBWImage& small) {
    const int w = target.Width(), h = target.Height();
    const auto work = [&](int band, float* scratch) {
        float* rows[3] = {scratch, scratch + w, scratch + 2 * int64_t{w}};
        float* columns = scratch + 3 * int64_t{w};
        float* across = columns + w;
        const int first = band * kRowBand, last = std::min(h, first + kRowBand);
        if (first > 0) ExpandRow(small, first - 1, w, across, rows[0]);
        ExpandRow(small, first, w, across, rows[1]);
        for (int y = first; y < last; ++y) {
            if (y + 1 < h) ExpandRow(small, y + 1, w, across, rows[2]);
            float* out = target.PixelAddr(0, y);
            if (y == 0 || y == h - 1) {
                std::copy_n(rows[1], w, out);
            } else {
                ForLanes(w, [&](auto lane, int64_t x) {
                    using T = decltype(lane);
                    Store(columns + x, Load<T>(rows[0] + x) + Load<T>(rows[1] + x) + Load<T>(rows[2] + x));
                });
                ForLanes(w - 2, [&](auto lane, int64_t x) {
                    using T = decltype(lane);
                    Store(out + 1 + x,
                          (Load<T>(columns + x) + Load<T>(columns + x + 1) + Load<T>(columns + x + 2)) * (1.0f / 9));
                });
                out[0] = rows[1][0];
                out[w - 1] = rows[1][w - 1];
            }
            std::rotate(rows, rows + 1, rows + 3);
        }
    };
    return ForItemsWithScratch(target, Bands(h), 4 * int64_t{w} + small.Width() + 1, work);
}

bool Pyramid(TBWImage& target, const TBWImage& source, bool useSSE, double sigma) {
    TBWImage small(0);
    small.SetSize(source.Width() / 4 + 1, source.Height() / 4 + 1);
    if (!small.IsAllocated()) return false;
    return Reduce(small, source) && GaussPlane(small, small, useSSE, sigma / 4 - 0.042) && ExpandAndMean(target, small);
}

// Runs body(y0, y1) over bands of rows of a plane, on threads for a large one.
void ForRowBands(const TBWImage& plane, const std::function<void(int first, int last)>& body) {
    const int h = plane.Height();
    ForItems(Bands(h), Workers(plane, Bands(h)), nullptr, 0,
             [&](int band, float*) { body(band * kRowBand, std::min(h, (band + 1) * kRowBand)); });
}

void UnsharpPlane(TBWImage& target, const TBWImage& source, bool positiveOnly, double sigma, float amount) {
    if (!target.SameSize(source)) return;
    std::unique_ptr<TBWImage> own;
    TBWImage* blurred = &target;
    if (&target == &source) {
        own = std::make_unique<TBWImage>(0);
        own->SetSize(source.Width(), source.Height());
        if (!own->IsAllocated()) return;
        blurred = own.get();
    }
    if (!GaussPlane(*blurred, source, UseSSE(), sigma)) return;
    const int w = source.Width();
    ForRowBands(source, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const float* s = source.PixelAddr(0, y);
            const float* g = blurred->PixelAddr(0, y);
            float* t = target.PixelAddr(0, y);
            ForLanes(w, [&](auto lane, int64_t x) {
                using T = decltype(lane);
                const T v = Load<T>(s + x), d = v - Load<T>(g + x);
                Store(t + x, v + amount * (positiveOnly ? Larger(d, T{}) : d));
            });
        }
    });
    target.MaskBlend(source);
}

} // namespace

void MakeGaussKernel(std::span<float> taps, int n, double sigma) {
    if (n < 0 || static_cast<std::size_t>(n) >= taps.size()) return;
    sigma = std::max(sigma, 1e-9);
    double total = 0;
    for (int i = 0; i <= n; ++i) {
        double v = std::exp(std::max(-double(i) * i / (2 * sigma * sigma), -20.0));
        if (v < 1e-9) v = 0;
        taps[i] = static_cast<float>(v);
        total += i == 0 ? v : 2 * v;
    }
    for (int i = 0; i <= n; ++i) taps[i] = static_cast<float>(taps[i] / total);
}

bool GaussPlane(TBWImage& target, const TBWImage& source, bool useSSE, double sigma) {
    if (!source.IsAllocated() || !target.IsAllocated() || !target.SameSize(source)) return false;
    if (!(sigma >= kCopyBelowSigma)) {
        if (&target != &source) source.CopyDataTo(target);
        return true;
    }
    sigma = std::min(sigma, kLargestSigma);
    if (sigma >= kPyramidSigma && source.Width() > kSmallSide && source.Height() > kSmallSide)
        return Pyramid(target, source, useSSE, sigma);
    TLineKernel kernel;
    kernel.Filter = useSSE ? VectorFilter() : FilterPlain;
    if (sigma <= kFullResolutionLimit) {
        MakeGaussKernel(kernel.Taps, kFullTaps, sigma);
        kernel.Reach = sigma <= 3 ? 10 : 20;
        return FullResolution(target, source, kernel);
    }
    // Pair sums, the doubling back and the 1-2-1 smoothing widen the kernel by about 0.088.
    // The kernel is normalised over the taps it uses: cut at +-20 of 40 taps it would lose up to
    // 0.13 % of a constant plane just below s = 12.
    const double s = sigma - 0.088;
    kernel.Reach = s <= 12 ? kHalfTaps / 2 : kHalfTaps;
    MakeGaussKernel(kernel.Taps, kernel.Reach, s / 2);
    for (float& tap : kernel.Taps) tap /= 8;
    return HalfResolution(target, source, kernel);
}

bool GaussFilterWithoutMask(TQImage& target, const TQImage& source, double sigma, double blend) {
    if (!target.SameSizeAs(source, true)) return false;
    blend = std::clamp(blend, 0.0, 1.0);
    const bool useSSE = UseSSE();
    std::atomic<bool> done{true};
    TSyncRGB(source.UseThreads()).Run(source.IsColor(), [&](int p) {
        TBWImage& t = *target.Plane(p);
        const TBWImage& s = *source.Plane(p);
        if (!GaussPlane(t, s, useSSE, sigma)) {
            done = false;
            return;
        }
        if (blend > 0 && &target != &source) t.WeightedAdd(s, static_cast<float>(1 - blend), static_cast<float>(blend));
    });
    return done;
}

bool GaussFilter(TQImage& target, const TQImage& source, double sigma, double blend) {
    if (!GaussFilterWithoutMask(target, source, sigma, blend)) return false;
    if (&target != &source) target.MaskBlend(source);
    return true;
}

void UnsharpMaskFilter(TQImage& target, const TQImage& source, bool positiveOnly, double sigma, double amount) {
    TSyncRGB(source.UseThreads()).Run(source.IsColor(), [&](int p) {
        TBWImage* t = target.Plane(p);
        if (t) UnsharpPlane(*t, *source.Plane(p), positiveOnly, sigma, static_cast<float>(amount));
    });
}
