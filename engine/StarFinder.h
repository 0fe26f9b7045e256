#pragma once
// The grid detector: the image is scanned in overlapping cells of 72 x 72 pixels (step 60) on
// rounded integer values; in each cell the brightest values above the cell's level are tested as
// peaks and erased, and the peaks of all cells are merged, brightest first.
#include "core/LibPlaneAlloc.h"

#include <cstdint>
#include <vector>

class TQImage;

struct TStarPeak {
    int32_t Flux; // sum of the 3 x 3 block minus 9 times the cell's sky
    int32_t X;
    int32_t Y;
    int32_t Noise; // the cell's noise: half its 33 % .. 67 % interval plus 1
};

// One loaded cell and its peak search. Every worker of the detector scans with a cell of its own.
class TStarCell {
public:
    static constexpr int kSize = 72;
    static constexpr int kStep = 60;

    // False, loading nothing, when the image is narrower or lower than one cell. Cells that
    // would reach past the right or top edge are moved back inside and marked clipped.
    bool Load(const TQImage& image, int column, int row);
    void Background(int32_t& sky, int32_t& noise) const;
    // Appends at most perCell peaks above k * noise + sky of the loaded cell, in the order found,
    // while the cell lasts (at most 101 passes). The cell's values are consumed by the search.
    void FindPeaks(int k, int perCell, std::vector<TStarPeak>& peaks);

    int X0() const { return x0_; }
    int Y0() const { return y0_; }
    bool Clipped() const { return clipped_; }

private:
    int32_t& At(int c, int r) { return values_[r * kSize + c]; }
    int32_t At(int c, int r) const { return values_[r * kSize + c]; }
    // The first largest value strictly above level in row-major order, as a buffer index; -1
    // for none. Kept row maxima spare a scan of the whole cell on every pass.
    int FindMaximum(int64_t level) const;
    void UpdateRowMaxima(int first, int last);
    bool TestPeak(int c, int r, int64_t low, int32_t sky, int32_t noise, int64_t& flux) const;
    void ErasePeak(int c, int r, int64_t level, int64_t low, int32_t noise);

    alignas(16) int32_t values_[kSize * kSize] = {};
    alignas(16) int32_t rowMax_[kSize] = {};
    int x0_ = 0;
    int y0_ = 0;
    bool clipped_ = false;
};

class TStarFinder {
public:
    static constexpr int kCellSize = TStarCell::kSize;
    static constexpr int kCellStep = TStarCell::kStep;
    static constexpr int kMaxPeaks = 150000;

    // The peak array comes from the plane allocator; without memory Detect finds nothing.
    TStarFinder();
    TStarFinder(const TStarFinder&) = delete;
    TStarFinder& operator=(const TStarFinder&) = delete;

    // Cells across: width div 60, plus one when width mod 60 > 12; cells down likewise.
    static void GetCellCount(const TQImage& image, int& across, int& down);
    bool LoadCell(const TQImage& image, int column, int row) { return cell_.Load(image, column, row); }
    void CellBackground(int32_t& sky, int32_t& noise) const { cell_.Background(sky, noise); }
    int CellX0() const { return cell_.X0(); }
    int CellY0() const { return cell_.Y0(); }
    bool CellClipped() const { return cell_.Clipped(); }

    // At most about 5 n / cells peaks per cell (2 to 100) above k * noise + sky; peaks closer
    // than 4 pixels in both axes keep the brighter. Cell rows are scanned on all threads; the
    // result is the same for every thread count.
    void Detect(const TQImage& image, int n, int k);
    int Count() const { return count_; }
    const TStarPeak& Peak(int i) const { return peaks_[static_cast<std::size_t>(i)]; }

private:
    void MergeClosePeaks();

    TPlaneArray<TStarPeak> peaks_;
    int count_ = 0;
    TStarCell cell_;
};
