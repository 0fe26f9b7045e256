#pragma once
// The grid detector: the image is scanned in overlapping cells of 72 x 72 pixels (step 60) on
// rounded integer values; in each cell the brightest values above the cell's level are tested as
// peaks and erased, and the peaks of all cells are merged, brightest first.
#include "core/LibPlaneAlloc.h"

#include <cstdint>

class TQImage;

struct TStarPeak {
    int32_t Flux; // sum of the 3 x 3 block minus 9 times the cell's sky
    int32_t X;
    int32_t Y;
};

class TStarFinder {
public:
    static constexpr int kCellSize = 72;
    static constexpr int kCellStep = 60;
    static constexpr int kMaxPeaks = 150000;

    // The peak array comes from the plane allocator; without memory Detect finds nothing.
    TStarFinder();
    TStarFinder(const TStarFinder&) = delete;
    TStarFinder& operator=(const TStarFinder&) = delete;

    // Cells across: width div 60, plus one when width mod 60 > 12; cells down likewise.
    static void GetCellCount(const TQImage& image, int& across, int& down);
    // False, loading nothing, when the image is narrower or lower than one cell. Cells that
    // would reach past the right or top edge are moved back inside and marked clipped.
    bool LoadCell(const TQImage& image, int column, int row);
    void CellBackground(int32_t& sky, int32_t& noise) const;
    int CellX0() const { return x0_; }
    int CellY0() const { return y0_; }
    bool CellClipped() const { return clipped_; }

    // At most about 5 n / cells peaks per cell (2 to 100) above k * noise + sky; peaks closer
    // than 4 pixels in both axes keep the brighter.
    void Detect(const TQImage& image, int n, int k);
    int Count() const { return count_; }
    const TStarPeak& Peak(int i) const { return peaks_[static_cast<std::size_t>(i)]; }

private:
    int32_t& Cell(int c, int r) { return cell_[r * kCellSize + c]; }
    int32_t Cell(int c, int r) const { return cell_[r * kCellSize + c]; }
    // The first largest value strictly above level in row-major order, as a buffer index; -1
    // for none. Kept row maxima spare a scan of the whole cell on every pass.
    int FindCellMaximum(int64_t level) const;
    void UpdateRowMaxima(int first, int last);
    bool TestPeak(int c, int r, int64_t low, int32_t sky, int64_t& flux) const;
    void ErasePeak(int c, int r, int64_t level, int64_t low, int32_t noise);
    void MergeClosePeaks();

    TPlaneArray<TStarPeak> peaks_;
    int count_ = 0;
    int32_t cell_[kCellSize * kCellSize] = {};
    int32_t rowMax_[kCellSize] = {};
    int x0_ = 0;
    int y0_ = 0;
    bool clipped_ = false;
};
