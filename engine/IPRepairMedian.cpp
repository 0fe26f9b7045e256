// Square and circular medians. The 3 x 3 window runs through a min/max network; larger windows
// slide over a band whose values are replaced by their ranks (ties broken by position), so that the
// window is a set of distinct small integers: a bit set with counts per bin gives its median exactly.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibPlaneAlloc.h"
#include "engine/IPRepairFrame.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

// The width of the tiles a band is cut into: small tiles keep the ranks in the cache and the window
// dense among them, while their margins (the window's half width on each side) stay a small part.
int TileWidth(int size) {
    return std::max(256, 5 * size);
}

// Per-worker state of the sliding median over tiles of a band.
class TRankMedian {
public:
    TRankMedian(const TBWImage& source, int size, bool circular)
        : source_(source), half_(size / 2),
          capacity_(static_cast<int64_t>(TileWidth(size) + 2 * half_) * (kBandRows + 2 * half_)) {
        for (int dy = -half_; dy <= half_; ++dy) {
            halfWidths_.push_back(circular ? DiscHalfWidth(half_, dy) : half_);
            count_ += 2 * halfWidths_.back() + 1;
        }
        sorted_ = AllocPlaneArray<uint64_t>(capacity_);
        scratch_ = AllocPlaneArray<uint64_t>(capacity_);
        ranks_ = AllocPlaneArray<uint32_t>(capacity_);
        words_.resize(capacity_ / 64 + 1);
        wordCounts_.resize(words_.size());
    }
    bool Ready() const { return sorted_ && scratch_ && ranks_; }

    // Rows first..last, columns left..right (at most a tile wide) of the target.
    void Tile(TBWImage& target, int first, int last, int left, int right) {
        left_ = left;
        right_ = right;
        stride_ = right - left + 1 + 2 * half_;
        const int rows = last - first + 1 + 2 * half_;
        LoadRanks(first, rows);
        const int64_t m = static_cast<int64_t>(rows) * stride_;
        bins_.assign((m >> kBinShift) + 1, 0);
        for (int y = first; y <= last; ++y)
            MedianRow(target.PixelAddr(0, y), y - first + half_);
    }

private:
    void LoadRanks(int first, int rows) {
        std::vector<float> row(stride_);
        uint64_t* packed = sorted_.get();
        for (int r = 0; r < rows; ++r) {
            ReadRowMirrored(source_, left_ - half_, first - half_ + r, row.data(), stride_);
            const uint64_t base = static_cast<uint64_t>(r) * stride_;
            for (int i = 0; i < stride_; ++i)
                packed[base + i] = (static_cast<uint64_t>(OrderKey(row[i])) << 32) | (base + i);
        }
        const int64_t m = static_cast<int64_t>(rows) * stride_;
        SortByKey(m);
        for (int64_t r = 0; r < m; ++r)
            ranks_[static_cast<uint32_t>(sorted_[r])] = static_cast<uint32_t>(r);
    }

    // Stable radix sort on the key half; items start in position order, so ties stay in it.
    void SortByKey(int64_t m) {
        uint32_t(&counts)[4][256] = counts_;
        std::memset(counts, 0, sizeof counts);
        uint64_t* from = sorted_.get();
        uint64_t* to = scratch_.get();
        for (int64_t i = 0; i < m; ++i)
            for (int b = 0; b < 4; ++b)
                ++counts[b][(from[i] >> (32 + 8 * b)) & 255];
        for (int b = 0; b < 4; ++b) {
            const int shift = 32 + 8 * b;
            if (counts[b][(from[0] >> shift) & 255] == m) continue; // one value of this byte throughout
            uint32_t offsets[256];
            for (uint32_t sum = 0, v = 0; v < 256; ++v) {
                offsets[v] = sum;
                sum += counts[b][v];
            }
            for (int64_t i = 0; i < m; ++i)
                to[offsets[(from[i] >> shift) & 255]++] = from[i];
            std::swap(from, to);
        }
        if (from != sorted_.get())
            std::memcpy(sorted_.get(), from, static_cast<std::size_t>(m) * sizeof(uint64_t));
    }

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
            const uint32_t* r = ranks_.get() + static_cast<int64_t>(centreRow + dy) * stride_ + half_;
            for (int c = -l; c <= l; ++c)
                Add(r[c]);
        }
        for (int x = left_;; ++x) {
            out[x] = KeyValue(static_cast<uint32_t>(sorted_[MedianRank()] >> 32));
            const int c = x - left_ + half_;
            if (x == right_) {
                for (int dy = -half_; dy <= half_; ++dy) {
                    const int l = halfWidths_[dy + half_];
                    const uint32_t* r = ranks_.get() + static_cast<int64_t>(centreRow + dy) * stride_ + c;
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
    std::vector<int> halfWidths_;
    int count_ = 0;
    TPlaneArray<uint64_t> sorted_, scratch_;
    TPlaneArray<uint32_t> ranks_;
    uint32_t counts_[4][256];
    // The window's ranks as bits, their counts per 64-bit word and per bin of 1024 ranks.
    std::vector<uint64_t> words_;
    std::vector<uint8_t> wordCounts_;
    std::vector<int> bins_;
    uint32_t bin_ = 0;
    int below_ = 0;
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

bool SlidingMedian(TBWImage& target, const TBWImage& source, int size, bool circular, bool showProgress) {
    return RunRegion(target, source, showProgress, kBandRows, [&](TRegionBands& bands, auto& next) {
        TRankMedian median(source, size, circular);
        const int tile = TileWidth(size);
        for (int first, last; next(first, last);) {
            if (median.Ready()) {
                for (int left = bands.Left(); left <= bands.Right() && !bands.Stopped(); left += tile)
                    median.Tile(target, first, last, left, std::min(left + tile - 1, bands.Right()));
                for (int y = first; y <= last; ++y)
                    if (!bands.RowDone(y)) return;
                continue;
            }
            // Without memory for the ranks, pixel by pixel.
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
    return SlidingMedian(target, source, s, circular, showProgress);
}

bool MedianFilter(TQImage& target, const TQImage& source, int size, bool circular, bool showProgress) {
    return ForImagePlanes(target, source, [&](TBWImage& t, const TBWImage& f) {
        return MedianFilterBW(t, f, size, circular, showProgress);
    });
}
