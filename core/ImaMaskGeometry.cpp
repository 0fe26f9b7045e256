// Shift, resampling, regions and rotations of masks.
#include "core/ImaMask.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Moves the contents in place, without a second buffer; the uncovered rows and columns become 0.
void TQMask::Shift(int dx, int dy) {
    if (!IsAllocated() || (dx == 0 && dy == 0)) return;
    // A shift of a full width or height already clears the mask, so larger ones are cut to that.
    // This also keeps n from going negative and the sums below from overflowing.
    dx = std::clamp(dx, -width_, width_);
    dy = std::clamp(dy, -height_, height_);
    // Source columns x - dx that exist land in [dst0, dst0 + n).
    const int dst0 = std::max(dx, 0);
    // With width 10, dx = 3 moves columns 0..6 to 3..9, and dx = -3 moves columns 3..9 to 0..6; n
    // is 7 both times.
    const int n = width_ - std::abs(dx);
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * sizeof(uint16_t);
    // Rows run away from the direction of the shift, so every source row is read before it is overwritten.
    for (int k = 0; k < height_; ++k) {
        const int y = dy > 0 ? height_ - 1 - k : k;
        const int sy = y - dy;
        uint16_t* row = values_ + int64_t{y} * width_;
        if (sy < 0 || sy >= height_ || n <= 0) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        // When dy is 0 the source and target are the same row and overlap, which memcpy would not
        // allow.
        std::memmove(row + dst0, values_ + int64_t{sy} * width_ + std::max(-dx, 0), n * sizeof(uint16_t));
        std::fill(row, row + dst0, uint16_t{0});
        std::fill(row + dst0 + n, row + width_, uint16_t{0});
    }
    // The box moves along with the contents and is cut to the mask, which saves a new scan;
    // boundsValid_ stays as it was.
    if (!bounds_.Empty()) {
        bounds_ = {std::max(bounds_.Left + dx, 0), std::max(bounds_.Bottom + dy, 0),
                   std::min(bounds_.Right + dx, width_ - 1), std::min(bounds_.Top + dy, height_ - 1)};
        if (bounds_.Empty()) SetEmptyBounds();
    }
}

// This mask keeps its own size, which must be set beforehand, and the source is stretched to fit.
// From width 100 to 50, rx is 2 and column 10 samples source column 20.
void TQMask::ResampleFrom(const TQMask& source) {
    if (&source == this || !source.IsAllocated()) return;
    if (SameSize(source)) {
        source.CopyTo(*this);
        return;
    }
    Allocate();
    const float rx = static_cast<float>(source.width_) / static_cast<float>(width_);
    const float ry = static_cast<float>(source.height_) / static_cast<float>(height_);
    for (int y = 0; y < height_; ++y) {
        uint16_t* row = values_ + int64_t{y} * width_;
        const float sy = static_cast<float>(y) * ry;
        for (int x = 0; x < width_; ++x) row[x] = source.GetBilinear(static_cast<float>(x) * rx, sy);
    }
    boundsValid_ = false;
}

// Source position (x, y) lands at (0, 0) here, and the size of this mask decides how much is
// taken.
void TQMask::CopyRegionFrom(const TQMask& source, int x, int y) {
    if (&source == this || !IsAllocated() || !source.IsAllocated()) return;
    for (int j = 0; j < height_; ++j) {
        uint16_t* row = values_ + int64_t{j} * width_;
        for (int i = 0; i < width_; ++i) row[i] = source.GetValue(x + i, y + j);
    }
    boundsValid_ = false;
}

// Width and height change places. For a source 3 wide and 2 high, its pixel (0, 0) goes to column
// 1, row 0 when clockwise and to column 0, row 2 otherwise.
void TQMask::Rotate90From(const TQMask& source, bool clockwise) {
    if (&source == this || !source.IsAllocated()) return;
    SetSize(source.height_, source.width_);
    Allocate();
    for (int j = 0; j < source.height_; ++j) {
        const uint16_t* row = source.values_ + int64_t{j} * source.width_;
        for (int i = 0; i < source.width_; ++i) {
            const int64_t at = clockwise ? int64_t{i} * width_ + (width_ - 1 - j) : int64_t{height_ - 1 - i} * width_ + j;
            values_[at] = row[i];
        }
    }
    boundsValid_ = false;
}

// Works backwards from each target pixel to the source position it shows, so rounding leaves no
// holes.
void TQMask::RotateFrom(const TQMask& source, double centreX, double centreY, double angle) {
    if (&source == this || !source.IsAllocated()) return;
    Allocate();
    const double a = angle * kDegree;
    const double c = std::cos(a), s = std::sin(a);
    const bool same = SameSize(source);
    // With equal sizes the centre stays where it is; otherwise it is brought to the middle of this
    // mask.
    const double ox = same ? centreX : (width_ - 1) / 2.0;
    const double oy = same ? centreY : (height_ - 1) / 2.0;
    for (int y = 0; y < height_; ++y) {
        uint16_t* row = values_ + int64_t{y} * width_;
        const double dy = y - oy;
        for (int x = 0; x < width_; ++x) {
            const double dx = x - ox;
            // The inverse rotation: with c = 0 and s = 1, the target offset (1, 0) reads the
            // source offset (0, -1).
            row[x] = source.GetBilinear(centreX + c * dx + s * dy, centreY - s * dx + c * dy);
        }
    }
    boundsValid_ = false;
}
