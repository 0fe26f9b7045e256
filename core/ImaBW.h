#pragma once
// One plane of 32-bit float pixels, row-major with row 0 at the bottom (FITS order), and the
// primitives every filter shares: guarded, mirrored, clamped and bilinear access, whole-plane and
// two-plane arithmetic, sampled statistics, histograms, in-place geometry, raw sample conversion
// and the blend with the unprocessed plane through the selection mask.
//
// The pixels are followed by width + height + 1024 cells of 1.0, so that loops reading or dividing
// a few cells past the end meet harmless values. Heavy loops run in bands of rows on the thread
// pool for large planes (passes bound by memory on as many threads as pay); their results never
// depend on the thread count.
#include "core/ImaMaskBounds.h"
#include "core/ImaSamples.h"
#include "core/LibPlaneAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

class TQMask;

// Rectangles in plane coordinates share the selection's bounds record (Bottom <= Top).
using TPlaneRect = TMaskBounds;

// Weights of the four pixels (x, y), (x+1, y), (x, y+1), (x+1, y+1) of a bilinear read.
struct TBilinearWeights {
    double W[4];
};

class TBWImage {
public:
    // A 16 x 16 plane with the next id of the program-wide plane counter.
    TBWImage();
    // A 16 x 16 plane with a fixed id that does not advance the counter (the scratch plane has 0).
    explicit TBWImage(uint32_t fixedId);
    virtual ~TBWImage();
    TBWImage(const TBWImage&) = delete;
    TBWImage& operator=(const TBWImage&) = delete;

    uint32_t Id() const { return id_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t Count() const { return count_; }
    float* Data() { return data_; }
    const float* Data() const { return data_; }
    float OutsideValue() const { return outside_; }
    void SetOutsideValue(float value) { outside_ = value; }
    // 0 = the only plane of a monochrome image; 1, 2, 3 = green, red, blue of a colour image.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // Lifetime and size.
    void FreeData();
    // Sizes below 1 become 1. Pixel values afterwards are undefined. Without memory the plane ends
    // 0 x 0 without data; callers test IsAllocated.
    void SetSize(int width, int height);
    bool IsAllocated() const { return data_ != nullptr; }
    bool SameSize(const TBWImage& other) const { return width_ == other.width_ && height_ == other.height_; }
    // Whether a loop's SSE variant pays; callers also test UseSSE().
    bool LargeForSSE() const { return width_ > 20 && height_ > 20 && count_ >= 76800; }
    bool LargeForThreads() const { return width_ > 10 && height_ > 10 && count_ >= 2000000; }
    // A copy with a new id, outside value 0, tag 0 and no mask; nullptr without memory.
    std::unique_ptr<TBWImage> Clone() const;
    // Only into a target of the same size that holds data.
    void CopyDataTo(TBWImage& target) const;
    void AssignTo(TBWImage& target) const;
    // The window whose lower-left corner is (x, y), outside value beyond this plane's edges.
    void CopyRegionTo(TBWImage& target, int x, int y) const;

    // Pixel access (x = column, y = row).
    void SetPixel(int x, int y, float value) {
        if (Inside(x, y)) *PixelAddr(x, y) = value;
    }
    float* PixelAddr(int x, int y) { return data_ + RowOffset(y) + x; }
    const float* PixelAddr(int x, int y) const { return data_ + RowOffset(y) + x; }
    float GetPixel(int x, int y) const { return Inside(x, y) ? *PixelAddr(x, y) : outside_; }
    float GetPixelMirrored(int x, int y) const { return *PixelAddr(MirrorIndex(x, width_), MirrorIndex(y, height_)); }
    // The index that GetPixelMirrored reads for i along an axis of the given size: reflected about
    // the edge pixels, clamped to 0 for planes too small to reflect in.
    static int MirrorIndex(int i, int size) {
        int64_t m = std::abs(static_cast<int64_t>(i));
        if (m >= size) m = 2 * static_cast<int64_t>(size) - m - 2;
        return m < 0 ? 0 : static_cast<int>(m);
    }
    float GetBilinear(double x, double y) const;
    float GetBilinearWeighted(int x, int y, const TBilinearWeights& weights) const;
    float GetBilinearClamped(double x, double y) const;
    float LocalMean3x3(int x, int y, int size) const;
    // kernel: 9 values in row order, the first row at y - 1; mirrored reads at the border.
    float Kernel3x3At(int x, int y, const float* kernel) const;
    float CoarseBackground(int x, int y, float clip) const;

    // Whole-plane operations.
    void Fill(float value);
    void AddValue(float amount);
    // Wraps the result into 0..65535.
    void AddValueWrap(double amount);
    void MulValue(float k);
    void MulAdd(float k, float amount);
    void ExpTransform(float k);
    // k * ln v for v >= 1, else 0.
    void LogTransform(float k);
    void ClampValues(float low, float high);
    void ReplaceBelow(float threshold, float value);
    void ReplaceAbove(float threshold, float value);
    void RoundAll();
    // The last pixel's value copied into the four cells after it, for 4-wide loops.
    void PadTail();

    // Two-plane operations: nothing unless other has the same size and both hold data.
    void AddImage(const TBWImage& other);
    void SubtractImage(const TBWImage& other);
    // s * o / k limited to +-1e25; k = 0 takes the mean of other, nothing when that is 0 too.
    void MultiplyImage(const TBWImage& other, double k);
    // k * s / o where o > 0.000001; k = 0 takes the mean of other (flat-field division).
    void DivideByImage(const TBWImage& other, double k);
    // k * o / s where s > 0.000001; k = 0 takes the mean of other.
    void DivideInto(const TBWImage& other, double k);
    void MinImage(const TBWImage& other);
    void MaxImage(const TBWImage& other);
    void AbsDiffImage(const TBWImage& other);
    void WeightedAdd(const TBWImage& other, float a, float b);

    // Statistics. Sums are taken row by row in double and the row sums added in row order.
    double Sum() const;
    double Mean() const;
    // Population standard deviation.
    void SumAndSigma(double& sum, double& sigma) const;
    // Note: both first replace values of magnitude 2^63 or more, infinities and NaN by 0.
    void MinMax(float& min, float& max, bool useSSE);
    // Also rounds every pixel in place; the results are rounded unless beyond 1e9.
    void MinMaxRounded(float& min, float& max, bool useSSE);
    // Largest pixel by its bit pattern; meant for data without negative values.
    float MaxPositive() const;
    float BackgroundMedian() const;
    void CentroidInRect(TPlaneRect rect, double& cx, double& cy, double background) const;
    void Centroid(double& cx, double& cy, double background) const;
    void SampledHistogram(std::span<int32_t> bins, int binCount, int64_t maxSamples, double low, double high,
                          bool clampOutside) const;
    // Integer data (notIntegral false) do not give a comb: bins no integer can reach copy a neighbour.
    void Histogram(std::span<int32_t> bins, int binCount, double low, double high, bool notIntegral,
                   bool useSSE);

    // Geometry, in place.
    void FlipHorizontal();
    void FlipVertical();
    // Exchanges rows 2i and 2i+1 (interlaced fields).
    void SwapRowPairs();
    // Every pixel (x, y) takes the old GetPixel(x - dx, y - dy).
    void ShiftInt(int dx, int dy);
    void Shift(bool integerOnly, double dx, double dy);
    // Mean of the neighbouring rows (columns), the outside value beyond the edges.
    void InterpolateRow(int y);
    void InterpolateColumn(int x);

    // Raw samples read into the start of the data block, converted in place to floats.
    void ConvertUInt8();
    void ConvertInt16(bool swapped);
    void ConvertUInt16(bool swapped);
    void ConvertInt32(bool swapped);
    void ConvertUInt32(bool swapped);
    // Big-endian floats to native.
    void SwapFloat32();
    void GetChannelIndex(int& index, int& count) const;

    // Mask link; the mask is not owned.
    void SetMask(TQMask* mask) { mask_ = mask; }
    TQMask* Mask() const { return mask_; }
    // A mask of the plane's size that holds data is linked.
    bool HasActiveMask() const;
    TQMask* GetActiveMask() const { return HasActiveMask() ? mask_ : nullptr; }
    // The selection's bounds (explicitly empty for an all-zero mask), or the whole plane.
    void GetMaskBounds(TPlaneRect& rect) const;
    // Pixel indices of the selection's rows (last < first when it is empty), or of the whole plane.
    void GetMaskIndexRange(int64_t& first, int64_t& last) const;
    // p := p * m + unprocessed * (1 - m) over the selection's rows plus marginRows on both sides.
    void MaskBlendRows(const TBWImage& unprocessed, int marginRows);
    void MaskBlend(const TBWImage& unprocessed) { MaskBlendRows(unprocessed, 20000); }

private:
    friend void SetPixelMasked(TBWImage& plane, int x, int y, bool masked, float value);
    friend void LinearTransformFrom(TBWImage& target, const TBWImage& source, double scale, double offset,
                                    double base);

    bool Inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    int64_t RowOffset(int y) const { return static_cast<int64_t>(y) * width_; }
    // Runs body(y) for rows first..last in bands, on at most threads threads (0: all) for a large plane.
    template <class Body> void ForRows(int first, int last, const Body& body, int threads = 0) const;
    // A pass of a few operations per pixel is bound by memory and takes only the threads it can
    // feed; a compute-bound one takes them all.
    template <class Op> void ForEachPixel(const Op& op, bool memoryBound = true);
    template <class Op> void ForEachPixelPair(const TBWImage& other, const Op& op);
    template <bool Round> void MinMaxByRows(float& min, float& max, bool useSSE);
    void ConvertNarrow(int sampleBytes, bool swapped, TSampleDecoder decode);
    void ConvertWide(bool swapped, TSampleDecoder decode);

    uint32_t id_;
    int width_ = 0;
    int height_ = 0;
    int64_t count_ = 0;
    float* data_ = nullptr;
    TPlaneArray<float> block_;
    int64_t blockFloats_ = 0;
    float outside_ = 0;
    int tag_ = 0;
    TQMask* mask_ = nullptr;
};

// Without masked a plain store; with it old * (1 - m) + value * m, m = mask value / 65535.
void SetPixelMasked(TBWImage& plane, int x, int y, bool masked, float value);
float GetPixelClamped(const TBWImage& plane, int x, int y);
// round(v + 0.5), half to even: the upper of the two neighbours used for interpolation.
int UpperNeighbour(double v);
// The 3 x 3 kernel at the pixel data points to, rows stride floats apart.
float Kernel3x3Dot(const float* data, const float* kernel, int64_t stride);
// target := (source - offset) * scale + base; nothing unless both have the same size.
void LinearTransformFrom(TBWImage& target, const TBWImage& source, double scale, double offset, double base);

// Levels at three fractions of about 5000 sorted samples, repetitions of the smallest dropped.
void GetPercentileLevels(const TBWImage& plane, float& level1, float& level2, float& level3, double fraction1,
                         double fraction2, double fraction3);
void GetPercentileRange(const TBWImage& plane, float& low, float& high, double fractionLow, double fractionHigh);
// Up to n evenly spread samples (the same ones for the same plane), sorted; returns their number.
int SampleSorted(const TBWImage& plane, std::span<float> target, int n);

// Fill the plane row by row from native 16-bit (32-bit) samples; with padRows each source row is
// padded to 4 bytes. False, and nothing written, when source is too short.
bool ImportInt16Rows(TBWImage& plane, std::span<const uint8_t> source, bool isSigned, bool padRows);
bool ImportInt32Rows(TBWImage& plane, std::span<const uint8_t> source, bool isSigned);

inline uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }
inline int16_t SwapBytes16Signed(int16_t v) { return static_cast<int16_t>(SwapBytes16(static_cast<uint16_t>(v))); }

// The bytes a plane of that size asks the plane allocator for.
std::size_t PlaneBlockBytes(int width, int height);
