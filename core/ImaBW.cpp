/*
 * Holds one plane of float pixels, stored row after row, with its memory, arithmetic, statistics,
 * moves, raw sample conversion and masked blending. SetSize obtains the block and sets size, count
 * and data pointer together; when memory runs out they are all zero, and the pixel loops then do
 * nothing. Simple arithmetic passes a small operation to ForEachPixel or ForEachPixelPair, which
 * rest on ForRows, and ForRows may run bands of rows on several threads. A row body therefore
 * writes its own row or its own slot of a per-row result. Operations that read pixels they also
 * overwrite, such as the shifts, run in one fixed order on one thread instead.
 */
#include "core/ImaBW.h"

#include "core/ImaMask.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Ids start at 1, since the constructor adds 1 to the old value. Relaxed order is enough because
// an id has to be unique but orders no other memory.
std::atomic<uint32_t> gPlaneCounter{0};

// Cells of 1.0 after the last pixel, and the block's extra room (alignment and vector tails).
constexpr int64_t kTailCells = 1024;
// The 64 floats beyond kTailCells leave room for AlignTo16, which can skip up to 3 floats at the
// start of the block.
constexpr int64_t kBlockExtra = 1088;
// A shrinking plane keeps its block unless it lost more pixels than this.
constexpr int64_t kKeepBlockShrink = 50000;
// The samplers step by count / 5000 + 1, which gives at most 5000 samples: 10000 pixels give step
// 3 and 3334 samples.
constexpr int kStatSamples = 5000;

// Rounds up to the next multiple of 16, so 0x1004 becomes 0x1010 and an aligned address stays as
// it is. The result can lie past the block's start, so the block is freed through block_ and not
// through data_.
float* AlignTo16(float* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<float*>((address + 15) & ~static_cast<uintptr_t>(15));
}

// A coordinate as an int, kept far from overflow; callers test the range afterwards.
int ClampToInt(double v) {
    // Written as a negated comparison so that NaN lands here too; converting NaN or an
    // out-of-range double to int is undefined.
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

} // namespace

// ---- Lifetime and size ----

TBWImage::TBWImage() : TBWImage(gPlaneCounter.fetch_add(1, std::memory_order_relaxed) + 1) {}

// Both constructors end here, so a new plane is 16 x 16 if memory allows. SetSize itself writes
// the cells after the pixels, not the pixels.
TBWImage::TBWImage(uint32_t fixedId) : id_(fixedId) { SetSize(16, 16); }

TBWImage::~TBWImage() = default;

// Zeroing the size along with the block matters: SetSize returns early when the size is unchanged,
// and a stale size would leave the plane without memory. The id and the mask link stay.
void TBWImage::FreeData() {
    block_.reset();
    data_ = nullptr;
    blockFloats_ = 0;
    width_ = height_ = 0;
    count_ = 0;
}

// The product is taken in 64 bits so that large sides do not overflow int. A 16 x 16 plane needs
// 256 + 32 + 1088 = 1376 floats, or 5504 bytes. The extra must stay in step with the blockFloats_
// sum in SetSize.
std::size_t PlaneBlockBytes(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    return static_cast<std::size_t>(int64_t{width} * height + width + height + kBlockExtra) * sizeof(float);
}

// Sides below 1 are raised to 1. Pixels are not rearranged for the new size, so callers must write
// them afterwards, and they learn of a failed allocation through IsAllocated.
void TBWImage::SetSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) return;
    const int64_t count = static_cast<int64_t>(width) * height;
    const int64_t needed = count + width + height + kTailCells;
    // A growing plane makes the difference negative, so it keeps the block whenever it fits. Going
    // from 1000 x 1000 to 960 x 1000 loses 40000 pixels and keeps the block; going to 900 x 1000
    // loses 100000 and allocates a smaller one.
    const bool reuse = block_ && needed <= blockFloats_ && count_ - count <= kKeepBlockShrink;
    if (!reuse) {
        // The old block goes before the new one is requested, so both never occupy memory
        // together. The price is that a failed request also loses the old pixels.
        FreeData();
        TPlaneArray<float> block = AllocPlaneArray<float>(PlaneBlockBytes(width, height) / sizeof(float));
        if (!block) return;
        block_ = std::move(block);
        data_ = AlignTo16(block_.get());
        // Counts the floats from the aligned start, not from the block's start, because the reuse
        // test compares it with what is needed from data_ on.
        blockFloats_ = count + width + height + kBlockExtra - (data_ - block_.get());
    }
    width_ = width;
    height_ = height;
    count_ = count;
    // Refreshed on reuse as well, since the end of the pixels moves with the size and old pixels
    // would otherwise lie in the tail.
    std::fill(data_ + count, data_ + needed, 1.0f);
}

// Carries over size and pixels under a new id. An unallocated plane yields an unallocated copy,
// which needs FreeData because the constructor has already made 16 x 16 pixels; a null result
// means memory ran out.
std::unique_ptr<TBWImage> TBWImage::Clone() const {
    auto copy = std::make_unique<TBWImage>();
    if (!IsAllocated()) {
        copy->FreeData();
        return copy;
    }
    copy->SetSize(width_, height_);
    if (!copy->IsAllocated()) return nullptr;
    CopyDataTo(*copy);
    return copy;
}

// Does nothing, without a report, when the sizes differ or a plane has no memory. The self test
// keeps memcpy from getting overlapping ranges.
void TBWImage::CopyDataTo(TBWImage& target) const {
    if (&target == this || !IsAllocated() || !target.IsAllocated() || !SameSize(target)) return;
    std::memcpy(target.data_, data_, static_cast<std::size_t>(count_) * sizeof(float));
}

// Resizing first makes the size test in CopyDataTo pass; if the target gets no memory, nothing is
// copied.
void TBWImage::AssignTo(TBWImage& target) const {
    target.SetSize(width_, height_);
    CopyDataTo(target);
}

// Pixel (0, 0) of the target takes source pixel (x, y), and x and y may be negative. Target pixels
// with no source pixel get outside_.
void TBWImage::CopyRegionTo(TBWImage& target, int x, int y) const {
    if (&target == this || !target.IsAllocated()) return;
    const int64_t w = target.width_;
    // Target columns [x0, x1) have a source column inside this plane.
    const int64_t x0 = std::clamp<int64_t>(-static_cast<int64_t>(x), 0, w);
    // With a source 10 wide, a target 6 wide and x = -2, columns 0 and 1 are outside and [2, 6)
    // takes source columns 0 to 3. The lower limit x0 turns a region beside the source into an
    // empty range instead of a negative length.
    const int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>(width_) - x, x0, w);
    for (int ty = 0; ty < target.height_; ++ty) {
        float* t = target.data_ + target.RowOffset(ty);
        const int64_t sy = static_cast<int64_t>(ty) + y;
        if (!IsAllocated() || sy < 0 || sy >= height_ || x1 == x0) {
            std::fill(t, t + w, outside_);
            continue;
        }
        // Matches target column 0, so for a negative x it lies before the source row; reading
        // starts at s + x0, which is inside.
        const float* s = data_ + sy * width_ + x;
        std::fill(t, t + x0, outside_);
        std::memcpy(t + x0, s + x0, static_cast<std::size_t>(x1 - x0) * sizeof(float));
        std::fill(t + x1, t + w, outside_);
    }
}

// ---- Pixel access ----

void SetPixelMasked(TBWImage& plane, int x, int y, bool masked, float value) {
    if (!plane.Inside(x, y)) return;
    float* p = plane.PixelAddr(x, y);
    // A missing mask, or one of another size, counts as no mask, and the value is stored in full.
    if (!masked || !plane.HasActiveMask()) {
        *p = value;
        return;
    }
    // The plane's own offset can index the mask because HasActiveMask has just confirmed equal
    // sizes.
    const uint16_t m16 = plane.mask_->Values()[plane.RowOffset(y) + x];
    // Leaves the pixel exactly as it was; the blend would turn an infinite value times 0 into NaN.
    if (m16 == 0) return;
    // 65535 means full replacement. A mask value of 13107 gives 0.2, so a pixel of 100 set to 200
    // becomes 120.
    const float m = m16 / 65535.0f;
    *p = *p * (1 - m) + value * m;
}

// Coordinates beyond an edge read the nearest edge pixel. The plane must be allocated, as an empty
// one has no pixel to clamp to.
float GetPixelClamped(const TBWImage& plane, int x, int y) {
    return *plane.PixelAddr(IntClamp(x, 0, plane.Width() - 1), IntClamp(y, 0, plane.Height() - 1));
}

// Gives the pixel above v, so 2.3 becomes 3. For a whole v the tie goes to the even number: 2
// stays 2 but 3 becomes 4. GetBilinear accepts both, since its fraction is measured from the
// result.
int UpperNeighbour(double v) { return ClampToInt(std::nearbyint(v + 0.5)); }

float TBWImage::GetBilinear(double x, double y) const {
    const int cx = UpperNeighbour(x);
    const int cy = UpperNeighbour(y);
    // A coordinate of width_ or height_ is still accepted, because its lower neighbour is the last
    // column or row and the result fades into outside_.
    if (cx < 0 || cx > width_ || cy < 0 || cy > height_) return outside_;
    // The share of the upper neighbour: x = 2.3 has cx = 3 and fx = 0.3. For x = 2, cx is 2 and fx
    // is 1; for x = 3, cx is 4 and fx is 0. Both give the exact pixel.
    const double fx = 1 + x - cx;
    const double fy = 1 + y - cy;
    float p00, p10, p01, p11;
    // All four neighbours are inside here, so they are read through pointers without a range test
    // each.
    if (cx > 0 && cx < width_ && cy > 0 && cy < height_) {
        const float* upper = PixelAddr(cx, cy);
        const float* lower = upper - width_;
        p00 = lower[-1];
        p10 = lower[0];
        p01 = upper[-1];
        p11 = upper[0];
    } else {
        // At the border a neighbour may lie outside the plane, so the reads go through GetPixel
        // instead of raw pointers.
        p00 = GetPixel(cx - 1, cy - 1);
        p10 = GetPixel(cx, cy - 1);
        p01 = GetPixel(cx - 1, cy);
        p11 = GetPixel(cx, cy);
    }
    return static_cast<float>((1 - fx) * (1 - fy) * p00 + fx * (1 - fy) * p10 + (1 - fx) * fy * p01 +
                              fx * fy * p11);
}

// Used by Shift, where the fractions are the same for the whole plane and the weights are computed
// once. The weights belong, in order, to (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1).
float TBWImage::GetBilinearWeighted(int x, int y, const TBilinearWeights& weights) const {
    const double* w = weights.W;
    if (x >= 0 && x + 1 < width_ && y >= 0 && y + 1 < height_) {
        const float* lower = PixelAddr(x, y);
        const float* upper = lower + width_;
        return static_cast<float>(w[0] * lower[0] + w[1] * lower[1] + w[2] * upper[0] + w[3] * upper[1]);
    }
    // A coordinate of -1 is not yet outside, because its upper neighbour is column or row 0.
    if (x < -1 || x >= width_ || y < -1 || y >= height_) return outside_;
    return static_cast<float>(w[0] * GetPixel(x, y) + w[1] * GetPixel(x + 1, y) + w[2] * GetPixel(x, y + 1) +
                              w[3] * GetPixel(x + 1, y + 1));
}

// Clamping to the last pixel's centre keeps outside_ from weighing in: if UpperNeighbour then
// returns the width, the fraction is 0.
float TBWImage::GetBilinearClamped(double x, double y) const {
    return GetBilinear(DoubleClamp(x, 0, width_ - 1), DoubleClamp(y, 0, height_ - 1));
}

// Averages nine pixels spaced s apart, not a solid block: size 8 gives s = 3 and columns x - 3, x
// and x + 3.
float TBWImage::LocalMean3x3(int x, int y, int size) const {
    const int s = size < 4 ? 1 : static_cast<int>(3 * static_cast<int64_t>(size) / 8);
    // The centre moves inward near an edge, so the mean there comes from a neighbourhood shifted
    // into the plane and not from repeated edge pixels.
    x = std::min(std::max(x, s), width_ - s - 1);
    y = std::min(std::max(y, s), height_ - s - 1);
    double sum = 0;
    // Clamped reads only matter for a plane too small for the spacing.
    for (int dy = -s; dy <= s; dy += s)
        for (int dx = -s; dx <= s; dx += s) sum += GetPixelClamped(*this, x + dx, y + dy);
    return static_cast<float>(sum / 9);
}

// Here data points at the centre pixel and stride is the distance between rows in floats. The
// first three kernel values apply to the row at y - 1. Nothing is tested, so all eight neighbours
// must be readable.
float Kernel3x3Dot(const float* data, const float* kernel, int64_t stride) {
    const float* below = data - stride;
    const float* above = data + stride;
    return kernel[0] * below[-1] + kernel[1] * below[0] + kernel[2] * below[1] + kernel[3] * data[-1] +
           kernel[4] * data[0] + kernel[5] * data[1] + kernel[6] * above[-1] + kernel[7] * above[0] +
           kernel[8] * above[1];
}

float TBWImage::Kernel3x3At(int x, int y, const float* kernel) const {
    if (x >= 1 && x < width_ - 1 && y >= 1 && y < height_ - 1) return Kernel3x3Dot(PixelAddr(x, y), kernel, width_);
    // At the border the neighbourhood is gathered into a 3 x 3 block with mirrored pixels. Its
    // centre is element 4 and its stride 3, so the same dot product serves both cases.
    float block[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) block[3 * r + c] = GetPixelMirrored(x + c - 1, y + r - 1);
    return Kernel3x3Dot(block + 4, kernel, 3);
}

// Averages a 4 x 4 grid that starts at (x, y) and runs towards higher coordinates, in steps of
// 1/64 of each side: 0, 64, 128 and 192 columns for a width of 4096. Capping at clip limits the
// pull of bright pixels. Below 64 pixels the step is 0 and the samples of that axis coincide.
float TBWImage::CoarseBackground(int x, int y, float clip) const {
    const int sx = width_ / 64;
    const int sy = height_ / 64;
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += std::min(GetPixelMirrored(x + j * sx, y + i * sy), clip);
    return static_cast<float>(sum / 16);
}

// ---- Loops over rows ----

template <class Body> void TBWImage::ForRows(int first, int last, const Body& body, int threads) const {
    // Both ends are inclusive, so an empty plane passes last = -1 and ends here.
    if (last < first) return;
    if (LargeForThreads() && ThreadCount() > 1) {
        ParallelForBands(
            last - first + 1,
            [&](int begin, int end) {
                // Bands count from 0, hence the added first. Bodies of different rows may run at
                // the same time and in any order.
                for (int y = first + begin; y < first + end; ++y) body(y);
            },
            threads);
    } else {
        for (int y = first; y <= last; ++y) body(y);
    }
}

// With memoryBound the thread count follows the traffic, 8 bytes per pixel for one float read and
// written. Costlier operations such as exp, log and fmod pass false and hand on 0 instead.
template <class Op> void TBWImage::ForEachPixel(const Op& op, bool memoryBound) {
    if (!IsAllocated()) return;
    ForRows(
        0, height_ - 1,
        [&](int y) {
            float* p = data_ + RowOffset(y);
            for (int x = 0; x < width_; ++x) op(p[x]);
        },
        memoryBound ? ThreadsForBytes(count_ * 8) : 0);
}

// Planes of different size are left alone without a report. The 12 bytes per pixel are two floats
// read and one written. The operations take the other pixel by value, so a plane may be paired
// with itself.
template <class Op> void TBWImage::ForEachPixelPair(const TBWImage& other, const Op& op) {
    if (!IsAllocated() || !other.IsAllocated() || !SameSize(other)) return;
    ForRows(
        0, height_ - 1,
        [&](int y) {
            float* s = data_ + RowOffset(y);
            const float* o = other.data_ + RowOffset(y);
            for (int x = 0; x < width_; ++x) op(s[x], o[x]);
        },
        ThreadsForBytes(count_ * 12));
}

// ---- Whole-plane operations ----

void TBWImage::Fill(float value) {
    ForEachPixel([value](float& v) { v = value; });
}

void TBWImage::AddValue(float amount) {
    if (amount == 0) return;
    ForEachPixel([amount](float& v) { v += amount; });
}

// Keeps values on a circle of 65536: 65000 + 1000 gives 464, and 100 - 200 gives 65436. fmod keeps
// the sign of its argument, which is why a negative remainder gets 65536 added.
void TBWImage::AddValueWrap(double amount) {
    if (amount == 0) return;
    ForEachPixel(
        [amount](float& v) {
            double r = std::fmod(v + amount, 65536.0);
            if (r < 0) r += 65536;
            // A tiny negative remainder plus 65536 can round to exactly 65536; this test makes
            // that 0, and NaN as well.
            v = static_cast<float>(r < 65536 ? r : 0);
        },
        false);
}

void TBWImage::MulValue(float k) {
    if (k == 1) return;
    ForEachPixel([k](float& v) { v *= k; });
}

void TBWImage::MulAdd(float k, float amount) {
    if (k == 1) {
        AddValue(amount);
        return;
    }
    ForEachPixel([k, amount](float& v) { v = amount + k * v; });
}

void TBWImage::ExpTransform(float k) {
    ForEachPixel([k](float& v) { v = std::exp(k * v); }, false);
}

// Values below 1, and NaN, become 0, so the logarithm is never taken of zero or a negative number.
void TBWImage::LogTransform(float k) {
    ForEachPixel([k](float& v) { v = v >= 1 ? k * std::log(v) : 0.0f; }, false);
}

// NaN fails both comparisons and stays. If low is above high, the second test wins and every other
// pixel becomes high.
void TBWImage::ClampValues(float low, float high) {
    ForEachPixel([low, high](float& v) {
        if (v < low) v = low;
        if (v > high) v = high;
    });
}

void TBWImage::ReplaceBelow(float threshold, float value) {
    ForEachPixel([threshold, value](float& v) {
        if (v < threshold) v = value;
    });
}

void TBWImage::ReplaceAbove(float threshold, float value) {
    ForEachPixel([threshold, value](float& v) {
        if (v > threshold) v = value;
    });
}

// Rounding works on pairs, so an odd count touches one cell after the last pixel: 9 pixels are 5
// pairs. PadTail puts a copy of the last pixel there first.
void TBWImage::RoundAll() {
    if (!IsAllocated()) return;
    PadTail();
    RoundFloatPairs(data_, (count_ + 1) / 2);
}

// Replaces four of the 1.0 cells in the tail with the last pixel, so a vector loop reading beyond
// the end meets a value the plane really contains.
void TBWImage::PadTail() {
    if (!IsAllocated()) return;
    std::fill(data_ + count_, data_ + count_ + 4, data_[count_ - 1]);
}

// ---- Two-plane operations ----

void TBWImage::AddImage(const TBWImage& other) {
    ForEachPixelPair(other, [](float& s, float o) { s += o; });
}

void TBWImage::SubtractImage(const TBWImage& other) {
    ForEachPixelPair(other, [](float& s, float o) { s -= o; });
}

// Here k is the divisor, and 0 asks for the other plane's mean. If that is 0 too, the plane stays
// unchanged. With k = 4, pixels 100 and 2 give 50. The clamp also catches a float product that
// overflowed to infinity.
void TBWImage::MultiplyImage(const TBWImage& other, double k) {
    if (!other.IsAllocated() || !SameSize(other)) return;
    if (k == 0) k = other.Mean();
    if (k == 0) return;
    ForEachPixelPair(other, [k](float& s, float o) { s = static_cast<float>(DoubleClamp(s * o / k, -1e25, 1e25)); });
}

// Here k is the factor, with 0 again meaning the other plane's mean: 1000 over 20000 with a mean
// of 25000 gives 1250. Pixels whose divisor is not above 0.000001, negative ones included, keep
// their value.
void TBWImage::DivideByImage(const TBWImage& other, double k) {
    if (!other.IsAllocated() || !SameSize(other)) return;
    if (k == 0) k = other.Mean();
    ForEachPixelPair(other, [k](float& s, float o) {
        if (o > 0.000001f) s = static_cast<float>(k * s / o);
    });
}

// The reverse of DivideByImage: this plane is the divisor and also receives the quotient, so the
// threshold tests its own pixel.
void TBWImage::DivideInto(const TBWImage& other, double k) {
    if (!other.IsAllocated() || !SameSize(other)) return;
    if (k == 0) k = other.Mean();
    ForEachPixelPair(other, [k](float& s, float o) {
        if (s > 0.000001f) s = static_cast<float>(k * o / s);
    });
}

void TBWImage::MinImage(const TBWImage& other) {
    ForEachPixelPair(other, [](float& s, float o) {
        if (o < s) s = o;
    });
}

void TBWImage::MaxImage(const TBWImage& other) {
    ForEachPixelPair(other, [](float& s, float o) {
        if (o > s) s = o;
    });
}

void TBWImage::AbsDiffImage(const TBWImage& other) {
    ForEachPixelPair(other, [](float& s, float o) { s = std::fabs(s - o); });
}

void TBWImage::WeightedAdd(const TBWImage& other, float a, float b) {
    if (a == 1 && b == 0) return;
    ForEachPixelPair(other, [a, b](float& s, float o) { s = a * s + b * o; });
}

// Overwrites the target, whose old pixels play no part. With offset 1000, scale 0.5 and base 10, a
// source value of 1200 becomes 110. The sizes must match already, or the target stays as it is.
void LinearTransformFrom(TBWImage& target, const TBWImage& source, double scale, double offset, double base) {
    target.ForEachPixelPair(source, [=](float& t, float s) { t = static_cast<float>((s - offset) * scale + base); });
}

// ---- Statistics ----

double TBWImage::Sum() const {
    if (count_ == 0) return 0;
    // One subtotal per row lets threads write without sharing, and adding them in row order makes
    // the result independent of how the rows were split.
    std::vector<double> rows(static_cast<std::size_t>(height_));
    ForRows(0, height_ - 1, [&](int y) {
        const float* p = data_ + RowOffset(y);
        double s = 0;
        for (int x = 0; x < width_; ++x) s += p[x];
        rows[y] = s;
    });
    double sum = 0;
    for (double s : rows) sum += s;
    return sum;
}

double TBWImage::Mean() const { return count_ == 0 ? 0 : Sum() / static_cast<double>(count_); }

// The deviation is that of the whole population, the root of mean square minus squared mean:
// pixels 1 and 3 give 10 / 2 - 16 / 4 = 1. An unallocated plane reports 0 for both.
void TBWImage::SumAndSigma(double& sum, double& sigma) const {
    sum = sigma = 0;
    if (count_ == 0) return;
    std::vector<double> sums(static_cast<std::size_t>(height_));
    std::vector<double> squares(static_cast<std::size_t>(height_));
    ForRows(0, height_ - 1, [&](int y) {
        const float* p = data_ + RowOffset(y);
        double s = 0;
        double q = 0;
        for (int x = 0; x < width_; ++x) {
            s += p[x];
            // Widened before multiplying: the square of a 16-bit value can need 32 bits, more than
            // a float holds exactly.
            q += static_cast<double>(p[x]) * p[x];
        }
        sums[y] = s;
        squares[y] = q;
    });
    double q = 0;
    for (int y = 0; y < height_; ++y) {
        sum += sums[y];
        q += squares[y];
    }
    const double n = static_cast<double>(count_);
    // Cancellation can leave a tiny negative variance for a flat plane.
    sigma = std::sqrt(std::max(0.0, q / n - sum * sum / (n * n)));
}

// Each row is scanned into its own range, and the ranges are merged afterwards on the calling
// thread. Round selects the row function when compiling and useSSE when running. An unallocated
// plane reports 0 and 0.
template <bool Round> void TBWImage::MinMaxByRows(float& min, float& max, bool useSSE) {
    min = max = 0;
    if (!IsAllocated()) return;
    std::vector<TFloatRange> rows(static_cast<std::size_t>(height_));
    ForRows(0, height_ - 1, [&](int y) {
        float* p = data_ + RowOffset(y);
        if constexpr (Round)
            useSSE ? MinMaxCleanRoundSSE(p, width_, rows[y]) : MinMaxCleanRound(p, width_, rows[y]);
        else
            useSSE ? MinMaxCleanSSE(p, width_, rows[y]) : MinMaxClean(p, width_, rows[y]);
    });
    // The merge restarts from the scan's start values, because the zeros set above would beat the
    // minimum of an all-positive plane.
    min = kScanStartMin;
    max = kScanStartMax;
    for (const TFloatRange& r : rows) {
        min = min < r.Min ? min : r.Min;
        max = max > r.Max ? max : r.Max;
    }
}

void TBWImage::MinMax(float& min, float& max, bool useSSE) { MinMaxByRows<false>(min, max, useSSE); }

void TBWImage::MinMaxRounded(float& min, float& max, bool useSSE) {
    MinMaxByRows<true>(min, max, useSSE);
    // Floats from 8388608 up are whole already, so skipping huge values loses nothing.
    if (std::fabs(min) <= 1e9f) min = std::nearbyint(min);
    if (std::fabs(max) <= 1e9f) max = std::nearbyint(max);
}

// Compares bit patterns as integers: for non-negative floats they sort like the values, and
// negative floats become negative integers that lose to the starting 0. A plane without positive
// pixels gives 0. The pixels must be free of NaN, whose positive patterns sort above infinity.
float TBWImage::MaxPositive() const {
    int32_t best = 0;
    for (int64_t i = 0; i < count_; ++i) best = std::max(best, std::bit_cast<int32_t>(data_[i]));
    return std::bit_cast<float>(best);
}

float TBWImage::BackgroundMedian() const {
    if (count_ == 0) return 0;
    if (width_ <= 4 && height_ <= 4) return static_cast<float>(Mean());
    const int64_t step = count_ / kStatSamples + 1;
    const int cx = width_ / 2, cy = height_ / 2;
    const int rx = width_ / 4, ry = height_ / 4;
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(kStatSamples + 1));
    for (int64_t i = 0; i < count_; i += step) {
        const int x = static_cast<int>(i % width_);
        const int y = static_cast<int>(i / width_);
        // Samples come from outside the central box, where the subject is assumed to be: for a
        // width of 100, columns 25 to 75 are skipped on rows that are central as well.
        if (std::abs(x - cx) > rx || std::abs(y - cy) > ry) samples.push_back(data_[i]);
    }
    // Too few samples for a median, so the first pixel stands in for it.
    if (samples.size() < 3) return data_[0];
    return QuickSelectMedian(samples, static_cast<int>(samples.size()));
}

// Sorts an evenly stepped sample and reads each level at its fraction of the sorted list, so the
// levels are estimates on planes of 5000 pixels or more. With fewer than 2 pixels all three are 0.
void GetPercentileLevels(const TBWImage& plane, float& level1, float& level2, float& level3, double fraction1,
                         double fraction2, double fraction3) {
    level1 = level2 = level3 = 0;
    const int64_t count = plane.Count();
    if (count < 2) return;
    const int64_t step = count / kStatSamples + 1;
    std::vector<float> kept;
    kept.reserve(static_cast<std::size_t>(kStatSamples + 1));
    for (int64_t i = 0; i < count; i += step) kept.push_back(plane.Data()[i]);
    if (kept.size() < 2) return;
    QuickSortFloats(kept, 0, static_cast<int>(kept.size()) - 1);
    // Drop repetitions of the smallest value: a wide uniform border or zero background would
    // otherwise pull every level down to it.
    auto firstOther = std::find_if(kept.begin() + 1, kept.end(), [&](float v) { return v != kept[0]; });
    // One copy of the smallest value stays: 0, 0, 0, 5, 7 becomes 0, 5, 7. In a uniform plane a
    // single element is left and all levels equal it.
    kept.erase(kept.begin() + 1, firstOther);
    const int64_t n = static_cast<int64_t>(kept.size());
    auto level = [&](double fraction) {
        const double at = std::floor(fraction * static_cast<double>(n));
        // For three values a fraction of 0.5 gives index 1. A fraction of 1 would point one past
        // the end and is held at the last element; negative and NaN fractions give the first.
        const int64_t index = at >= 0 ? static_cast<int64_t>(std::min(at, static_cast<double>(n - 1))) : 0;
        return kept[static_cast<std::size_t>(index)];
    };
    level1 = level(fraction1);
    level2 = level(fraction2);
    level3 = level(fraction3);
}

void GetPercentileRange(const TBWImage& plane, float& low, float& high, double fractionLow, double fractionHigh) {
    float middle;
    GetPercentileLevels(plane, low, middle, high, fractionLow, (fractionLow + fractionHigh) / 2, fractionHigh);
}

// The rectangle includes its edges and is clipped to the plane. Pixels weigh by their height above
// the background, and lower ones are skipped. With background 100, values 110 and 130 in columns 4
// and 5 weigh 10 and 30, giving cx = 4.75.
void TBWImage::CentroidInRect(TPlaneRect rect, double& cx, double& cy, double background) const {
    rect.Left = std::max(rect.Left, 0);
    rect.Bottom = std::max(rect.Bottom, 0);
    rect.Right = std::min(rect.Right, width_ - 1);
    rect.Top = std::min(rect.Top, height_ - 1);
    double sw = 0, swx = 0, swy = 0;
    for (int y = rect.Bottom; y <= rect.Top; ++y) {
        const float* p = PixelAddr(0, y);
        for (int x = rect.Left; x <= rect.Right; ++x) {
            const double w = p[x] - background;
            if (w >= 0) {
                sw += w;
                swx += w * x;
                swy += w * y;
            }
        }
    }
    if (sw > 0) {
        cx = swx / sw;
        cy = swy / sw;
    } else {
        // Nothing rises above the background, so the middle of the clipped rectangle is returned
        // and no division by zero occurs.
        cx = (rect.Left + rect.Right) / 2.0;
        cy = (rect.Bottom + rect.Top) / 2.0;
    }
}

void TBWImage::Centroid(double& cx, double& cy, double background) const {
    CentroidInRect({0, 0, width_ - 1, height_ - 1}, cx, cy, background);
}

void TBWImage::SampledHistogram(std::span<int32_t> bins, int binCount, int64_t maxSamples, double low, double high,
                                bool clampOutside) const {
    // Too few bins leave the array untouched, whereas an empty plane or range, tested after the
    // fill, leaves zeros.
    if (binCount < 2 || bins.size() < static_cast<std::size_t>(binCount)) return;
    std::fill(bins.begin(), bins.begin() + binCount, 0);
    maxSamples = std::min(maxSamples, count_);
    if (maxSamples <= 0 || !(high > low)) return;
    // low falls in bin 0 and high in the last bin. With 11 bins over 0 to 100 the scale is 0.1,
    // and 37 rounds to bin 4.
    const double scale = (binCount - 1) / (high - low);
    for (int64_t k = 0; k < maxSamples; ++k) {
        const double at = std::nearbyint(static_cast<double>(k) * static_cast<double>(count_) / maxSamples);
        double v = data_[std::min(static_cast<int64_t>(at), count_ - 1)];
        if (clampOutside)
            v = DoubleClamp(v, low, high);
        else if (!(v >= low && v <= high))
            continue;
        const double bin = std::nearbyint((v - low) * scale);
        ++bins[static_cast<std::size_t>(DoubleClamp(bin, 0, binCount - 1))];
    }
}

// Needs room for binCount + 2 entries, of which the first binCount + 1 are filled. The early
// returns leave the bins as they were.
void TBWImage::Histogram(std::span<int32_t> bins, int binCount, double low, double high, bool notIntegral,
                         bool useSSE) {
    if (binCount < 2 || bins.size() < static_cast<std::size_t>(binCount) + 2 || !IsAllocated()) return;
    // The floor avoids a division by zero when both limits are equal.
    const double range = std::max(high - low, 1e-12);
    const float scale = static_cast<float>((binCount - 1) / range);
    const float lowF = static_cast<float>(low);
    const float highF = static_cast<float>(high);
    // Every bin index must fall inside the array, whatever the limits.
    if (!std::isfinite(highF - lowF) || !std::isfinite(scale) ||
        HistogramBin(highF, lowF, highF, scale) >= static_cast<int>(bins.size()))
        return;
    // Whole-number data spread over about as many bins as values, or more, leaves bins that no
    // integer can reach. They would show as false gaps, so they are marked here and filled from
    // neighbours after counting.
    const bool integerData = !notIntegral && range < 1.1 * binCount && std::fabs(low) < 1e9 && std::fabs(high) < 1e9;
    if (integerData) {
        // Only bins some integer falls into start at 0; the others keep the marker -1.
        std::fill(bins.begin(), bins.begin() + binCount + 1, -1);
        const int64_t last = static_cast<int64_t>(std::nearbyint(high));
        for (int64_t i = static_cast<int64_t>(std::nearbyint(low)); i <= last; ++i) {
            const int bin = HistogramBin(static_cast<float>(i), lowF, highF, scale);
            if (bin >= 0 && bin <= binCount) bins[bin] = 0;
        }
    } else {
        std::fill(bins.begin(), bins.begin() + binCount + 1, 0);
    }
    // Must come before counting, as the counting loops may read past the last pixel.
    PadTail();
    if (useSSE && count_ > 100000)
        HistogramAddSSE(data_, bins.data(), count_, lowF, highF, scale);
    else
        HistogramAdd(data_, bins.data(), count_, scale, lowF, highF);
    int32_t last = 0;
    for (int i = 0; i <= binCount; ++i) {
        // An unreachable bin takes the count of the next bin if that is reachable, and otherwise
        // the value to its left: 5, -1, -1, 8 becomes 5, 5, 8, 8. The total can therefore exceed
        // the number of pixels.
        if (bins[i] == -1) bins[i] = i < binCount && bins[i + 1] != -1 ? bins[i + 1] : last;
        last = bins[i];
    }
}

// Takes evenly spaced samples, moved by a pseudo-random amount when the spacing exceeds 4 so that
// they do not lock onto a regular pattern. Just the first part of target, as long as the returned
// count, is valid and sorted.
int SampleSorted(const TBWImage& plane, std::span<float> target, int n) {
    const int64_t count = plane.Count();
    n = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(n), count, static_cast<int64_t>(target.size())}));
    if (n <= 0) return 0;
    const double step = static_cast<double>(count) / n;
    const int32_t jitter = static_cast<int32_t>(std::min(std::floor(step), 2147483647.0));
    // The seed comes from the plane's size alone, not from a clock or an earlier call.
    uint32_t seed = static_cast<uint32_t>(plane.Width()) + static_cast<uint32_t>(plane.Height()) * 65536u;
    int taken = 0;
    for (int k = 0; k < n; ++k) {
        int64_t index = static_cast<int64_t>(std::nearbyint(step * k));
        if (step > 4) index += LcgRandom(jitter, seed);
        // Rounding and the random offset can pass the end; such samples are dropped, so the result
        // may be smaller than n.
        if (index >= count) continue;
        target[taken++] = plane.Data()[index];
    }
    if (taken > 1) QuickSortFloats(target, 0, taken - 1);
    return taken;
}

// ---- Geometry ----

void TBWImage::FlipHorizontal() {
    ForRows(0, height_ - 1, [&](int y) { std::reverse(data_ + RowOffset(y), data_ + RowOffset(y) + width_); });
}

// With an odd height the middle row stays: of 5 rows, 0 and 4 swap, then 1 and 3.
void TBWImage::FlipVertical() {
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(data_ + RowOffset(y), data_ + RowOffset(y) + width_, data_ + RowOffset(height_ - 1 - y));
}

// Swaps rows 0 and 1, 2 and 3, and so on; an odd last row stays.
void TBWImage::SwapRowPairs() {
    for (int i = 0; i < height_ / 2; ++i)
        std::swap_ranges(data_ + RowOffset(2 * i), data_ + RowOffset(2 * i) + width_, data_ + RowOffset(2 * i + 1));
}

// Moves the picture by (dx, dy) in place, so no second plane is needed but the order of rows
// matters. Pixels left uncovered get outside_.
void TBWImage::ShiftInt(int dx, int dy) {
    if (!IsAllocated() || (dx == 0 && dy == 0)) return;
    const int64_t w = width_;
    // Target columns [x0, x1) read source column x - dx inside the plane.
    const int64_t x0 = std::clamp<int64_t>(dx, 0, w);
    // For a width of 10, dx = 3 fills columns 3 to 9 from 0 to 6, and dx = -3 fills 0 to 6 from 3
    // to 9. A shift beyond the width gives an empty range, and the row becomes outside_.
    const int64_t x1 = std::clamp<int64_t>(w + dx, x0, w);
    auto shiftRow = [&](int y) {
        float* t = data_ + RowOffset(y);
        const int64_t sy = static_cast<int64_t>(y) - dy;
        if (sy < 0 || sy >= height_ || x1 == x0) {
            std::fill(t, t + w, outside_);
            return;
        }
        // memmove first: within one row (dy = 0) the source overlaps the target.
        std::memmove(t + x0, data_ + sy * w + (x0 - dx), static_cast<std::size_t>(x1 - x0) * sizeof(float));
        std::fill(t, t + x0, outside_);
        std::fill(t + x1, t + w, outside_);
    };
    // Rows are written so that every source row is read before it is overwritten.
    if (dy > 0)
        for (int y = height_ - 1; y >= 0; --y) shiftRow(y);
    else
        for (int y = 0; y < height_; ++y) shiftRow(y);
}

namespace {
// Integer offset and weight of the upper neighbour for a shift d along one axis.
void SplitShift(double d, int& offset, double& fraction) {
    // A target pixel t reads the source at t - d, which is split into t + offset + fraction. The
    // limit keeps the conversion to int in range.
    const double u = DoubleClamp(-d, -1e9, 1e9);
    if (u > 0) {
        offset = static_cast<int>(std::floor(u));
        fraction = u - std::floor(u);
    } else {
        // For d = 2.3 this gives offset -3 and fraction 0.7. A shift of 0 gives -1 and 1, all
        // weight on the pixel itself, so with d of zero or more neither neighbour lies above the
        // target; the loop order in Shift depends on this.
        offset = -static_cast<int>(std::floor(-u)) - 1;
        fraction = 1 - (-u - std::floor(-u));
    }
}
} // namespace

void TBWImage::Shift(bool integerOnly, double dx, double dy) {
    if (!IsAllocated() || (dx == 0 && dy == 0)) return;
    // Shifts within 1e-9 of whole pixels on both axes go to ShiftInt, which moves values without
    // blending them.
    const bool integral = std::fabs(dx - std::trunc(dx)) < 1e-9 && std::fabs(dy - std::trunc(dy)) < 1e-9;
    if (integerOnly || integral) {
        ShiftInt(static_cast<int>(SafeRound(dx)), static_cast<int>(SafeRound(dy)));
        return;
    }
    int ix, iy;
    double fx, fy;
    SplitShift(dx, ix, fx);
    SplitShift(dy, iy, fy);
    const TBilinearWeights weights{{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
    // A shift of zero or more reads at and below the target, so that axis runs descending; a
    // negative shift reads at and above it and runs ascending. Every source is read before it changes.
    auto shiftRow = [&](int y) {
        // These rows must not be handed to ForRows: each reads rows that later steps overwrite, so
        // the order is part of the method.
        float* t = data_ + RowOffset(y);
        if (dx >= 0)
            for (int x = width_ - 1; x >= 0; --x) t[x] = GetBilinearWeighted(x + ix, y + iy, weights);
        else
            for (int x = 0; x < width_; ++x) t[x] = GetBilinearWeighted(x + ix, y + iy, weights);
    };
    if (dy >= 0)
        for (int y = height_ - 1; y >= 0; --y) shiftRow(y);
    else
        for (int y = 0; y < height_; ++y) shiftRow(y);
}

// Replaces a row with the mean of its two neighbours, for instance to hide a bad line. Its own old
// values are not read, so no copy is needed.
void TBWImage::InterpolateRow(int y) {
    if (!IsAllocated() || y < 0 || y >= height_) return;
    float* p = PixelAddr(0, y);
    for (int x = 0; x < width_; ++x) p[x] = (GetPixel(x, y - 1) + GetPixel(x, y + 1)) / 2;
}

void TBWImage::InterpolateColumn(int x) {
    if (!IsAllocated() || x < 0 || x >= width_) return;
    for (int y = 0; y < height_; ++y) *PixelAddr(x, y) = (GetPixel(x - 1, y) + GetPixel(x + 1, y)) / 2;
}

// ---- Raw sample conversion ----

void TBWImage::ConvertNarrow(int sampleBytes, bool swapped, TSampleDecoder decode) {
    if (!IsAllocated()) return;
    constexpr int64_t kBlock = 2048;
    alignas(16) uint8_t block[kBlock * 2];
    const auto* raw = reinterpret_cast<const uint8_t*>(data_);
    // Block by block from the last to the first: the floats of a block never cover a sample of the
    // blocks before it, and the block's own samples are copied out first.
    for (int64_t end = count_; end > 0;) {
        const int64_t first = std::max<int64_t>(0, end - kBlock);
        // With 2-byte samples, samples 2048 to 4095 occupy bytes 4096 to 8191 and their floats go
        // to bytes 8192 to 16383. In the very first block the floats cover their own samples,
        // hence this copy.
        std::memcpy(block, raw + first * sampleBytes, static_cast<std::size_t>((end - first) * sampleBytes));
        decode(block, end - first, swapped, data_ + first, {});
        end = first;
    }
}

// Sample and float are both 4 bytes, so each row converts over itself and rows can run in
// parallel, unlike the narrow samples.
void TBWImage::ConvertWide(bool swapped, TSampleDecoder decode) {
    if (!IsAllocated()) return;
    ForRows(
        0, height_ - 1,
        [&](int y) {
            float* p = data_ + RowOffset(y);
            decode(reinterpret_cast<const uint8_t*>(p), width_, swapped, p, {});
        },
        ThreadsForBytes(count_ * 8));
}

void TBWImage::ConvertUInt8() { ConvertNarrow(1, false, DecodeUInt8); }
void TBWImage::ConvertInt16(bool swapped) { ConvertNarrow(2, swapped, DecodeInt16); }
void TBWImage::ConvertUInt16(bool swapped) { ConvertNarrow(2, swapped, DecodeUInt16); }
void TBWImage::ConvertInt32(bool swapped) { ConvertWide(swapped, DecodeInt32); }
void TBWImage::ConvertUInt32(bool swapped) { ConvertWide(swapped, DecodeUInt32); }
void TBWImage::SwapFloat32() { ConvertWide(true, DecodeFloat32); }

namespace {
// Copies the bytes because the source may be unaligned for the type. 32-bit values beyond 16777216
// may be rounded by the float.
template <class Sample> float ReadSample(const uint8_t* p) {
    Sample s;
    std::memcpy(&s, p, sizeof(Sample));
    return static_cast<float>(s);
}

template <class Signed, class Unsigned>
bool ImportRows(TBWImage& plane, std::span<const uint8_t> source, bool isSigned, bool padRows) {
    if (!plane.IsAllocated()) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(plane.Width()) * sizeof(Signed);
    // Padded rows end on a multiple of 4 bytes: three 16-bit samples take 6 bytes and the stride
    // is 8.
    const std::size_t stride = padRows ? (rowBytes + 3) / 4 * 4 : rowBytes;
    // The last row may lack its padding, so 3 x 2 padded 16-bit samples need 8 + 6 = 14 bytes. A
    // shorter source is refused before a pixel is written.
    if (source.size() < stride * static_cast<std::size_t>(plane.Height() - 1) + rowBytes) return false;
    for (int y = 0; y < plane.Height(); ++y) {
        const uint8_t* s = source.data() + stride * static_cast<std::size_t>(y);
        float* t = plane.PixelAddr(0, y);
        for (int x = 0; x < plane.Width(); ++x, s += sizeof(Signed))
            t[x] = isSigned ? ReadSample<Signed>(s) : ReadSample<Unsigned>(s);
    }
    return true;
}
} // namespace

bool ImportInt16Rows(TBWImage& plane, std::span<const uint8_t> source, bool isSigned, bool padRows) {
    return ImportRows<int16_t, uint16_t>(plane, source, isSigned, padRows);
}

// Rows of 4-byte samples already end on a multiple of 4, so there is no padding to choose.
bool ImportInt32Rows(TBWImage& plane, std::span<const uint8_t> source, bool isSigned) {
    return ImportRows<int32_t, uint32_t>(plane, source, isSigned, false);
}

// Tags 1 to 3 mean channels 0 to 2 of three; all other tags count as a single channel.
void TBWImage::GetChannelIndex(int& index, int& count) const {
    if (tag_ >= 1 && tag_ <= 3) {
        index = tag_ - 1;
        count = 3;
    } else {
        index = 0;
        count = 1;
    }
}

// ---- Mask link ----

bool TBWImage::HasActiveMask() const {
    // The size test is what lets callers index the mask with the plane's offsets. Resizing the
    // plane without its mask switches masking off.
    return mask_ != nullptr && mask_->Width() == width_ && mask_->Height() == height_ && mask_->IsAllocated();
}

void TBWImage::GetMaskBounds(TPlaneRect& rect) const {
    if (HasActiveMask()) {
        // Brings the mask's bounds up to date before they are read.
        mask_->EnsureBounds();
        rect = mask_->Bounds();
    } else {
        rect = {0, 0, width_ - 1, height_ - 1};
    }
}

// The range is inclusive and covers whole rows, so it can include unselected pixels. An empty mask
// gives 0 and -1, which makes a loop from first to last run zero times.
void TBWImage::GetMaskIndexRange(int64_t& first, int64_t& last) const {
    if (!HasActiveMask()) {
        first = 0;
        last = count_ - 1;
        return;
    }
    TPlaneRect b;
    GetMaskBounds(b);
    if (b.Empty()) {
        first = 0;
        last = -1;
        return;
    }
    // With a width of 100 and rows 2 to 4 the range is 200 to 499.
    first = RowOffset(b.Bottom);
    last = RowOffset(b.Top + 1) - 1;
}

// Call it after an operation has changed this plane, with a copy from before. Rows beyond the
// mask's bounds and the margin are not restored, so the operation must not have changed them.
void TBWImage::MaskBlendRows(const TBWImage& unprocessed, int marginRows) {
    if (!HasActiveMask() || !unprocessed.IsAllocated() || !SameSize(unprocessed)) return;
    TPlaneRect b;
    GetMaskBounds(b);
    if (b.Empty()) {
        // No value is selected: every pixel keeps its unprocessed value.
        unprocessed.CopyDataTo(*this);
        return;
    }
    const int64_t margin = static_cast<int64_t>(marginRows) * width_;
    // The margin widens the range on both sides and is cut at the plane's ends: rows 2 to 4 with a
    // width of 100 and a margin of 1 give 100 to 599.
    const int64_t first = std::clamp<int64_t>(RowOffset(b.Bottom) - margin, 0, count_ - 1);
    const int64_t last = std::clamp<int64_t>(RowOffset(b.Top + 1) - 1 + margin, 0, count_ - 1);
    const uint16_t* mask = mask_->Values();
    ForRows(static_cast<int>(first / width_), static_cast<int>(last / width_), [&](int y) {
        const int64_t begin = std::max(first, RowOffset(y));
        const int64_t end = std::min(last + 1, RowOffset(y) + width_);
        for (int64_t i = begin; i < end; ++i) {
            // 1 keeps the processed pixel and 0 restores the old one, so margin rows, where the
            // mask is 0, return to their unprocessed values.
            const float m = mask[i] / 65535.0f;
            data_[i] = data_[i] * m + unprocessed.data_[i] * (1 - m);
        }
    });
}
