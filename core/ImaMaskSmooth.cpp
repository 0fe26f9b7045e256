// Gaussian smoothing of masks (feathered selections): rows, then columns, with a truncated kernel.
// Large radii run at half resolution. Bands of rows or columns go to the workers.
#include "core/ImaMask.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

void MaskGaussKernel(float* kernel, int n, double sigma) {
    const double s = std::max(sigma, 1e-9);
    std::vector<double> taps(n + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = std::exp(std::max(-double(i) * i / (2 * s * s), -20.0));
        taps[i] = t < 1.0 / 512 ? 0 : t;
        sum += i == 0 ? taps[i] : 2 * taps[i];
    }
    for (int i = 0; i <= n; ++i) kernel[i] = static_cast<float>(taps[i] / sum);
}

namespace {
template <int N> float SymmetricDot(const float* c, const float* k) {
    float sum = k[0] * c[0];
    for (int i = 1; i <= N; ++i) sum += k[i] * (c[-i] + c[i]);
    return sum;
}
} // namespace

float SymmetricDot10(const float* centre, const float* kernel) { return SymmetricDot<10>(centre, kernel); }
float SymmetricDot20(const float* centre, const float* kernel) { return SymmetricDot<20>(centre, kernel); }

float SymmetricDotN(const float* centre, const float* kernel, int n) {
    float sum = kernel[0] * centre[0];
    for (int g = 1; g <= n && kernel[g] != 0; g += 4)
        for (int i = g; i < g + 4 && i <= n; ++i) sum += kernel[i] * (centre[-i] + centre[i]);
    return sum;
}

namespace {
// The position of sample i of a line of n values mirrored about both ends, the edge sample repeated
// (..., s1, s0, s0, s1, ...); lines shorter than the border reflect again.
int Mirror(int i, int n) {
    const int period = 2 * n;
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - 1 - i;
}

uint16_t ToValue(double v) { return static_cast<uint16_t>(std::clamp(std::nearbyint(v), 0.0, 65535.0)); }

bool AllZero(const uint16_t* line, int n) {
    return std::all_of(line, line + n, [](uint16_t v) { return v == 0; });
}

using TFloat4 = float __attribute__((vector_size(16)));
using TInt4 = int32_t __attribute__((vector_size(16)));

// The value clamped to 0..65535 and rounded half to even, as ToValue does, in a form that vectorises:
// adding 1.5 x 2^23 leaves no fraction bits.
template <class T> inline T Rounded(T v) {
    v = v < 0.0f ? T{} : v;
    v = v > 65535.0f ? T{} + 65535.0f : v;
    return (v + 12582912.0f) - 12582912.0f;
}
inline TFloat4 Load4(const float* p) {
    TFloat4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store4(float* p, TFloat4 v) { std::memcpy(p, &v, sizeof v); }

// Full-resolution smoothing with 2N + 1 taps. Each worker walks down its band of rows, keeping the
// smoothed rows of the last 2N + 1 source rows in a ring, and sums each output row from them, so
// both passes run along rows, four values at a time. Each value is summed in the order of
// SymmetricDot and rounded to 16 bits between the passes, as the line smoothing did.
template <int N> class TSmallSmoother {
public:
    TSmallSmoother(const float* kernel, int width, int height) : kernel_(kernel), width_(width), height_(height) {
        for (int i = 0; i <= N; ++i) taps_[i] = TFloat4{} + kernel[i];
    }

    // Rows begin..end - 1 of target.
    void Band(const uint16_t* source, uint16_t* target, int begin, int end) const {
        // Kept for the thread's life: a fresh ring each band would fault in (and zero) new pages
        // every time. Each slot is written before it is read.
        thread_local std::vector<float> ring, line;
        ring.resize(std::max(ring.size(), static_cast<std::size_t>(Slots) * width_));
        line.resize(std::max(line.size(), static_cast<std::size_t>(width_) + 2 * N));
        bool zero[Slots];
        const auto slot = [](int y) { return ((y % Slots) + Slots) % Slots; };
        for (int y = begin - N; y < end + N; ++y) {
            const int s = slot(y);
            zero[s] = SmoothRow(source + int64_t{Mirror(y, height_)} * width_, ring.data() + s * width_, line);
            const int row = y - N;
            if (row < begin) continue;
            uint16_t* out = target + int64_t{row} * width_;
            const float* rows[2 * N + 1];
            bool allZero = true;
            for (int d = -N; d <= N; ++d) {
                rows[d + N] = ring.data() + slot(row + d) * width_;
                allZero = allZero && zero[slot(row + d)];
            }
            if (allZero) {
                std::fill(out, out + width_, uint16_t{0});
                continue;
            }
            int x = 0;
            for (; x + 4 <= width_; x += 4) {
                TFloat4 sum = taps_[0] * Load4(rows[N] + x);
                for (int i = 1; i <= N; ++i) sum += taps_[i] * (Load4(rows[N - i] + x) + Load4(rows[N + i] + x));
                const TInt4 v = __builtin_convertvector(Rounded(sum), TInt4);
                for (int lane = 0; lane < 4; ++lane) out[x + lane] = static_cast<uint16_t>(v[lane]);
            }
            for (; x < width_; ++x) {
                float sum = kernel_[0] * rows[N][x];
                for (int i = 1; i <= N; ++i) sum += kernel_[i] * (rows[N - i][x] + rows[N + i][x]);
                out[x] = static_cast<uint16_t>(static_cast<int>(Rounded(sum)));
            }
        }
    }

private:
    static constexpr int Slots = 2 * N + 1;

    // The row smoothed into out, as whole numbers; true when the row is all zero.
    bool SmoothRow(const uint16_t* in, float* out, std::vector<float>& line) const {
        if (AllZero(in, width_)) {
            std::fill(out, out + width_, 0.0f);
            return true;
        }
        float* c = line.data() + N;
        for (int i = -N; i < width_ + N; ++i) c[i] = in[i >= 0 && i < width_ ? i : Mirror(i, width_)];
        int x = 0;
        for (; x + 4 <= width_; x += 4) {
            TFloat4 sum = taps_[0] * Load4(c + x);
            for (int i = 1; i <= N; ++i) sum += taps_[i] * (Load4(c + x - i) + Load4(c + x + i));
            Store4(out + x, Rounded(sum));
        }
        for (; x < width_; ++x) out[x] = Rounded(SymmetricDot<N>(c + x, kernel_));
        return false;
    }

    const float* kernel_;
    TFloat4 taps_[N + 1];
    int width_, height_;
};

template <int N>
void SmoothMaskSmall(const float* kernel, const uint16_t* source, uint16_t* target, int width, int height) {
    // Bands read rows of their neighbours, so smoothing in place reads a copy.
    std::vector<uint16_t> copy;
    if (source == target) {
        copy.assign(source, source + static_cast<std::size_t>(width) * height);
        source = copy.data();
    }
    const TSmallSmoother<N> smoother(kernel, width, height);
    ParallelForBands(height, [&](int begin, int end) { smoother.Band(source, target, begin, end); });
}

// Half-resolution smoothing of one line: pairs summed, filtered with the halved kernel of sigma/2,
// and brought back to full resolution with 1-2-1 weights; in and out may be the same line.
class TLargeSmoother {
public:
    TLargeSmoother(double sigma) : wide_(sigma > 12) {
        MaskGaussKernel(kernel_, Taps, sigma / 2);
        for (float& k : kernel_) k /= 2;
    }

    void Run(const uint16_t* in, uint16_t* out, int n) {
        if (AllZero(in, n)) {
            std::fill(out, out + n, uint16_t{0});
            return;
        }
        const int m = (n + 1) / 2;
        half_.resize(m + 2 * Border);
        float* h = half_.data() + Border;
        for (int j = 0; j < n / 2; ++j) h[j] = float(in[2 * j]) + float(in[2 * j + 1]);
        if (n % 2) h[m - 1] = 2.0f * in[n - 1];
        for (int j = 1; j <= Border; ++j) {
            h[-j] = 2.0f * in[Mirror(j, n)];
            h[m - 1 + j] = 2.0f * in[Mirror(n - 1 - j, n)];
        }
        result_.resize(m);
        for (int j = 0; j < m; ++j)
            result_[j] = ToValue(wide_ ? SymmetricDotN(h + j, kernel_, Taps) : SymmetricDot20(h + j, kernel_));
        // u = r0, r0, r0, r1, r1, r2, r2, ...: each half-resolution value covers its two pixels.
        const auto u = [&](int k) { return int{result_[std::min(k == 0 ? 0 : (k - 1) / 2, m - 1)]}; };
        for (int k = 0; k < n; ++k) out[k] = static_cast<uint16_t>((u(k) + 2 * u(k + 1) + u(k + 2) + 2) >> 2);
    }

private:
    static constexpr int Taps = 80;
    static constexpr int Border = 84;
    bool wide_;
    float kernel_[Taps + 1];
    std::vector<float> half_;
    std::vector<uint16_t> result_;
};

// Rows of source into target, then the columns of target in place, all-zero columns skipped; bands of
// rows and of columns go to the workers, each with a smoother of its own.
template <class TSmoother>
void SmoothMask(double sigma, const uint16_t* source, uint16_t* target, int width, int height) {
    ParallelForBands(height, [&](int begin, int end) {
        TSmoother smoother(sigma);
        for (int y = begin; y < end; ++y)
            smoother.Run(source + int64_t{y} * width, target + int64_t{y} * width, width);
    });
    // Columns are gathered a block at a time so that the mask is read row by row.
    constexpr int Block = 16;
    ParallelForBands((width + Block - 1) / Block, [&](int begin, int end) {
        TSmoother smoother(sigma);
        std::vector<uint16_t> columns(static_cast<std::size_t>(Block) * height);
        for (int x0 = begin * Block; x0 < std::min(width, end * Block); x0 += Block) {
            const int b = std::min(Block, width - x0);
            for (int y = 0; y < height; ++y) {
                const uint16_t* row = target + int64_t{y} * width + x0;
                for (int i = 0; i < b; ++i) columns[static_cast<std::size_t>(i) * height + y] = row[i];
            }
            for (int i = 0; i < b; ++i) {
                uint16_t* column = columns.data() + static_cast<std::size_t>(i) * height;
                if (AllZero(column, height)) continue;
                smoother.Run(column, column, height);
                for (int y = 0; y < height; ++y) target[int64_t{y} * width + x0 + i] = column[y];
            }
        }
    });
}
} // namespace

void TQMask::GaussTo(TQMask& target, double sigma) const {
    if (!SameSize(target)) throw std::runtime_error("Mask Gauss Size");
    if (sigma > 6)
        GaussLargeTo(target, sigma);
    else
        GaussSmallTo(target, sigma);
}

void TQMask::GaussSmallTo(TQMask& target, double sigma) const {
    if (!PrepareSmoothing(target)) return;
    float kernel[21];
    MaskGaussKernel(kernel, 20, sigma);
    if (sigma > 3)
        SmoothMaskSmall<20>(kernel, values_, target.values_, width_, height_);
    else
        SmoothMaskSmall<10>(kernel, values_, target.values_, width_, height_);
}

void TQMask::GaussLargeTo(TQMask& target, double sigma) const {
    if (PrepareSmoothing(target)) SmoothMask<TLargeSmoother>(sigma, values_, target.values_, width_, height_);
}

bool TQMask::PrepareSmoothing(TQMask& target) const {
    if (!IsAllocated() || !SameSize(target) || count_ == 0) return false;
    target.Allocate();
    target.boundsValid_ = false;
    return true;
}
