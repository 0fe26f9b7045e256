#pragma once
// The selection of an image: one 16-bit opacity per pixel, 0 unselected to 65535 fully selected,
// row 0 at the bottom as in the planes. A mask without data means "no selection". The bounds are
// the rectangle of the non-zero values; an allocated mask without any non-zero value has empty
// bounds (Top < Bottom), so selection-limited work covers no row at all.
#include "core/ImaMaskBounds.h"
#include "core/LibPlaneAlloc.h"

#include <cstdint>

class TBitmap;
class TBWImage;

struct TMaskPoint {
    int X = 0;
    int Y = 0;
};

class TQMask {
public:
    // No data, size 0 x 0, the next id of the program-wide mask counter.
    TQMask();
    // A mask with a given id (the image's id, or 0 for the program-wide masks); the counter is untouched.
    explicit TQMask(int id);
    // Clears MaskBackup when it holds this mask's copy.
    ~TQMask();
    TQMask(const TQMask&) = delete;
    TQMask& operator=(const TQMask&) = delete;

    int Id() const { return id_; }
    void SetId(int id) { id_ = id; }

    // Lifetime and size
    void FreeData();
    // Nothing when unchanged; otherwise takes the size and releases the data.
    void SetSize(int width, int height);
    // Without data: a block of all-zero values. Throws std::bad_alloc when memory is short.
    void Allocate();
    bool IsAllocated() const { return values_ != nullptr; }
    bool SameSize(const TQMask& other) const { return width_ == other.width_ && height_ == other.height_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int64_t Count() const { return count_; }
    void SetModified() { modified_ = changed_ = true; }
    bool Modified() const { return modified_; }
    // The changed flag, cleared by reading it (the outline is rebuilt when it was set).
    bool TakeChanged();
    // Same size only: allocates the target when needed, copies values, bounds and the modified flag.
    void CopyTo(TQMask& target) const;
    // Gives the target this size, then CopyTo.
    void AssignTo(TQMask& target) const;

    const uint16_t* Values() const { return values_; }
    // Writing through this pointer leaves the bounds as they were; recompute them with UpdateBounds.
    uint16_t* Values() { return values_; }

    // Values: 0 outside the mask.
    uint16_t GetValue(int x, int y) const;
    // Also 0 without data.
    uint16_t GetValueSafe(int x, int y) const;
    // Coordinates clamped to the edges.
    uint16_t GetClamped(int x, int y) const;
    void SetValue(int x, int y, uint16_t value);
    bool IsSelected(int x, int y) const;
    int64_t CountSelected() const;
    // 1 left, 2 right, 8 below (y - 1), 4 above (y + 1): the neighbours that are 0; 0 for a zero value.
    int EdgeFlags(int x, int y) const;
    void ClampPoint(int& x, int& y) const;
    // Bilinear value at (x, y) in 1/128 pixel steps.
    uint16_t GetBilinear(double x, double y) const;

    // Whole-mask operations (no data, or another mask of a different size: nothing happens).
    void Fill(uint16_t value);
    void ReplaceValue(uint16_t oldValue, uint16_t newValue);
    void Invert();
    // Union.
    void CombineAdd(const TQMask& other);
    // Called on the new region with the previous selection as other: previous minus new region.
    void CombineSubtract(const TQMask& other);
    void CombineIntersect(const TQMask& other);
    void FlipHorizontal();
    void FlipVertical();
    // level in 0..1; values at or below it become 0 unless it rounds to 0 or 65535.
    void ClearBelow(double level);

    // Drawing. Every change marks the bounds stale: EnsureBounds or UpdateBounds recomputes them.
    void FillShape(int x1, int y1, int x2, int y2, uint16_t value, bool ellipse);
    void DrawLine(int x1, int y1, int x2, int y2, uint16_t value);
    void DrawPolygonOutline(const TMaskPoint* points, int count, uint16_t value);
    void FillPolygon(const TMaskPoint* points, int count, uint16_t value);
    // 4-connected; the pending positions are limited to MaskFloodStackSize.
    void FloodFill(int x, int y, uint16_t value);
    // Every value whose pixel of a 32-bit bitmap of this size carries 204 in its top byte.
    void SetFromMarks(const TBitmap& bitmap, uint16_t value);
    // mask := value where |pixel - centre| <= tolerance, else 0 (planes of the mask's size).
    void SelectRange(const TBWImage& plane, uint16_t value, float centre, float tolerance);
    // All three planes within the tolerance of their centres.
    void SelectRangeRGB(const TBWImage& plane1, const TBWImage& plane2, const TBWImage& plane3, float centre1,
                        float centre2, float centre3, float tolerance, uint16_t value);

    // Geometry; this mask is the target.
    void Shift(int dx, int dy);
    void ResampleFrom(const TQMask& source);
    void CopyRegionFrom(const TQMask& source, int x, int y);
    void Rotate90From(const TQMask& source, bool clockwise);
    // angle in degrees about (centreX, centreY) of the source.
    void RotateFrom(const TQMask& source, double centreX, double centreY, double angle);

    // Smoothing; this mask is the source. Throws std::runtime_error("Mask Gauss Size") for a target
    // of another size.
    void GaussTo(TQMask& target, double sigma) const;
    void GaussSmallTo(TQMask& target, double sigma) const;
    void GaussLargeTo(TQMask& target, double sigma) const;

    // Bounds
    // Index of the first non-zero value; 0 without data, count - 1 when none comes before the last value.
    int64_t FirstNonZero() const;
    // Index of the last non-zero value; count - 1 without data, 0 when none comes after the first value.
    int64_t LastNonZero() const;
    void UpdateBounds();
    void EnsureBounds();
    TMaskBounds Bounds() const { return bounds_; }

    // Backup: one program-wide copy for undoing one selection edit.
    bool HasBackup() const;
    void SaveBackup();
    void RestoreBackup();
    // Exchanges values and bounds with the backup (undo and redo of the last edit).
    void SwapBackup();
    // Exchanges size, values, bounds and flags with another mask; the ids stay.
    void SwapContents(TQMask& other) noexcept;

    // Display, on a 32-bit bitmap of the mask's size (mask row 0 is the bottom row).
    // Unselected pixels are shaded: a checkerboard, or the pixel darkened and tinted.
    void DrawShade(TBitmap& bitmap, bool checkerboard) const;
    // The same with the pixels of a second bitmap of that size as the shade.
    void DrawOverBackground(TBitmap& bitmap, const TBitmap& background) const;
    // The mask as grey levels; false when the preconditions fail.
    bool PaintGrey(TBitmap& bitmap) const;

private:
    bool SameSizeWithData(const TQMask& other) const { return IsAllocated() && other.IsAllocated() && SameSize(other); }
    bool SameSizeWithData(const TBWImage& plane) const;
    void SetEmptyBounds();
    bool ShadeReady(const TBitmap& bitmap) const;
    // Allocates the target; false when this mask cannot be smoothed into it.
    bool PrepareSmoothing(TQMask& target) const;

    TPlaneArray<uint16_t> block_;
    int width_ = 0;
    int height_ = 0;
    int64_t count_ = 0;
    int id_ = 0;
    uint16_t* values_ = nullptr;
    TMaskBounds bounds_{0, 0, -1, -1};
    bool boundsValid_ = false;
    bool modified_ = false;
    bool changed_ = false;
};

// The program-wide backup (id 0 = holds nothing) and the mask clipboard.
TQMask& MaskBackup();
TQMask& MaskClipboard();
void ClearMaskBackup();

constexpr int MaskFloodStackSize = 20000;

// Even-odd rule in integer arithmetic; false for fewer than 3 points.
bool PointInPolygon(int x, int y, const TMaskPoint* points, int count);

// Each of the four bytes: (a * (256 - alpha) + b * alpha) >> 8, alpha in 0..256.
uint32_t BlendPixel(uint32_t a, uint32_t b, int alpha);

// Gaussian taps kernel[0..n] for sigma, divided by their sum over -n..n; taps below 2^-9 are 0.
void MaskGaussKernel(float* kernel, int n, double sigma);
// kernel[0] * centre[0] + sum of kernel[i] * (centre[-i] + centre[i]) for i = 1..10, 1..20 or 1..n;
// SymmetricDotN takes the taps in groups of four and stops at the first group that starts with 0.
float SymmetricDot10(const float* centre, const float* kernel);
float SymmetricDot20(const float* centre, const float* kernel);
float SymmetricDotN(const float* centre, const float* kernel, int n);
