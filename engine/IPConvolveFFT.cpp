// Convolution by FFT tiles: 128 x 128 tiles flattened into one real sequence for large kernels
// and Wiener deconvolution, 64 x 64 block tiles with the edge-adaptive blend for small kernels,
// and the low- and high-pass filters built on the latter.
#include "core/LibThreads.h"
#include "engine/IPConvolve.h"
#include "engine/IPConvolvePlanes.h"
#include "engine/uFourier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {
// Convolves planes by transforming overlapping source tiles, multiplying each with the kernel's
// spectrum and keeping only the inner pixels, which circular wrap cannot reach. The 128 path
// prepares the kernel spectrum itself, reports progress and can be stopped; the 64 path expects a
// square kernel already scaled by its caller and can mix the result with the source by local
// gradient. In both, workers draw tile rows from a shared counter, own their buffers and write
// disjoint target rows, while they read source windows that overlap, so source and target must be
// separate planes. The low- and high-pass filters fill the caller's kernel image and hand it to
// the 64 path.
constexpr int kTile = 128;
constexpr int kTileCount = kTile * kTile;
constexpr int kTableSize = 8192;
constexpr int kBitWork = 401;

struct TTileBuffers {
    std::vector<double> Tile = std::vector<double>(kTileCount);
    std::vector<double> Table = std::vector<double>(kTableSize);
    std::vector<int32_t> Bits = std::vector<int32_t>(kBitWork);

    TTileBuffers() { FFTMakeTable(kTableSize, Bits, Table); }
    void Transform(std::span<double> a, int sign) { RealFFT(kTileCount, sign, Bits, Table, a); }
};

// In the flattened tile a step of one row is 128 entries, so a tap offset becomes a single
// circular shift: (1, 1) gives 129, (-1, 0) gives -1 and wraps to 16383.
int FlatIndex(int dx, int dy) {
    const int i = dy * kTile + dx;
    return i < 0 ? i + kTileCount : i;
}

// The kernel's packed spectrum for the flattened tile, its normalising sum and its radius.
struct TTileKernel {
    std::vector<double> Spectrum = std::vector<double>(kTileCount, 0.0);
    double Sum = 0;
    int Radius = 1;
};

TTileKernel PrepareTileKernel(const TBWImage& kernel, bool deconvolve, TTileBuffers& buffers) {
    TTileKernel k;
    // At most 85 taps a side gives a radius of 42, which still leaves 128 - 84 = 44 kept pixels
    // per tile side. An even side loses its last tap: width 4 gives hw = 1 and reads columns 0 to
    // 2.
    const int kw = std::clamp(kernel.Width(), 1, 85), kh = std::clamp(kernel.Height(), 1, 85);
    const int hw = (kw - 1) / 2, hh = (kh - 1) / 2;
    bool anyTap = false;
    for (int dy = -hh; dy <= hh; ++dy)
        for (int dx = -hw; dx <= hw; ++dx) {
            // For deconvolution the rows are read in reverse; with an odd height, kh - 1 - hh
            // equals hh, so dy = -hh reads the last row.
            const float v = kernel.GetPixel(hw + dx, deconvolve ? kh - 1 - hh - dy : hh + dy);
            k.Spectrum[FlatIndex(dx, dy)] = v;
            k.Sum += v;
            if (v != 0) {
                anyTap = true;
                k.Radius = std::max({k.Radius, std::abs(dx), std::abs(dy)});
            }
        }
    // One margin serves both axes, so it must reach the farthest tap of either; a narrower one
    // lets taps wrap round the tile and shows at every seam.
    if (anyTap) k.Radius = std::min(k.Radius, std::max(hw, hh));
    buffers.Transform(k.Spectrum, 1);
    if (deconvolve) {
        constexpr double radius = 49;
        SpectrumRegularizedInverse(kTileCount, k.Spectrum, k.Sum);
        // No scale is applied to this inverse transform. A constant factor left in the spectrum
        // also ends up in Sum, which is taken from the same spectrum below, and cancels in the
        // division by Sum.
        buffers.Transform(k.Spectrum, -2);
        // A smooth window keeps the inverse kernel within the part of a tile that is kept.
        for (int dy = -63; dy <= 64; ++dy)
            for (int dx = -63; dx <= 64; ++dx) {
                const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                // A raised sine falling from 1 at d = 0 through 0.5 at d = 24.5 to 0 at d = 49.
                // The loops visit 128 x 128 offsets, each flat index once, so no entry escapes the
                // window.
                const double window =
                    d > radius ? 0 : 0.5 * (1 - std::sin((d / radius - 0.5) * std::numbers::pi));
                k.Spectrum[FlatIndex(dx, dy)] *= window;
            }
        buffers.Transform(k.Spectrum, 1);
        k.Sum = k.Spectrum[0];
        // A margin of 49 leaves 128 - 98 = 30 kept pixels per tile side, whatever the size of the
        // original kernel.
        k.Radius = static_cast<int>(radius);
    }
    // A kernel whose taps cancel out has no sum to divide by; its result is left unscaled.
    if (k.Sum == 0) k.Sum = 1;
    return k;
}

// Tile counts along a side of the given size for tiles that keep step pixels.
int TileCount(int size, int step) {
    // Division rounded up: 100 pixels in steps of 44 need 99 / 44 + 1 = 3 tiles, 88 pixels need 2.
    // The last tile may reach past the edge, so the write loops also test against width and
    // height.
    return (size - 1) / step + 1;
}

// Both ranges include their ends, so sharing a single pixel counts as overlap.
bool Overlaps(int first, int last, int low, int high) {
    return first <= high && last >= low;
}

// The side x side window of the source from (x0, y0) on into out, row by row; windows inside the
// plane are copied directly, others through mirrored reads.
template <class T> void CopyWindow(const TBWImage& source, int x0, int y0, int side, T* out) {
    // Decided once for the whole window, as a direct copy is only valid if no row leaves the
    // plane. Tiles at the border start at -half and therefore take the mirrored branch.
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + side <= source.Width() && y0 + side <= source.Height();
    for (int i = 0; i < side; ++i) {
        T* row = out + static_cast<size_t>(i) * side;
        if (inside) {
            std::copy_n(source.PixelAddr(x0, y0 + i), side, row);
        } else {
            for (int j = 0; j < side; ++j)
                row[j] = source.GetPixelMirrored(x0 + j, y0 + i);
        }
    }
}
} // namespace

bool ConvolveFFT128BW(TBWImage& target, const TBWImage& source, const TBWImage& kernel, bool plainProduct,
                      bool deconvolve) {
    if (!target.IsAllocated() || !source.SameSize(target) || !kernel.IsAllocated()) return false;
    TTileBuffers prepare;
    const TTileKernel k = PrepareTileKernel(kernel, deconvolve, prepare);
    const double inv = 1 / k.Sum;
    // Neighbouring windows overlap by 2 * half pixels, while their kept parts meet without gap or
    // overlap.
    const int half = k.Radius, step = kTile - 2 * half;
    const int width = target.Width(), height = target.Height();
    const int columns = TileCount(width, step), rows = TileCount(height, step);
    const int total = 8 * columns * rows;
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    TPlaneProgress progress(target);
    if (!progress.Report(total, 0)) return false;
    TSyncCounter counter(std::max(1, std::min(ThreadCount(), rows)));
    counter.ParCall([&] {
        TTileBuffers buffers;
        double* tile = buffers.Tile.data();
        for (int ty = counter.NextIndex(); ty < rows && !progress.Stopped(); ty = counter.NextIndex()) {
            // Bottom is passed as the low end and Top as the high one, since row indices grow from
            // Bottom to Top.
            if (bounds.Empty() || !Overlaps(ty * step, ty * step + step - 1, bounds.Bottom, bounds.Top))
                continue;
            for (int tx = 0; tx < columns; ++tx) {
                if (!Overlaps(tx * step, tx * step + step - 1, bounds.Left, bounds.Right)) continue;
                CopyWindow(source, tx * step - half, ty * step - half, kTile, tile);
                buffers.Transform(buffers.Tile, 1);
                // With d a tap's offset, a plain product weights source pixel p - d, a product
                // with the conjugate kernel spectrum pixel p + d. The margin is the same on all
                // sides and serves both. The factor 2 / 16384 makes up for the gain of the
                // transform pair; inv later removes only the kernel sum.
                if (plainProduct)
                    SpectrumMultiply(kTileCount, buffers.Tile, k.Spectrum, 2.0 / kTileCount);
                else
                    SpectrumMultiplyConj(kTileCount, buffers.Tile, k.Spectrum, 2.0 / kTileCount);
                buffers.Transform(buffers.Tile, -2);
                for (int i = 0; i < step && ty * step + i < height; ++i) {
                    float* row = target.PixelAddr(0, ty * step + i);
                    // Skips the margin: with a radius of 42, tile rows and columns 42 to 85 are
                    // kept, and their farthest taps still land inside the tile.
                    const double* kept = tile + (i + half) * kTile + half;
                    for (int j = 0; j < step && tx * step + j < width; ++j)
                        row[tx * step + j] = static_cast<float>(kept[j] * inv);
                }
                // Leaves only the current tile row; the test of Stopped() in the outer loop then
                // ends the worker.
                if (!progress.Report(total, 8 * (tx + ty * columns))) break;
            }
        }
    });
    target.MaskBlendRows(source, kTile);
    return !progress.Stopped();
}

bool ConvolveFFT128(TQImage& target, const TQImage& source, const TBWImage& kernel, bool plainProduct,
                    bool deconvolve) {
    return EachPlane(target, [&](TBWImage& plane, int index) {
        return ConvolveFFT128BW(plane, SourcePlane(source, index), kernel, plainProduct, deconvolve);
    });
}

namespace {
constexpr int kBlock = 64;
// A real column of 64 samples has 33 distinct frequencies, whose real and imaginary parts take 66
// rows. Pixels and kernel taps fill only the first 64.
constexpr int kBlockRows = 66;

void NewBlock(TBWImage& block) {
    block.SetSize(kBlock, kBlockRows);
    if (block.IsAllocated()) block.Fill(0);
}

void ForwardBlock(TBWImage& block, bool useSSE) {
    Block64ColumnPass(block, useSSE);
    Block64RowPass(block, false, useSSE);
}

// The edge measure of the adaptive blend at one pixel.
float Gradient(const TBWImage& p, int x, int y) {
    // The reads reach two pixels out, mirrored at the border; a flat neighbourhood gives 0.
    return std::abs(p.GetPixelMirrored(x, y - 2) - p.GetPixelMirrored(x, y + 2)) +
           std::abs(p.GetPixelMirrored(x - 2, y) - p.GetPixelMirrored(x + 2, y)) +
           std::abs(p.GetPixelMirrored(x + 1, y - 1) - p.GetPixelMirrored(x + 1, y + 1)) +
           std::abs(p.GetPixelMirrored(x - 1, y - 1) - p.GetPixelMirrored(x - 1, y + 1));
}

struct TBlendParameters {
    bool Adaptive, HighPass;
    float Gain, Limit, Floor;
};

// Adaptive weights of the kept pixels of a tile: min(gain * S, limit) + floor, S the 3 x 3 sum of
// the gradient measure; weights[(i) * step + j] for target pixel (x0 + j, y0 + i).
void AdaptiveWeights(const TBWImage& source, int x0, int y0, int step, const TBlendParameters& blend,
                     std::vector<float>& gradient, std::vector<float>& weights) {
    // One pixel more on each side than the kept area, so that the 3 x 3 sums of the outermost
    // pixels have all nine terms. The caller sizes gradient for side * side and weights for step *
    // step.
    const int side = step + 2;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            gradient[i * side + j] = Gradient(source, x0 + j - 1, y0 + i - 1);
    for (int i = 0; i < step; ++i)
        for (int j = 0; j < step; ++j) {
            // Entry (i, j) of gradient belongs to pixel (x0 + j - 1, y0 + i - 1), so offsets 0 to
            // 2 are centred on the target pixel.
            float s = 0;
            for (int di = 0; di < 3; ++di)
                for (int dj = 0; dj < 3; ++dj)
                    s += gradient[(i + di) * side + j + dj];
            weights[i * step + j] = std::min(blend.Gain * s, blend.Limit) + blend.Floor;
        }
}
} // namespace

void ConvolveFFT64BW(TBWImage& target, const TBWImage& source, const TBWImage& kernel, float adaptive,
                     float opacity, bool useSSE, bool highPass) {
    if (kernel.Width() != kernel.Height() || !kernel.IsAllocated() || !target.IsAllocated() ||
        !source.SameSize(target))
        return;
    float low, high;
    GetPercentileRange(source, low, high, 0.1, 0.6);
    // The lower bound of 1 keeps Gain finite on a uniform plane.
    const float range = std::clamp(high - low, 1.0f, 1e25f);
    // The limit of 41 taps gives half = 20 and leaves 64 - 40 = 24 kept pixels per block side.
    const int size = std::clamp(kernel.Width(), 1, 41), half = (size - 1) / 2;
    TBWImage k(0);
    NewBlock(k);
    if (!k.IsAllocated()) return;
    // Moves the kernel centre to (0, 0) and wraps the taps before it to the far end, so the result
    // is not shifted. For size 5, i = 0 to 2 reads taps 2 to 4, i = 62 and 63 read taps 0 and 1,
    // and the rest stays 0.
    for (int j = 0; j < kBlock; ++j)
        for (int i = 0; i < kBlock; ++i) {
            const int kx = (half + i) % kBlock, ky = (half + j) % kBlock;
            if (kx < size && ky < size) *k.PixelAddr(i, j) = kernel.GetPixel(kx, ky);
        }
    ForwardBlock(k, useSSE);

    TBlendParameters blend{adaptive > 0, highPass, 0, 1 - opacity / 100, 0};
    if (blend.Adaptive) {
        // Dividing by the range makes the weights independent of the plane's brightness scale.
        // With adaptive 20 and range 55 the gain is 1.1 / 1100 = 0.001, so a gradient sum of 500
        // gives a weight of 0.5 before the limit.
        blend.Gain = 1 / (adaptive * range / 1.1f);
        if (highPass) blend.Floor = opacity / 100;
    }
    const int step = kBlock - 2 * half;
    const int width = target.Width(), height = target.Height();
    const int columns = TileCount(width, step), rows = TileCount(height, step);
    TPlaneRect bounds;
    target.GetMaskBounds(bounds);
    TSyncCounter counter(std::max(1, std::min(ThreadCount(), rows)));
    counter.ParCall([&] {
        TBWImage tile(0);
        NewBlock(tile);
        // Leaves before drawing a row index, so no row is claimed and then left undone.
        if (!tile.IsAllocated()) return;
        std::vector<float> gradient, weights;
        if (blend.Adaptive) {
            gradient.resize(static_cast<size_t>(step + 2) * (step + 2));
            weights.resize(static_cast<size_t>(step) * step);
        }
        for (int ty = counter.NextIndex(); ty < rows; ty = counter.NextIndex()) {
            if (bounds.Empty() || !Overlaps(ty * step, ty * step + step - 1, bounds.Bottom, bounds.Top))
                continue;
            for (int tx = 0; tx < columns; ++tx) {
                if (!Overlaps(tx * step, tx * step + step - 1, bounds.Left, bounds.Right)) continue;
                // Writes 64 x 64 floats from Data() on, which relies on the block being exactly
                // kBlock wide with its rows following each other.
                CopyWindow(source, tx * step - half, ty * step - half, kBlock, tile.Data());
                if (blend.Adaptive)
                    AdaptiveWeights(source, tx * step, ty * step, step, blend, gradient, weights);
                ForwardBlock(tile, useSSE);
                Block64Multiply(tile, k, useSSE);
                // The inverse undoes the passes in reverse order, rows before columns.
                Block64RowPass(tile, true, useSSE);
                Block64InverseColumnPass(tile, useSSE);
                for (int i = 0; i < step && ty * step + i < height; ++i) {
                    const int y = ty * step + i;
                    float* out = target.PixelAddr(0, y);
                    const float* in = source.PixelAddr(0, y);
                    const float* f = tile.PixelAddr(half, half + i);
                    for (int j = 0; j < step && tx * step + j < width; ++j) {
                        const int x = tx * step + j;
                        // Without the adaptive blend the filtered value is taken as it is, and
                        // opacity has no effect.
                        if (!blend.Adaptive) {
                            out[x] = f[j];
                        } else {
                            const float w = weights[i * step + j];
                            // The weight grows with the gradient but means opposite things. At
                            // opacity 30 the low pass keeps a source share from 0 in flat areas to
                            // 0.7 at edges; the high pass takes a filtered share from 0.3 in flat
                            // areas to 1 at edges.
                            out[x] = highPass ? in[x] + (f[j] - in[x]) * w : f[j] + (in[x] - f[j]) * w;
                        }
                    }
                }
            }
        }
    });
    target.MaskBlendRows(source, kBlock);
}

void ConvolveFFT64(TQImage& target, const TQImage& source, TBWImage& kernel, float adaptive, float opacity,
                   bool highPass) {
    double sum = kernel.Sum();
    if (sum == 0) sum = 1;
    // ConvolveFFT64BW applies no scale of its own, so the kernel carries both its normalisation
    // and that of the block transforms. The caller's kernel is changed in place.
    kernel.MulValue(static_cast<float>(1 / (sum * 16384)));
    const bool useSSE = target.IsLargeImage() && UseSSE();
    if (target.IsColor()) {
        ConvolveFFT64BW(target.RedPlane(), source.RedPlane(), kernel, adaptive, opacity, useSSE, highPass);
        ConvolveFFT64BW(target.BluePlane(), source.BluePlane(), kernel, adaptive, opacity, useSSE, highPass);
    }
    ConvolveFFT64BW(target.Plane1(), source.Plane1(), kernel, adaptive, opacity, useSSE, highPass);
}

void LowPassFilter(TQImage& target, const TQImage& source, TBWImage& kernel, int strength, int adaptive,
                   int opacity) {
    // Also keeps the division by strength below from meeting zero; the kernel is left untouched
    // here.
    if (strength <= 0) {
        source.CopyPixelsTo(target);
        return;
    }
    double k = 0.35 / (strength / 100.0);
    if (adaptive > 0) k /= 0.78;
    // The radius is where 1000 * exp(-k * d) falls to 1. Strength 50 gives k = 0.7 and 6.908 / 0.7
    // = 9.87, so radius 10; with adaptive on, k = 0.897 and the radius is 8. The upper limit of 15
    // makes 31 taps, within the 41 that ConvolveFFT64BW accepts.
    const int radius = std::clamp(static_cast<int>(std::nearbyint(std::log(1000.0) / k)), 3, 15);
    const int size = 2 * radius + 1;
    kernel.SetSize(size, size);
    if (!kernel.IsAllocated()) return;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const double d = std::hypot(i - radius, j - radius);
            const double w = 1000 * std::exp(-k * d);
            *kernel.PixelAddr(i, j) = w < 1 || d > radius + 0.5 ? 0.0f : static_cast<float>(w);
        }
    ConvolveFFT64(target, source, kernel, static_cast<float>(adaptive), static_cast<float>(opacity), false);
}

void HighPassFilter(TQImage& target, const TQImage& source, TBWImage& kernel, int strength, int adaptive,
                    int opacity) {
    if (strength <= 0) {
        source.CopyPixelsTo(target);
        return;
    }
    constexpr int size = 7, centre = 3;
    kernel.SetSize(size, size);
    if (!kernel.IsAllocated()) return;
    kernel.Fill(0);
    double ring = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx == 0 && dy == 0) continue;
            // Only the eight direct neighbours get weight: 900 at distance 1 and about 486 on the
            // diagonals. From distance 2 on the value is negative and set to 0.
            double c = (1.9 - std::hypot(dx, dy)) * 1000;
            if (c < 1) c = 0;
            ring += c;
            *kernel.PixelAddr(centre + dx, centre + dy) = static_cast<float>(-c);
        }
    // Must come before the centre is set: it brings the ring alone to a sum of -1. The centre is
    // always above 1.15, so the total stays positive. At strength 100 it is about 1.184, the total
    // 0.184, and after normalisation the centre weighs about 6.4 against a ring of -5.4.
    kernel.MulValue(static_cast<float>(1 / ring));
    *kernel.PixelAddr(centre, centre) = static_cast<float>(5 * std::exp(-5 * strength / 100.0) + 1.15);
    float amount = 0;
    // Adaptive 50 becomes 51 and 100 becomes 104; 0 stays 0, which switches the blend off.
    if (adaptive > 0)
        amount = static_cast<float>(std::nearbyint(adaptive + 1 + 3 * std::pow(adaptive / 100.0, 3)));
    ConvolveFFT64(target, source, kernel, amount, static_cast<float>(opacity), true);
}
