// Square and circular medians. The 3 x 3 window runs through a min/max network; larger windows
// slide over tiles whose values are replaced by their ranks (ties broken by position), so that the
// window is a set of distinct small integers whose median maps back to the exact value: square
// windows through histograms of rank bins per column, discs through a bit set with counts per bin.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibPlaneAlloc.h"
#include "engine/IPRepairFrame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>

namespace {

// Rows of a band of the sliding median; the band is loaded with its window margins.
constexpr int kBandRows = 64;
constexpr int kBinShift = 10;

// Unsigned keys that sort as the floats do.
inline uint32_t OrderKey(float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return b ^ (static_cast<uint32_t>(static_cast<int32_t>(b) >> 31) | 0x80000000u);
}
inline float KeyValue(uint32_t k) {
    return std::bit_cast<float>(k & 0x80000000u ? k ^ 0x80000000u : ~k);
}

// The values of a tile (with its window margins, mirrored at the plane's edges) replaced by their
// ranks, ties broken by position, so that any window of the tile is a set of distinct small integers.
class TRankTile {
public:
    explicit TRankTile(int64_t capacity)
        : sorted_(AllocPlaneArray<uint64_t>(capacity)), scratch_(AllocPlaneArray<uint64_t>(capacity)),
          ranks_(AllocPlaneArray<uint32_t>(capacity)) {}
    bool Ready() const { return sorted_ && scratch_ && ranks_; }

    // rows x stride values from column left and row bottom of the source on.
    void Load(const TBWImage& source, int left, int bottom, int rows, int stride) {
        row_.resize(stride);
        std::memset(counts_, 0, sizeof counts_);
        uint64_t* packed = sorted_.get();
        for (int r = 0; r < rows; ++r) {
            ReadRowMirrored(source, left, bottom + r, row_.data(), stride);
            uint64_t* line = packed + static_cast<int64_t>(r) * stride;
            for (int i = 0; i < stride; ++i) {
                const uint32_t key = OrderKey(row_[i]);
                line[i] = (static_cast<uint64_t>(key) << 32) | (static_cast<uint32_t>(r) << 16) | i;
                ++counts_[0][key & kDigitMask];
                ++counts_[1][(key >> kDigitBits) & kDigitMask];
                ++counts_[2][key >> (2 * kDigitBits)];
            }
        }
        const int64_t m = static_cast<int64_t>(rows) * stride;
        SortByKey(m);
        for (int64_t r = 0; r < m; ++r)
            ranks_[static_cast<int64_t>(Row(r)) * stride + Column(r)] = static_cast<uint32_t>(r);
    }

    // The rank of the value at index i (row * stride + column) of the tile.
    const uint32_t* Ranks() const { return ranks_.get(); }
    float Value(uint32_t rank) const { return KeyValue(static_cast<uint32_t>(sorted_[rank] >> 32)); }
    // Where the value of a rank lies in the tile.
    int Row(int64_t rank) const { return static_cast<int>((sorted_[rank] >> 16) & 0xFFFF); }
    int Column(int64_t rank) const { return static_cast<int>(sorted_[rank] & 0xFFFF); }

private:
    // Keys sort in three digits of 11, 11 and 10 bits.
    static constexpr int kDigitBits = 11, kDigits = 3;
    static constexpr uint32_t kDigitMask = (1u << kDigitBits) - 1;

    // Stable radix sort on the key half, from the digit counts; items start in position order, so
    // ties stay in it. The sorted items end in sorted_.
    void SortByKey(int64_t m) {
        for (int d = 0; d < kDigits; ++d) {
            const int shift = 32 + kDigitBits * d;
            if (counts_[d][(sorted_[0] >> shift) & kDigitMask] == m) continue; // one value of this digit throughout
            uint32_t* offsets = counts_[d];
            for (uint32_t sum = 0, v = 0; v <= kDigitMask; ++v) {
                const uint32_t n = offsets[v];
                offsets[v] = sum;
                sum += n;
            }
            const uint64_t* from = sorted_.get();
            uint64_t* to = scratch_.get();
            for (int64_t i = 0; i < m; ++i)
                to[offsets[(from[i] >> shift) & kDigitMask]++] = from[i];
            std::swap(sorted_, scratch_);
        }
    }

    TPlaneArray<uint64_t> sorted_, scratch_;
    TPlaneArray<uint32_t> ranks_;
    uint32_t counts_[kDigits][1 << kDigitBits];
    std::vector<float> row_;
};

// The width of the tiles a band is cut into: small tiles keep the ranks in the cache and the window
// dense among them, while their margins (the window's half width on each side) stay a small part.
int TileWidth(int size) {
    return std::max(256, 5 * size);
}

// Per-worker state of the sliding disc median over tiles of a band.
class TRankMedian {
public:
    TRankMedian(const TBWImage& source, int size)
        : source_(source), half_(size / 2),
          capacity_(static_cast<int64_t>(TileWidth(size) + 2 * half_) * (kBandRows + 2 * half_)), tile_(capacity_) {
        for (int dy = -half_; dy <= half_; ++dy) {
            halfWidths_.push_back(DiscHalfWidth(half_, dy));
            count_ += 2 * halfWidths_.back() + 1;
        }
        words_.resize(capacity_ / 64 + 1);
        wordCounts_.resize(words_.size());
    }
    bool Ready() const { return tile_.Ready(); }

    // Rows first..last, columns left..right (at most a tile wide) of the target.
    void Tile(TBWImage& target, int first, int last, int left, int right) {
        left_ = left;
        right_ = right;
        stride_ = right - left + 1 + 2 * half_;
        const int rows = last - first + 1 + 2 * half_;
        tile_.Load(source_, left - half_, first - half_, rows, stride_);
        ranks_ = tile_.Ranks();
        const int64_t m = static_cast<int64_t>(rows) * stride_;
        bins_.assign((m >> kBinShift) + 1, 0);
        for (int y = first; y <= last; ++y)
            MedianRow(target.PixelAddr(0, y), y - first + half_);
    }

private:
    void Add(uint32_t r) {
        words_[r >> 6] |= uint64_t{1} << (r & 63);
        ++wordCounts_[r >> 6];
        const uint32_t bin = r >> kBinShift;
        ++bins_[bin];
        below_ += bin < bin_;
    }
    void Remove(uint32_t r) {
        words_[r >> 6] &= ~(uint64_t{1} << (r & 63));
        --wordCounts_[r >> 6];
        const uint32_t bin = r >> kBinShift;
        --bins_[bin];
        below_ -= bin < bin_;
    }

    // The rank at position count div 2 of the window.
    uint32_t MedianRank() {
        const int k = count_ / 2;
        while (below_ + bins_[bin_] <= k)
            below_ += bins_[bin_++];
        while (below_ > k)
            below_ -= bins_[--bin_];
        int t = k - below_;
        uint32_t w = bin_ << (kBinShift - 6);
        for (; t >= wordCounts_[w]; ++w)
            t -= wordCounts_[w];
        uint64_t bits = words_[w];
        for (; t > 0; --t)
            bits &= bits - 1;
        return (w << 6) | static_cast<uint32_t>(std::countr_zero(bits));
    }

    template <class Op> void ForWindowColumn(int centreRow, int column, int side, const Op& op) {
        for (int dy = -half_; dy <= half_; ++dy) {
            const int l = halfWidths_[dy + half_];
            op(ranks_[static_cast<int64_t>(centreRow + dy) * stride_ + column + side * l]);
        }
    }

    void MedianRow(float* out, int centreRow) {
        bin_ = 0;
        below_ = 0;
        for (int dy = -half_; dy <= half_; ++dy) {
            const int l = halfWidths_[dy + half_];
            const uint32_t* r = ranks_ + static_cast<int64_t>(centreRow + dy) * stride_ + half_;
            for (int c = -l; c <= l; ++c)
                Add(r[c]);
        }
        for (int x = left_;; ++x) {
            out[x] = tile_.Value(MedianRank());
            const int c = x - left_ + half_;
            if (x == right_) {
                for (int dy = -half_; dy <= half_; ++dy) {
                    const int l = halfWidths_[dy + half_];
                    const uint32_t* r = ranks_ + static_cast<int64_t>(centreRow + dy) * stride_ + c;
                    for (int i = -l; i <= l; ++i)
                        Remove(r[i]);
                }
                return;
            }
            ForWindowColumn(centreRow, c, -1, [&](uint32_t r) { Remove(r); });
            ForWindowColumn(centreRow, c + 1, 1, [&](uint32_t r) { Add(r); });
        }
    }

    const TBWImage& source_;
    int half_, left_ = 0, right_ = 0, stride_ = 0;
    int64_t capacity_;
    TRankTile tile_;
    const uint32_t* ranks_ = nullptr;
    std::vector<int> halfWidths_;
    int count_ = 0;
    // The window's ranks as bits, their counts per 64-bit word and per bin of 1024 ranks.
    std::vector<uint64_t> words_;
    std::vector<uint8_t> wordCounts_;
    std::vector<int> bins_;
    uint32_t bin_ = 0;
    int below_ = 0;
};

// The side of the square tiles (window margins included) of the square median: at most 256, so
// that their ranks fall into at most 512 bins of 128 and a row and a column fit a byte each, and
// wide enough that the margins (whose values are ranked too) stay a small part.
int SquareTileSide(int size) {
    return std::clamp(8 * size, 128, 256);
}
constexpr int kFineShift = 7;
constexpr int kMaxBins = 65536 >> kFineShift;

// Set bits of a byte (the base instruction set has no population count).
constexpr auto kBitCounts = [] {
    std::array<uint8_t, 256> counts{};
    for (int i = 1; i < 256; ++i)
        counts[i] = static_cast<uint8_t>((i & 1) + counts[i / 2]);
    return counts;
}();

// Per-worker state of the square median over tiles. Each tile column keeps, over the window's
// rows, the counts of its ranks per bin of 128 and per group of 16 bins; these move down the tile a
// row at a time. The window's group counts are the sum of its columns' and move along the row by
// one column in and one out; its bin counts are brought up to date only for the group that holds
// the median, which seldom changes from pixel to pixel. The median is then found among the bin's
// ranks by their positions.
class TSquareMedian {
public:
    TSquareMedian(const TBWImage& source, int size)
        : source_(source), half_(size / 2), side_(SquareTileSide(size)),
          tile_(static_cast<int64_t>(side_) * side_),
          placeOf_(AllocPlaneArray<uint16_t>(static_cast<std::size_t>(kMaxBins) << kFineShift)),
          bins_(AllocPlaneArray<uint8_t>(static_cast<std::size_t>(side_) * kMaxBins)),
          groups_(AllocPlaneArray<uint16_t>(static_cast<std::size_t>(side_) * kMaxGroups)), median_(size * size / 2) {}
    bool Ready() const { return tile_.Ready() && placeOf_ && bins_ && groups_; }
    // Output rows and columns of a tile.
    int OutputSide() const { return side_ - 2 * half_; }

    // Rows first..last, columns left..right (at most OutputSide() each) of the target.
    void Tile(TBWImage& target, int first, int last, int left, int right) {
        const int stride = right - left + 1 + 2 * half_;
        const int rows = last - first + 1 + 2 * half_;
        tile_.Load(source_, left - half_, first - half_, rows, stride);
        const int m = rows * stride;
        // Groups of the tile, rounded up to whole vectors of group counts.
        groupCount_ = ((((m + (1 << kFineShift) - 1) >> kFineShift) + 15) / 16 + 7) / 8 * 8;
        binCount_ = 16 * groupCount_;
        for (int r = 0; r < m; ++r)
            placeOf_[r] = static_cast<uint16_t>(tile_.Row(r) << 8 | tile_.Column(r));
        // Ranks past the last are never inside a window.
        std::fill(placeOf_.get() + m, placeOf_.get() + (static_cast<int64_t>(binCount_) << kFineShift), uint16_t{0xFFFF});
        const uint32_t* ranks = tile_.Ranks();
        std::memset(bins_.get(), 0, static_cast<std::size_t>(stride) * binCount_);
        std::memset(groups_.get(), 0, static_cast<std::size_t>(stride) * groupCount_ * sizeof(uint16_t));
        for (int r = 0; r < 2 * half_; ++r)
            for (int c = 0; c < stride; ++c)
                Count(c, ranks[r * stride + c], 1);
        for (int j = 0; j + 2 * half_ < rows; ++j) {
            // The columns take row j + 2 half in and, past the first row, give row j - 1 up.
            for (int c = 0; c < stride; ++c) {
                Count(c, ranks[(j + 2 * half_) * stride + c], 1);
                if (j > 0) Count(c, ranks[(j - 1) * stride + c], -1);
            }
            SumGroups();
            float* out = target.PixelAddr(left, first + j);
            for (int x = 0;; ++x) {
                out[x] = tile_.Value(MedianRank(j, x));
                if (x + 2 * half_ + 1 == stride) break;
                MoveGroups(x + 2 * half_ + 1, x);
            }
        }
    }

private:
    static constexpr int kMaxGroups = kMaxBins / 16;

    void Count(int column, uint32_t rank, int change) {
        bins_[column * binCount_ + (rank >> kFineShift)] += static_cast<uint8_t>(change);
        groups_[column * groupCount_ + (rank >> (kFineShift + 4))] += static_cast<uint16_t>(change);
    }
    const __m128i* GroupsOf(int column) const {
        return reinterpret_cast<const __m128i*>(groups_.get() + column * groupCount_);
    }
    __m128i* WindowGroups() { return reinterpret_cast<__m128i*>(windowGroups_); }
    const __m128i* BinsOf(int column, int group) const {
        return reinterpret_cast<const __m128i*>(bins_.get() + column * binCount_) + group;
    }

    // The window's group counts over columns 0 .. 2 half; no group's bin counts are current.
    void SumGroups() {
        for (int v = 0; v < groupCount_ / 8; ++v) {
            __m128i sum = _mm_setzero_si128();
            for (int c = 0; c <= 2 * half_; ++c)
                sum = _mm_add_epi16(sum, _mm_load_si128(GroupsOf(c) + v));
            _mm_store_si128(WindowGroups() + v, sum);
        }
        std::fill(std::begin(binsAt_), std::end(binsAt_), kStale);
    }
    void MoveGroups(int in, int out) {
        for (int v = 0; v < groupCount_ / 8; ++v) {
            const __m128i sum = _mm_add_epi16(_mm_load_si128(WindowGroups() + v), _mm_load_si128(GroupsOf(in) + v));
            _mm_store_si128(WindowGroups() + v, _mm_sub_epi16(sum, _mm_load_si128(GroupsOf(out) + v)));
        }
    }
    // The window's bin counts of a group for the window whose left column is x.
    void BringBins(int group, int x) {
        __m128i bins = _mm_load_si128(reinterpret_cast<const __m128i*>(windowBins_) + group);
        if (x - binsAt_[group] > 2 * half_ + 1) {
            bins = _mm_setzero_si128();
            for (int c = x; c <= x + 2 * half_; ++c)
                bins = _mm_add_epi8(bins, _mm_load_si128(BinsOf(c, group)));
        } else {
            for (int c = binsAt_[group]; c < x; ++c)
                bins = _mm_sub_epi8(_mm_add_epi8(bins, _mm_load_si128(BinsOf(c + 2 * half_ + 1, group))),
                                    _mm_load_si128(BinsOf(c, group)));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(windowBins_) + group, bins);
        binsAt_[group] = x;
    }

    // The rank at position median_ of the window whose lowest tile row is j and left column x.
    uint32_t MedianRank(int j, int x) {
        int below = 0, group = 0;
        for (; below + windowGroups_[group] <= median_; ++group)
            below += windowGroups_[group];
        BringBins(group, x);
        int bin = 16 * group;
        for (; below + windowBins_[bin] <= median_; ++bin)
            below += windowBins_[bin];
        // Inside the window: row - j and column - x at most 2 half, as unsigned bytes (the tile's
        // rows and columns below j and x wrap to more than 2 half).
        const __m128i zero = _mm_setzero_si128();
        const __m128i base = _mm_set1_epi16(static_cast<int16_t>(j << 8 | x));
        const __m128i span = _mm_set1_epi8(static_cast<char>(2 * half_));
        const auto inside = [&](uint32_t r) {
            const __m128i place = _mm_load_si128(reinterpret_cast<const __m128i*>(placeOf_.get() + r));
            return _mm_cmpeq_epi16(_mm_subs_epu8(_mm_sub_epi8(place, base), span), zero);
        };
        int t = median_ - below;
        for (uint32_t r = static_cast<uint32_t>(bin) << kFineShift;; r += 16) {
            uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(inside(r), inside(r + 8))));
            const int n = kBitCounts[bits & 255] + kBitCounts[bits >> 8];
            if (t < n) {
                for (; t > 0; --t)
                    bits &= bits - 1;
                return r + static_cast<uint32_t>(std::countr_zero(bits));
            }
            t -= n;
        }
    }

    static constexpr int kStale = -(1 << 20);
    const TBWImage& source_;
    int half_, side_;
    TRankTile tile_;
    // Tile row (high byte) and column (low byte) of each rank.
    TPlaneArray<uint16_t> placeOf_;
    // Per tile column, the counts of its window rows' ranks per bin and per group.
    TPlaneArray<uint8_t> bins_;
    TPlaneArray<uint16_t> groups_;
    int binCount_ = 0, groupCount_ = 0;
    // The window's counts per group, and per bin for the groups brought up to binsAt_.
    alignas(16) uint16_t windowGroups_[kMaxGroups];
    alignas(16) uint8_t windowBins_[kMaxBins];
    int binsAt_[kMaxGroups];
    int median_;
};

template <class T> inline T Median3(T a, T b, T c) {
    return Larger(Smaller(a, b), Smaller(Larger(a, b), c));
}

// The median of nine is the median of the highest low, the middle middle and the lowest high of
// the three sorted columns; each column is sorted once for the three windows that share it.
bool Median3x3(TBWImage& target, const TBWImage& source, bool showProgress) {
    const bool fast = UseSSE();
    return RunRegion(target, source, showProgress, 0, [&](TRegionBands& bands, auto& next) {
        const int n = bands.Right() - bands.Left() + 1;
        TPaddedRows rows(1, 1, bands.Left(), bands.Right());
        // Sorted columns from column -1 on.
        std::vector<float> low(n + 2), middle(n + 2), high(n + 2);
        for (int first, last; next(first, last);)
            for (int y = first; y <= last; ++y) {
                rows.Load(source, y);
                ForColumns(n + 2, fast, [&](auto lane, int j) {
                    using T = decltype(lane);
                    T a = Load<T>(rows.Row(-1) + j - 1), b = Load<T>(rows.Row(0) + j - 1),
                      c = Load<T>(rows.Row(1) + j - 1);
                    Exchange(a, b);
                    Exchange(b, c);
                    Exchange(a, b);
                    Store(low.data() + j, a);
                    Store(middle.data() + j, b);
                    Store(high.data() + j, c);
                });
                float* out = target.PixelAddr(bands.Left(), y);
                ForColumns(n, fast, [&](auto lane, int i) {
                    using T = decltype(lane);
                    const auto at = [i](const std::vector<float>& v, int d) {
                        return Load<T>(v.data() + i + d);
                    };
                    const T lows = Larger(Larger(at(low, 0), at(low, 1)), at(low, 2));
                    const T highs = Smaller(Smaller(at(high, 0), at(high, 1)), at(high, 2));
                    const T middles = Median3(at(middle, 0), at(middle, 1), at(middle, 2));
                    Store(out + i, Median3(lows, middles, highs));
                });
                if (!bands.RowDone(y)) return;
            }
    });
}

// Tiles of a band, each by a sliding median; pixel by pixel when the median has no memory.
template <class TMedian>
bool SlidingMedian(TBWImage& target, const TBWImage& source, int size, bool circular, bool showProgress,
                   int bandRows, int tile) {
    return RunRegion(target, source, showProgress, bandRows, [&](TRegionBands& bands, auto& next) {
        TMedian median(source, size);
        for (int first, last; next(first, last);) {
            if (median.Ready()) {
                for (int left = bands.Left(); left <= bands.Right() && !bands.Stopped(); left += tile)
                    median.Tile(target, first, last, left, std::min(left + tile - 1, bands.Right()));
                for (int y = first; y <= last; ++y)
                    if (!bands.RowDone(y)) return;
                continue;
            }
            for (int y = first; y <= last; ++y) {
                for (int x = bands.Left(); x <= bands.Right(); ++x)
                    *target.PixelAddr(x, y) =
                        circular ? DiscMedianAt(source, x, y, size) : SquareMedianAt(source, x, y, size);
                if (!bands.RowDone(y)) return;
            }
        }
    });
}

} // namespace

bool MedianFilterBW(TBWImage& target, const TBWImage& source, int size, bool circular, bool showProgress) {
    if (!PlanesFit(target, source)) return false;
    const int s = OddWindowSize(size);
    if (s == 1)
        return RunRegionRows(target, source, showProgress, [&](int y, int left, int right) {
            std::copy(source.PixelAddr(left, y), source.PixelAddr(right + 1, y), target.PixelAddr(left, y));
        });
    // The disc of size 3 is the full square.
    if (s == 3) return Median3x3(target, source, showProgress);
    if (circular) return SlidingMedian<TRankMedian>(target, source, s, true, showProgress, kBandRows, TileWidth(s));
    const int side = SquareTileSide(s) - 2 * (s / 2);
    return SlidingMedian<TSquareMedian>(target, source, s, false, showProgress, side, side);
}

bool MedianFilter(TQImage& target, const TQImage& source, int size, bool circular, bool showProgress) {
    return ForImagePlanes(target, source, [&](TBWImage& t, const TBWImage& f) {
        return MedianFilterBW(t, f, size, circular, showProgress);
    });
}
