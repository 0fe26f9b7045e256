#pragma once
// The frame the repair filters share: the rows of the target's selection bounds handed out in bands
// to ThreadCount() workers, progress per row, and the blend with the source through the selection.
// Also the padded row windows and the min/max networks of the small-window filters.
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "engine/IPCompose.h"
#include "engine/IPLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Plane routines work only on a target and a source of the same size that hold data.
inline bool PlanesFit(const TBWImage& target, const TBWImage& source) {
    return target.IsAllocated() && source.IsAllocated() && target.SameSize(source);
}

// What a worker of a region run sees: the region and the bands still to do.
class TRegionBands {
public:
    TRegionBands(const TBWImage& target, bool progress, int bandRows) : progress_(progress) {
        target.GetMaskBounds(region_);
        target.GetChannelIndex(plane_, planeCount_);
        height_ = target.Height();
        const int rows = region_.Empty() ? 0 : region_.Top - region_.Bottom + 1;
        workers_ = std::max(1, ThreadCount());
        if (bandRows <= 0) bandRows = std::max(1, rows / (4 * workers_));
        bandRows_ = bandRows;
        bands_ = (rows + bandRows - 1) / bandRows;
        workers_ = std::min(workers_, std::max(bands_, 1));
        if (progress_ && !UpdateProgress(height_, 0, plane_, planeCount_)) stopped_ = true;
    }

    int Left() const { return region_.Left; }
    int Right() const { return region_.Right; }
    int Bands() const { return bands_; }
    int Workers() const { return workers_; }
    // Rows of band b.
    void BandRows(int b, int& first, int& last) const {
        first = region_.Bottom + b * bandRows_;
        last = std::min(first + bandRows_ - 1, region_.Top);
    }
    // Reports row y; false once the run is to stop.
    bool RowDone(int y) {
        if (stopped_.load(std::memory_order_relaxed)) return false;
        if (progress_ && !UpdateProgress(height_, y, plane_, planeCount_)) stopped_ = true;
        return !stopped_.load(std::memory_order_relaxed);
    }
    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    TPlaneRect region_;
    bool progress_;
    int plane_ = 0, planeCount_ = 0, height_ = 0;
    int workers_ = 1, bandRows_ = 1, bands_ = 0;
    std::atomic<bool> stopped_{false};
};

// Runs worker(bands, next) once on every thread, where next(first, last) hands out the next band of
// region rows and answers false when none is left; then blends target with source through the
// selection. False when the progress callback asked to stop.
template <class Worker>
bool RunRegion(TBWImage& target, const TBWImage& source, bool progress, int bandRows, const Worker& worker) {
    TRegionBands bands(target, progress, bandRows);
    if (!bands.Stopped() && bands.Bands() > 0) {
        TSyncCounter counter(bands.Workers());
        counter.ParCall([&] {
            auto next = [&](int& first, int& last) {
                if (bands.Stopped()) return false;
                const int b = counter.NextIndex();
                if (b >= bands.Bands()) return false;
                bands.BandRows(b, first, last);
                return true;
            };
            worker(bands, next);
        });
    }
    target.MaskBlendRows(source, 0);
    return !bands.Stopped();
}

// The simple form: row(y, left, right) for every row of the region.
template <class Row>
bool RunRegionRows(TBWImage& target, const TBWImage& source, bool progress, const Row& row) {
    return RunRegion(target, source, progress, 0, [&](TRegionBands& bands, auto& next) {
        for (int first, last; next(first, last);)
            for (int y = first; y <= last; ++y) {
                row(y, bands.Left(), bands.Right());
                if (!bands.RowDone(y)) return;
            }
    });
}

// Rows y - half .. y + half of columns left - pad .. right + pad, mirrored into the plane.
class TPaddedRows {
public:
    TPaddedRows(int half, int pad, int left, int right)
        : half_(half), pad_(pad), left_(left), stride_(right - left + 1 + 2 * pad),
          values_(static_cast<std::size_t>(stride_) * (2 * half + 1)) {}

    void Load(const TBWImage& plane, int y) {
        for (int i = -half_; i <= half_; ++i)
            ReadRowMirrored(plane, left_ - pad_, y + i,
                            values_.data() + static_cast<std::size_t>(i + half_) * stride_, stride_);
    }
    // Row y + dy, indexed by column - left (from -pad on).
    const float* Row(int dy) const {
        return values_.data() + static_cast<std::size_t>(dy + half_) * stride_ + pad_;
    }

private:
    int half_, pad_, left_, stride_;
    std::vector<float> values_;
};

// The min/max networks and outlier tests work on T = float (one pixel) or TFloat4 (four pixels)
// with the same operations, so both give the same values.
template <class T> inline constexpr int kLaneWidth = sizeof(T) / sizeof(float);
template <class T> inline T Broadcast(float v) {
    return T{} + v;
}
inline float Absolute(float v) {
    return std::fabs(v);
}
// The sign bit cleared, as fabs does.
inline TFloat4 Absolute(TFloat4 v) {
    using TInt4 = int32_t __attribute__((vector_size(16)));
    return reinterpret_cast<TFloat4>(reinterpret_cast<TInt4>(v) & 0x7FFFFFFF);
}
// Per-element choice of a where the mask holds, else b.
template <class M, class T> inline T Choose(M mask, T a, T b) {
    return mask ? a : b;
}

template <class T> inline void Exchange(T& a, T& b) {
    const T low = Smaller(a, b);
    b = Larger(a, b);
    a = low;
}

// Exchanges Pairs[First .. First + n - 1] in order, unrolled so that the values stay in registers.
template <const auto& Pairs, std::size_t First, class T, std::size_t... I>
inline void ExchangeRun(T* v, std::index_sequence<I...>) {
    (Exchange(v[Pairs[First + I][0]], v[Pairs[First + I][1]]), ...);
}

// A sorting network of nine values (25 exchanges).
inline constexpr int kSort9[25][2] = {{0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2},
                                      {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5},
                                      {6, 8}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {3, 4}, {5, 6}};

template <class T> inline void Sort9(T* v) {
    ExchangeRun<kSort9, 0>(v, std::make_index_sequence<25>());
}

// The 3 x 3 neighbourhood of column i of a padded row window, row order from the row below.
template <class T> inline void Gather3x3(const TPaddedRows& rows, int i, T* v) {
    for (int dy = -1, n = 0; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            v[n++] = Load<T>(rows.Row(dy) + i + dx);
}

// Runs pixel(T{}, i) over columns 0 .. count - 1: four at a time (TFloat4) when fast, the rest as floats.
template <class Pixel> inline void ForColumns(int count, bool fast, const Pixel& pixel) {
    int i = 0;
    if (fast)
        for (; i + 4 <= count; i += 4)
            pixel(TFloat4{}, i);
    for (; i < count; ++i)
        pixel(float{}, i);
}

// The image routine of a plane routine: plane 1, then for colour the red and the blue plane, each
// only while the previous one answered true; then the progress callback hears that the work is done.
template <class Plane> bool ForImagePlanes(TQImage& target, const TQImage& source, const Plane& plane) {
    bool ok = plane(target.Plane1(), source.Plane1());
    if (ok && target.IsColor()) ok = plane(target.RedPlane(), source.RedPlane());
    if (ok && target.IsColor()) ok = plane(target.BluePlane(), source.BluePlane());
    UpdateProgress(1, 1);
    return ok;
}

// Runs filter(target plane, source plane) on every plane pair. When target and source are the same
// image each plane is first copied into a scratch plane, so that no filtered pixel is read again;
// nothing happens when that copy cannot be made.
template <class Filter> void ForPlanesFromCopy(TQImage& target, const TQImage& source, const Filter& filter) {
    if (&target != &source) {
        filter(target.Plane1(), source.Plane1());
        if (!target.IsColor()) return;
        filter(target.RedPlane(), source.RedPlane());
        filter(target.BluePlane(), source.BluePlane());
        return;
    }
    const std::unique_ptr<TBWImage> scratch = target.Plane1().Clone();
    if (!scratch) return;
    filter(target.Plane1(), *scratch);
    if (!target.IsColor()) return;
    for (TBWImage* plane : {&target.RedPlane(), &target.BluePlane()}) {
        plane->CopyDataTo(*scratch);
        filter(*plane, *scratch);
    }
}
