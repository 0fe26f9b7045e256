#include "core/ImaMask.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {
std::atomic<int> maskCounter{0};

// The program-wide masks. Masks of other program-wide objects may outlive them at exit, so their
// destructors ask whether the backup still exists before looking at it.
bool programMasksAlive = false;

struct TProgramMasks {
    TQMask backup{0};
    TQMask clipboard{0};
    TProgramMasks() { programMasksAlive = true; }
    ~TProgramMasks() { programMasksAlive = false; }
};

TProgramMasks& ProgramMasks() {
    static TProgramMasks masks;
    return masks;
}

// Spare values after the mask's own: vector loops may read a little past the last one.
constexpr std::size_t SpareValues = 32;

uint16_t RoundedProduct(uint32_t a, uint32_t b) {
    const uint64_t p = uint64_t{a} * b;
    const uint64_t q = p / 65535;
    // 65535 is odd: no exact halves.
    return static_cast<uint16_t>(2 * (p - q * 65535) > 65535 ? q + 1 : q);
}
} // namespace

TQMask& MaskBackup() { return ProgramMasks().backup; }
TQMask& MaskClipboard() { return ProgramMasks().clipboard; }

void ClearMaskBackup() {
    TQMask& backup = MaskBackup();
    backup.FreeData();
    backup.SetId(0);
}

TQMask::TQMask() : id_(maskCounter.fetch_add(1) + 1) {}

TQMask::TQMask(int id) : id_(id) {}

TQMask::~TQMask() {
    if (programMasksAlive && this != &MaskBackup() && HasBackup()) ClearMaskBackup();
}

void TQMask::FreeData() {
    block_.reset();
    values_ = nullptr;
    boundsValid_ = false;
}

void TQMask::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    FreeData();
    width_ = width;
    height_ = height;
    count_ = int64_t{width} * height;
}

void TQMask::Allocate() {
    if (IsAllocated()) return;
    const std::size_t n = static_cast<std::size_t>(count_) + SpareValues;
    TPlaneArray<uint16_t> block = AllocPlaneArray<uint16_t>(n);
    if (!block) throw std::bad_alloc();
    std::memset(block.get(), 0, n * sizeof(uint16_t));
    block_ = std::move(block);
    values_ = block_.get();
    boundsValid_ = false;
}

bool TQMask::TakeChanged() {
    const bool was = changed_;
    changed_ = false;
    return was;
}

void TQMask::CopyTo(TQMask& target) const {
    if (&target == this || !IsAllocated() || !SameSize(target)) return;
    target.Allocate();
    std::memcpy(target.values_, values_, static_cast<std::size_t>(count_) * sizeof(uint16_t));
    target.bounds_ = bounds_;
    target.boundsValid_ = boundsValid_;
    target.modified_ = modified_;
}

void TQMask::AssignTo(TQMask& target) const {
    if (&target == this) return;
    target.SetSize(width_, height_);
    CopyTo(target);
}

uint16_t TQMask::GetValue(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return values_[int64_t{y} * width_ + x];
}

uint16_t TQMask::GetValueSafe(int x, int y) const { return IsAllocated() ? GetValue(x, y) : 0; }

uint16_t TQMask::GetClamped(int x, int y) const {
    if (!IsAllocated() || count_ == 0) return 0;
    ClampPoint(x, y);
    return values_[int64_t{y} * width_ + x];
}

void TQMask::SetValue(int x, int y, uint16_t value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !IsAllocated()) return;
    values_[int64_t{y} * width_ + x] = value;
    boundsValid_ = false;
}

bool TQMask::IsSelected(int x, int y) const { return GetValueSafe(x, y) >= 32768; }

int64_t TQMask::CountSelected() const {
    if (!IsAllocated()) return 0;
    return std::count_if(values_, values_ + count_, [](uint16_t v) { return v >= 32768; });
}

int TQMask::EdgeFlags(int x, int y) const {
    if (GetValueSafe(x, y) == 0) return 0;
    int flags = 0;
    if (GetValue(x - 1, y) == 0) flags |= 1;
    if (GetValue(x + 1, y) == 0) flags |= 2;
    if (GetValue(x, y + 1) == 0) flags |= 4;
    if (GetValue(x, y - 1) == 0) flags |= 8;
    return flags;
}

void TQMask::ClampPoint(int& x, int& y) const {
    x = std::clamp(x, 0, std::max(width_ - 1, 0));
    y = std::clamp(y, 0, std::max(height_ - 1, 0));
}

uint16_t TQMask::GetBilinear(double x, double y) const {
    if (!IsAllocated() || count_ == 0) return 0;
    // Beyond one pixel outside, every tap is an edge value: limiting the position keeps the
    // fixed-point steps in range without changing the result (NaN goes to the edge too).
    x = x >= -1 ? std::min(x, static_cast<double>(width_)) : -1;
    y = y >= -1 ? std::min(y, static_cast<double>(height_)) : -1;
    const int px = static_cast<int>(std::nearbyint(x * 128 - 0.5));
    const int py = static_cast<int>(std::nearbyint(y * 128 - 0.5));
    const int ix = px >> 7, fx = px & 127;
    const int iy = py >> 7, fy = py & 127;
    uint32_t p00, p10, p01, p11;
    if (ix >= 0 && ix < width_ - 1 && iy >= 0 && iy < height_ - 1) {
        const uint16_t* p = values_ + int64_t{iy} * width_ + ix;
        p00 = p[0];
        p10 = p[1];
        p01 = p[width_];
        p11 = p[width_ + 1];
    } else {
        p00 = GetClamped(ix, iy);
        p10 = GetClamped(ix + 1, iy);
        p01 = GetClamped(ix, iy + 1);
        p11 = GetClamped(ix + 1, iy + 1);
    }
    const uint32_t gx = 128 - fx, gy = 128 - fy;
    return static_cast<uint16_t>(((p00 * gx + p10 * fx) * gy + (p01 * gx + p11 * fx) * fy) >> 14);
}

void TQMask::Fill(uint16_t value) {
    if (!IsAllocated()) return;
    std::fill(values_, values_ + count_, value);
    boundsValid_ = false;
}

void TQMask::ReplaceValue(uint16_t oldValue, uint16_t newValue) {
    if (!IsAllocated()) return;
    std::replace(values_, values_ + count_, oldValue, newValue);
    boundsValid_ = false;
}

void TQMask::Invert() {
    if (!IsAllocated()) return;
    for (int64_t i = 0; i < count_; ++i) values_[i] = static_cast<uint16_t>(65535 - values_[i]);
    boundsValid_ = false;
}

void TQMask::CombineAdd(const TQMask& other) {
    if (!SameSizeWithData(other)) return;
    for (int64_t i = 0; i < count_; ++i)
        values_[i] = static_cast<uint16_t>(std::min(uint32_t{values_[i]} + other.values_[i], 65535u));
    boundsValid_ = false;
}

void TQMask::CombineSubtract(const TQMask& other) {
    if (!SameSizeWithData(other)) return;
    for (int64_t i = 0; i < count_; ++i)
        values_[i] = static_cast<uint16_t>(std::max(int{other.values_[i]} - int{values_[i]}, 0));
    boundsValid_ = false;
}

void TQMask::CombineIntersect(const TQMask& other) {
    if (!SameSizeWithData(other)) return;
    for (int64_t i = 0; i < count_; ++i) values_[i] = RoundedProduct(values_[i], other.values_[i]);
    boundsValid_ = false;
}

void TQMask::FlipHorizontal() {
    if (!IsAllocated()) return;
    for (int y = 0; y < height_; ++y) {
        uint16_t* row = values_ + int64_t{y} * width_;
        std::reverse(row, row + width_);
    }
    boundsValid_ = false;
}

void TQMask::FlipVertical() {
    if (!IsAllocated()) return;
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(values_ + int64_t{y} * width_, values_ + int64_t{y + 1} * width_,
                         values_ + int64_t{height_ - 1 - y} * width_);
    boundsValid_ = false;
}

void TQMask::ClearBelow(double level) {
    if (!IsAllocated() || !(level > 0 && level < 1)) return;
    const double v = std::nearbyint(level * 65535);
    if (v <= 0 || v >= 65535) return;
    const uint16_t limit = static_cast<uint16_t>(v);
    // Eight values at a time without a branch: a value at or below the limit is masked to 0.
    using TU16x8 = uint16_t __attribute__((vector_size(16)));
    const auto clear = [&](int begin, int end) {
        uint16_t* p = values_ + int64_t{begin} * width_;
        const int64_t n = int64_t{end - begin} * width_;
        int64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            TU16x8 block;
            std::memcpy(&block, p + i, sizeof block);
            block &= reinterpret_cast<TU16x8>(block > limit);
            std::memcpy(p + i, &block, sizeof block);
        }
        for (; i < n; ++i) p[i] = p[i] > limit ? p[i] : 0;
    };
    ParallelForBands(height_, clear, ThreadsForBytes(count_ * 4));
    boundsValid_ = false;
}

int64_t TQMask::FirstNonZero() const {
    if (!IsAllocated() || count_ == 0) return 0;
    uint16_t* const end = values_ + count_ - 1;
    return std::find_if(values_, end, [](uint16_t v) { return v != 0; }) - values_;
}

int64_t TQMask::LastNonZero() const {
    if (!IsAllocated() || count_ == 0) return count_ - 1;
    int64_t i = count_ - 1;
    while (i > 0 && values_[i] == 0) --i;
    return i;
}

void TQMask::SetEmptyBounds() { bounds_ = {0, 0, -1, -1}; }

void TQMask::UpdateBounds() {
    if (!IsAllocated()) {
        bounds_ = {0, 0, width_ - 1, height_ - 1};
        boundsValid_ = false;
        return;
    }
    boundsValid_ = true;
    const int64_t first = FirstNonZero();
    // The first-index scan stops before the last value, so a zero there means no selected pixel.
    if (count_ == 0 || values_[first] == 0) {
        SetEmptyBounds();
        return;
    }
    const int64_t last = LastNonZero();
    const int firstRow = static_cast<int>(first / width_);
    const int lastRow = static_cast<int>(last / width_);
    int left = width_ - 1, right = 0;
    for (int y = firstRow; y <= lastRow; ++y) {
        const uint16_t* row = values_ + int64_t{y} * width_;
        for (int x = 0; x < left; ++x)
            if (row[x] != 0) {
                left = x;
                break;
            }
        for (int x = width_ - 1; x > right; --x)
            if (row[x] != 0) {
                right = x;
                break;
            }
    }
    bounds_ = {left, firstRow, right, lastRow};
}

void TQMask::EnsureBounds() {
    if (!boundsValid_) UpdateBounds();
}

bool TQMask::HasBackup() const { return id_ != 0 && programMasksAlive && MaskBackup().Id() == id_; }

void TQMask::SaveBackup() {
    TQMask& backup = MaskBackup();
    if (!IsAllocated() || &backup == this) return;
    AssignTo(backup);
    backup.SetId(id_);
}

void TQMask::RestoreBackup() {
    if (!HasBackup()) return;
    const TQMask& backup = MaskBackup();
    if (backup.IsAllocated() && backup.SameSize(*this)) backup.CopyTo(*this);
}

void TQMask::SwapContents(TQMask& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(count_, other.count_);
    std::swap(values_, other.values_);
    std::swap(bounds_, other.bounds_);
    std::swap(boundsValid_, other.boundsValid_);
    std::swap(modified_, other.modified_);
    std::swap(changed_, other.changed_);
}

void TQMask::SwapBackup() {
    if (!HasBackup()) return;
    TQMask& backup = MaskBackup();
    if (!SameSizeWithData(backup)) return;
    std::swap(block_, backup.block_);
    std::swap(values_, backup.values_);
    std::swap(bounds_, backup.bounds_);
    std::swap(boundsValid_, backup.boundsValid_);
}
