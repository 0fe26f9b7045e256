/*
 * Mixes one image into another at an offset and measures a plane about a point: brightest pixel,
 * local median and noise. The two paste families treat the target differently: PasteImageBW mixes
 * into the pixels the target holds and consults the backup last, while PasteIntoBW first restores
 * the target from the backup. Their image versions run the plane routine on plane 1, then on red
 * and blue for a colour target. The medians collect mirrored rows in a local buffer and pass it to
 * QuickSelectMedian, so windows may overlap the plane's edges.
 */
#include "engine/IPCompose.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

void PasteImageBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int dx, int dy, int left,
                  int bottom, int right, int top) {
    if (!target.IsAllocated() || !source.IsAllocated()) return;
    // The rectangle never reaches past the target's edges.
    left = std::max(left, 0);
    bottom = std::max(bottom, 0);
    right = std::min(right, target.Width() - 1);
    top = std::min(top, target.Height() - 1);
    const TQMask* mask = source.GetActiveMask();
    // Solves dx + i >= left for the source column: left = 10 and dx = 4 start at source column 6,
    // while dx = 15 starts at 0. With a negative dx the same limit keeps dx + i from falling below
    // 0.
    const int firstColumn = std::max(0, left - dx);
    const int lastColumn = std::min(source.Width() - 1, right - dx);
    for (int j = std::max(0, bottom - dy), lastRow = std::min(source.Height() - 1, top - dy); j <= lastRow;
         ++j) {
        const float* from = source.PixelAddr(0, j);
        float* to = target.PixelAddr(0, dy + j);
        for (int i = firstColumn; i <= lastColumn; ++i) {
            float& pixel = to[dx + i];
            if (mask == nullptr) {
                pixel = from[i];
                continue;
            }
            const float m = mask->GetValue(i, j) / 65535.0f;
            pixel = m * from[i] + (1 - m) * pixel;
        }
    }
    target.MaskBlend(backup);
}

void PasteImage(TQImage& target, const TQImage& backup, const TQImage& source, int dx, int dy, int left,
                int bottom, int right, int top) {
    PasteImageBW(target.Plane1(), backup.Plane1(), source.Plane1(), dx, dy, left, bottom, right, top);
    if (!target.IsColor()) return;
    PasteImageBW(target.RedPlane(), backup.RedPlane(), source.RedPlane(), dx, dy, left, bottom, right, top);
    PasteImageBW(target.BluePlane(), backup.BluePlane(), source.BluePlane(), dx, dy, left, bottom, right,
                 top);
}

namespace {

// The largest value of value(x, y) above the start value, first found in row order.
template <class Value> bool FindBrightest(int width, int height, const Value& value, int& x, int& y) {
    float best = -1e35f;
    bool found = false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const float v = value(i, j);
            // The strict comparison keeps the first of equal maxima and passes over NaN, which
            // never compares greater.
            if (v > best) {
                best = v;
                x = i;
                y = j;
                found = true;
            }
        }
    return found;
}

// The largest window of the local medians, 99 x 99 values.
constexpr int kMaxWindow = 99;

} // namespace

bool FindBrightestPixel(const TQImage& image, int& x, int& y) {
    return FindBrightest(
        image.GetWidth(), image.GetHeight(), [&](int i, int j) { return image.GetLuminance(i, j); }, x, y);
}

bool FindBrightestPixelBW(const TBWImage& plane, int& x, int& y) {
    return FindBrightest(
        plane.Width(), plane.Height(), [&](int i, int j) { return *plane.PixelAddr(i, j); }, x, y);
}

void PasteIntoBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int mode, float opacity,
                 int x, int y, const TQMask* mask) {
    if (!target.IsAllocated() || !source.IsAllocated() || !backup.IsAllocated() || !target.SameSize(backup))
        return;
    // A mask of another size than the source is ignored, so the whole source is then pasted.
    if (mask != nullptr && (mask->Width() != source.Width() || mask->Height() != source.Height()))
        mask = nullptr;
    // Restoring the whole target first lets the same paste be repeated at another position without
    // traces of the previous one.
    backup.CopyDataTo(target);
    // For x = -3, a source 10 wide and a target 5 wide, source columns 3..7 land on target columns
    // 0..4. When nothing overlaps, last falls below first and the loops do not run.
    const int firstColumn = std::max(0, -x), lastColumn = std::min(source.Width(), target.Width() - x) - 1;
    const int firstRow = std::max(0, -y), lastRow = std::min(source.Height(), target.Height() - y) - 1;
    for (int j = firstRow; j <= lastRow; ++j) {
        const float* from = source.PixelAddr(0, j);
        const float* old = backup.PixelAddr(x, y + j);
        float* to = target.PixelAddr(x, y + j);
        for (int i = firstColumn; i <= lastColumn; ++i) {
            float c = from[i];
            if (mode == 1)
                c += old[i];
            else if (mode == 2)
                c = old[i] - c;
            if (mask != nullptr) {
                const float m = mask->GetValue(i, j) / 65535.0f;
                c = m * c + (1 - m) * old[i];
            }
            // Mask and opacity both mix against the old pixel, so their effects multiply. In mode
            // 1 with source 10, old 100, m = 0.5 and opacity 0.5, c goes 110, 105, 102.5.
            if (opacity < 1) c = opacity * c + (1 - opacity) * old[i];
            to[i] = c;
        }
    }
}

void PasteInto(TQImage& target, const TQImage& backup, const TQImage& source, int mode, float opacity, int x,
               int y) {
    const TQMask* mask = source.IsMasked() ? &source.GetMask() : nullptr;
    PasteIntoBW(target.Plane1(), backup.Plane1(), source.Plane1(), mode, opacity, x, y, mask);
    if (!target.IsColor()) return;
    PasteIntoBW(target.RedPlane(), backup.RedPlane(), source.RedPlane(), mode, opacity, x, y, mask);
    PasteIntoBW(target.BluePlane(), backup.BluePlane(), source.BluePlane(), mode, opacity, x, y, mask);
}

void ReadRowMirrored(const TBWImage& plane, int x0, int row, float* out, int n) {
    const int height = plane.Height(), width = plane.Width();
    int r = std::abs(row);
    // The mirror does not repeat the edge row: with height 100, row 101 reads row 97. It folds
    // only once, and the limit of 0 catches rows farther out and planes one row high.
    if (r >= height) r = std::max(2 * height - r - 2, 0);
    // The part inside the plane is copied, only the ends are mirrored.
    const int first = std::clamp(-x0, 0, n), last = std::clamp(width - x0, first, n);
    for (int i = 0; i < first; ++i)
        out[i] = plane.GetPixelMirrored(x0 + i, r);
    if (last > first) std::copy_n(plane.PixelAddr(x0 + first, r), last - first, out + first);
    for (int i = last; i < n; ++i)
        out[i] = plane.GetPixelMirrored(x0 + i, r);
}

int OddWindowSize(int size) {
    // An even size grows to the next odd one (4 gives 5), and 0 or less gives 1. The upper limit
    // keeps the medians within their fixed buffers.
    return std::clamp(size | 1, 1, kMaxWindow);
}

int DiscHalfWidth(int h, int dy) {
    // The extra 0.25 keeps t below 1 for |dy| <= h, which callers must respect, and leaves the
    // outermost row some width. For h = 2 the half widths are 1, 2, 2, 2, 1, a disc of 21 pixels.
    const double t = std::abs(dy) / (h + 0.25);
    return static_cast<int>(std::nearbyint(h * std::sqrt(1 - t * t)));
}

float LocalMedianSquare(const TBWImage& plane, int X, int Y, int size) {
    const int s = OddWindowSize(size);
    if (s == 1) return plane.GetPixelMirrored(X, Y);
    const int h = s / 2;
    std::array<float, kMaxWindow * kMaxWindow> values;
    for (int i = 0; i < s; ++i)
        ReadRowMirrored(plane, X - h, Y - h + i, values.data() + i * s, s);
    return QuickSelectMedian(values, s * s);
}

float LocalMedianCircle(const TBWImage& plane, int X, int Y, int size) {
    const int s = OddWindowSize(size);
    if (s == 1) return plane.GetPixelMirrored(X, Y);
    const int h = s / 2;
    std::array<float, kMaxWindow * kMaxWindow> values;
    int n = 0;
    for (int i = -h; i <= h; ++i) {
        const int l = DiscHalfWidth(h, i);
        // Rows are packed one after another with no gaps, so n is both the write position and the
        // count; as l never exceeds h, the total stays within s * s.
        ReadRowMirrored(plane, X - l, Y + i, values.data() + n, 2 * l + 1);
        n += 2 * l + 1;
    }
    return QuickSelectMedian(values, n);
}

float NoiseFromPixelPairs(const TBWImage& plane, int X, int Y, int ringWidth, int innerRadius) {
    innerRadius = std::max(innerRadius, 0);
    const int R = innerRadius + std::max(ringWidth, 0);
    constexpr int kDifferences = 150;
    std::array<float, kDifferences> differences;
    uint32_t seed = 13245562;
    for (int n = 0; n < kDifferences;) {
        const int c = R - LcgRandom(2 * R, seed);
        const int d = R - LcgRandom(2 * R, seed);
        const int r2 = c * c + d * d;
        // Points outside the ring are drawn again without advancing n. Each accepted point gives
        // two differences, so the loop ends after 75 of them.
        if (r2 < innerRadius * innerRadius || r2 > R * R) continue;
        const float v = plane.GetPixelMirrored(X + c, Y + d);
        // Differencing direct neighbours cancels the local brightness level, so slow gradients add
        // little to the estimate.
        differences[n++] = std::fabs(v - plane.GetPixelMirrored(X + c + 1, Y + d));
        differences[n++] = std::fabs(v - plane.GetPixelMirrored(X + c, Y + d + 1));
    }
    return QuickSelectMedian(differences, 147);
}
