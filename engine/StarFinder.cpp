#include "engine/StarFinder.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/StarRanks.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {
// Cell values stay far inside int32, so levels and sums computed in int64 never overflow and
// the erase value (level - noise - 1) still fits a cell. The limit is exact in single precision.
constexpr float kCellValueLimit = 1e9f;
constexpr int kSize = TStarCell::kSize;
// Cell noises (half the 33 % .. 67 % interval plus 1, some 1.7 sigma plus 4) above the sky that
// a peak's neighbours must reach.
constexpr int kLitNeighbourNoises = 4;
static_assert(kSize % 4 == 0, "cell rows are handled four values at a time");

// Rounds a cell row to integers, ties to even, held within the limit; NaN gives the lower limit.
void RoundCellRow(const float* in, int32_t* out) {
    const __m128 lo = _mm_set1_ps(-kCellValueLimit);
    const __m128 hi = _mm_set1_ps(kCellValueLimit);
    for (int c = 0; c < kSize; c += 4) {
        // max returns its second operand when the first is NaN.
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + c), lo), hi);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_cvtps_epi32(v));
    }
}

__m128i MaxInt32(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// The largest of kSize values, 16-byte aligned.
int32_t RowMaximum(const int32_t* row) {
    const auto* v = reinterpret_cast<const __m128i*>(row);
    __m128i m0 = _mm_load_si128(v), m1 = _mm_load_si128(v + 1);
    for (int i = 2; i < kSize / 4; i += 2) {
        m0 = MaxInt32(m0, _mm_load_si128(v + i));
        m1 = MaxInt32(m1, _mm_load_si128(v + i + 1));
    }
    __m128i m = MaxInt32(m0, m1);
    m = MaxInt32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = MaxInt32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(m);
}

int RoundIndex(double x) { return static_cast<int>(RoundHalfEven(x)); }
} // namespace

bool TStarCell::Load(const TQImage& image, int column, int row) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (width < kSize || height < kSize) return false;
    x0_ = column * kStep;
    y0_ = row * kStep;
    clipped_ = false;
    if (x0_ + kSize - 1 >= width) {
        x0_ = width - kSize;
        clipped_ = true;
    }
    if (y0_ + kSize - 1 >= height) {
        y0_ = height - kSize;
        clipped_ = true;
    }
    float luminance[kSize];
    for (int r = 0; r < kSize; ++r) {
        const float* pixels = luminance;
        if (image.IsColor())
            for (int c = 0; c < kSize; ++c) luminance[c] = image.GetLuminance(x0_ + c, y0_ + r);
        else
            pixels = image.Plane1().PixelAddr(x0_, y0_ + r);
        RoundCellRow(pixels, &At(0, r));
    }
    UpdateRowMaxima(0, kSize - 1);
    return true;
}

void TStarCell::Background(int32_t& sky, int32_t& noise) const {
    uint32_t keys[500], spare[500];
    int n = 0;
    for (int i = 0; i < kSize * kSize && n < 500; i += 31) keys[n++] = RankKey(values_[i]);
    const uint32_t* sorted = SortRankKeys(keys, spare, n);
    sky = RankInt(sorted[RoundIndex(0.5 * n)]);
    const int64_t spread = int64_t{RankInt(sorted[RoundIndex(0.667 * n)])} - RankInt(sorted[RoundIndex(0.333 * n)]);
    noise = static_cast<int32_t>(spread / 2 + 1);
}

void TStarCell::UpdateRowMaxima(int first, int last) {
    for (int r = first; r <= last; ++r) rowMax_[r] = RowMaximum(&values_[r * kSize]);
}

int TStarCell::FindMaximum(int64_t level) const {
    const int32_t best = RowMaximum(rowMax_);
    if (best <= level) return -1;
    const int bestRow = static_cast<int>(std::find(rowMax_, rowMax_ + kSize, best) - rowMax_);
    const int32_t* row = &values_[bestRow * kSize];
    return bestRow * kSize + static_cast<int>(std::find(row, row + kSize, best) - row);
}

bool TStarCell::TestPeak(int c, int r, int64_t low, int32_t sky, int32_t noise, int64_t& flux) const {
    const int last = clipped_ ? 69 : 62;
    if (c < 2 || c > last || r < 2 || r > last) return false;
    // A lone hot pixel has no lit neighbour; a star, however sharp, lights one along each axis.
    // Lit means clear of the sky's noise: an undersampled star's neighbours may hold a few percent
    // of its peak, far below the detection level that its peak passed.
    const int64_t lit = std::min<int64_t>(low, sky + int64_t{kLitNeighbourNoises} * noise);
    if (At(c - 1, r) < lit && At(c + 1, r) < lit) return false;
    if (At(c, r - 1) < lit && At(c, r + 1) < lit) return false;
    int64_t sum = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += At(c + dc, r + dr);
    flux = sum - 9 * int64_t{sky};
    return flux > 0;
}

void TStarCell::ErasePeak(int c, int r, int64_t level, int64_t low, int32_t noise) {
    const int64_t peak = At(c, r);
    const int64_t tolerance = std::max((peak - level) / 16, 3 * int64_t{noise});
    const int64_t middle = level + (peak - level) / 2;
    // How far the star reaches from the peak in one direction: down its slope, through a rise no
    // larger than the tolerance, and anyway through the first 3 pixels; the first pixel below low
    // still belongs to it.
    auto reach = [&](int dc, int dr) {
        int64_t previous = 1999999999;
        int extent = 0;
        for (int d = 0;; ++d) {
            const int cc = c + d * dc;
            const int rr = r + d * dr;
            if (cc < 0 || cc >= kSize || rr < 0 || rr >= kSize) break;
            const int64_t v = At(cc, rr);
            if (v < low) {
                extent = d;
                break;
            }
            if (v - previous > tolerance && previous < middle && d > 3) break;
            extent = d;
            previous = v;
        }
        return extent;
    };
    const int right = c + reach(1, 0);
    const int left = c - reach(-1, 0);
    const int top = r + reach(0, 1);
    const int bottom = r - reach(0, -1);
    const int32_t erased = static_cast<int32_t>(low - 1);
    for (int rr = bottom; rr <= top; ++rr) {
        int32_t* first = &At(left, rr);
        int32_t* last = &At(right, rr) + 1;
        // A row whose maximum lies outside the erased span keeps it unless the erase value is larger.
        const bool keeps = std::find(first, last, rowMax_[rr]) == last;
        std::fill(first, last, erased);
        rowMax_[rr] = keeps ? std::max(rowMax_[rr], erased) : RowMaximum(&values_[rr * kSize]);
    }
}

void TStarCell::FindPeaks(int k, int perCell, std::vector<TStarPeak>& peaks) {
    int32_t sky = 0, noise = 0;
    Background(sky, noise);
    const int64_t level = int64_t{k} * noise + sky;
    const int64_t low = level - noise;
    int found = 0;
    for (int pass = 0; pass < 101; ++pass) {
        // The cell's first pixel is tested like any other: taking it for the end of the cell lost
        // every star left in the cell whenever that corner was the brightest pixel left.
        const int index = FindMaximum(level);
        if (index < 0) break;
        const int c = index % kSize;
        const int r = index / kSize;
        int64_t flux = 0;
        if (TestPeak(c, r, low, sky, noise, flux)) {
            const int32_t stored = static_cast<int32_t>(std::min<int64_t>(flux, std::numeric_limits<int32_t>::max()));
            peaks.push_back({stored, x0_ + c, y0_ + r, noise});
            if (++found == perCell) break;
        }
        ErasePeak(c, r, level, low, noise);
    }
}

TStarFinder::TStarFinder() : peaks_(AllocPlaneArray<TStarPeak>(kMaxPeaks)) {}

void TStarFinder::GetCellCount(const TQImage& image, int& across, int& down) {
    auto cells = [](int size) { return size / kCellStep + (size % kCellStep > 12 ? 1 : 0); };
    across = cells(image.GetWidth());
    down = cells(image.GetHeight());
}

void TStarFinder::Detect(const TQImage& image, int n, int k) {
    count_ = 0;
    if (!peaks_) return;
    int across = 0, down = 0;
    GetCellCount(image, across, down);
    const int cells = across * down;
    if (cells <= 0 || image.GetWidth() < kCellSize || image.GetHeight() < kCellSize) return;
    const int perCell = IntClamp(RoundIndex(5.0 * n / cells), 2, 100);
    // Each cell row is scanned apart, with its own cell; joined in row order the peaks are those
    // of one scan from the bottom, cut at the same bound.
    std::vector<std::vector<TStarPeak>> rows(static_cast<std::size_t>(down));
    ParallelFor(down, [&](int row) {
        auto cell = std::make_unique<TStarCell>();
        std::vector<TStarPeak>& found = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < across; ++column) {
            cell->Load(image, column, row);
            cell->FindPeaks(k, perCell, found);
        }
    });
    for (const std::vector<TStarPeak>& found : rows) {
        const int take = std::min(static_cast<int>(found.size()), kMaxPeaks - count_);
        std::copy_n(found.begin(), take, peaks_.get() + count_);
        count_ += take;
    }
    MergeClosePeaks();
}

void TStarFinder::MergeClosePeaks() {
    if (count_ <= 1) return;
    TStarPeak* first = peaks_.get();
    TStarPeak* end = first + count_;
    std::stable_sort(first, end, [](const TStarPeak& a, const TStarPeak& b) { return a.X < b.X; });
    for (int i = 0; i < count_; ++i) {
        TStarPeak& p = first[i];
        for (int j = i + 1; j <= i + 10 && j < count_; ++j) {
            TStarPeak& q = first[j];
            if (std::abs(p.X - q.X) < 4 && std::abs(p.Y - q.Y) < 4) {
                if (q.Flux < p.Flux) q.Flux = 0;
                else p.Flux = 0;
            }
        }
    }
    std::stable_sort(first, end, [](const TStarPeak& a, const TStarPeak& b) { return a.Flux > b.Flux; });
    int kept = 0;
    while (kept < count_ && first[kept].Flux != 0) ++kept;
    count_ = kept;
}
