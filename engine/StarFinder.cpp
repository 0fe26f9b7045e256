#include "engine/StarFinder.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
// Cell values stay far inside int32, so levels and sums computed in int64 never overflow and
// the erase value (level - noise - 1) still fits a cell.
constexpr double kCellValueLimit = 1e9;

int32_t CellValue(float v) {
    if (std::isnan(v)) return static_cast<int32_t>(-kCellValueLimit);
    return static_cast<int32_t>(RoundHalfEven(DoubleClamp(v, -kCellValueLimit, kCellValueLimit)));
}

int RoundIndex(double x) { return static_cast<int>(RoundHalfEven(x)); }
} // namespace

TStarFinder::TStarFinder() : peaks_(AllocPlaneArray<TStarPeak>(kMaxPeaks)) {}

void TStarFinder::GetCellCount(const TQImage& image, int& across, int& down) {
    auto cells = [](int size) { return size / kCellStep + (size % kCellStep > 12 ? 1 : 0); };
    across = cells(image.GetWidth());
    down = cells(image.GetHeight());
}

bool TStarFinder::LoadCell(const TQImage& image, int column, int row) {
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (width < kCellSize || height < kCellSize) return false;
    x0_ = column * kCellStep;
    y0_ = row * kCellStep;
    clipped_ = false;
    if (x0_ + kCellSize - 1 >= width) {
        x0_ = width - kCellSize;
        clipped_ = true;
    }
    if (y0_ + kCellSize - 1 >= height) {
        y0_ = height - kCellSize;
        clipped_ = true;
    }
    const bool colour = image.IsColor();
    for (int r = 0; r < kCellSize; ++r) {
        const float* pixels = colour ? nullptr : image.Plane1().PixelAddr(x0_, y0_ + r);
        for (int c = 0; c < kCellSize; ++c)
            Cell(c, r) = CellValue(colour ? image.GetLuminance(x0_ + c, y0_ + r) : pixels[c]);
    }
    UpdateRowMaxima(0, kCellSize - 1);
    return true;
}

void TStarFinder::CellBackground(int32_t& sky, int32_t& noise) const {
    int32_t samples[500];
    int n = 0;
    for (int i = 0; i < kCellSize * kCellSize && n < 500; i += 31) samples[n++] = cell_[i];
    std::sort(samples, samples + n);
    sky = samples[RoundIndex(0.5 * n)];
    const int64_t spread = int64_t{samples[RoundIndex(0.667 * n)]} - samples[RoundIndex(0.333 * n)];
    noise = static_cast<int32_t>(spread / 2 + 1);
}

void TStarFinder::UpdateRowMaxima(int first, int last) {
    for (int r = first; r <= last; ++r) {
        const int32_t* row = &cell_[r * kCellSize];
        rowMax_[r] = *std::max_element(row, row + kCellSize);
    }
}

int TStarFinder::FindCellMaximum(int64_t level) const {
    int bestRow = -1;
    int64_t bestValue = level;
    for (int r = 0; r < kCellSize; ++r) {
        if (rowMax_[r] > bestValue) {
            bestValue = rowMax_[r];
            bestRow = r;
        }
    }
    if (bestRow < 0) return -1;
    const int32_t* row = &cell_[bestRow * kCellSize];
    return bestRow * kCellSize + static_cast<int>(std::find(row, row + kCellSize, bestValue) - row);
}

bool TStarFinder::TestPeak(int c, int r, int64_t low, int32_t sky, int64_t& flux) const {
    const int last = clipped_ ? 69 : 62;
    if (c < 2 || c > last || r < 2 || r > last) return false;
    if (Cell(c - 1, r) < low && Cell(c + 1, r) < low) return false;
    if (Cell(c, r - 1) < low && Cell(c, r + 1) < low) return false;
    int64_t sum = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += Cell(c + dc, r + dr);
    flux = sum - 9 * int64_t{sky};
    return flux > 0;
}

void TStarFinder::ErasePeak(int c, int r, int64_t level, int64_t low, int32_t noise) {
    const int64_t peak = Cell(c, r);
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
            if (cc < 0 || cc >= kCellSize || rr < 0 || rr >= kCellSize) break;
            const int64_t v = Cell(cc, rr);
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
    for (int rr = bottom; rr <= top; ++rr)
        for (int cc = left; cc <= right; ++cc) Cell(cc, rr) = erased;
    UpdateRowMaxima(bottom, top);
}

void TStarFinder::Detect(const TQImage& image, int n, int k) {
    count_ = 0;
    if (!peaks_) return;
    int across = 0, down = 0;
    GetCellCount(image, across, down);
    const int cells = across * down;
    if (cells <= 0) return;
    const int perCell = IntClamp(RoundIndex(5.0 * n / cells), 2, 100);
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            if (!LoadCell(image, column, row)) return;
            int32_t sky = 0, noise = 0;
            CellBackground(sky, noise);
            const int64_t level = int64_t{k} * noise + sky;
            const int64_t low = level - noise;
            int found = 0;
            for (int pass = 0; pass < 101 && count_ < kMaxPeaks; ++pass) {
                const int index = FindCellMaximum(level);
                if (index <= 0) break;
                const int c = index % kCellSize;
                const int r = index / kCellSize;
                int64_t flux = 0;
                if (TestPeak(c, r, low, sky, flux)) {
                    const int32_t stored = static_cast<int32_t>(std::min<int64_t>(flux, std::numeric_limits<int32_t>::max()));
                    peaks_[static_cast<std::size_t>(count_++)] = {stored, x0_ + c, y0_ + r};
                    if (++found == perCell) break;
                }
                ErasePeak(c, r, level, low, noise);
            }
        }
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
