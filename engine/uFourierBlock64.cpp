// The 64 x 64 block transform. One code serves both paths: the plain path runs it on single floats,
// the SSE path on vectors of four, that is four columns or four rows in lock step.
#include "core/ImaBW.h"
#include "engine/uFourier.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
constexpr int kSize = 64;
constexpr int kRows = 66;
constexpr int kFrequencies = 33;

using TFloat4 = float __attribute__((vector_size(16)));

template <class V> constexpr int kLanes = 1;
template <> constexpr int kLanes<TFloat4> = 4;

// Reads as many consecutive floats as V has lanes; going through memcpy, p needs no 16-byte
// alignment.
template <class V> V Load(const float* p) {
    if constexpr (kLanes<V> == 1) {
        return *p;
    } else {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}

template <class V> void Store(float* p, V v) {
    if constexpr (kLanes<V> == 1) {
        *p = v;
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

template <class V> struct TBlockComplex { V Re, Im; };

struct TBlockTables {
    // 28 pairs are enough: of the 64 six-bit indices, 8 read the same in both directions and stay
    // put, the other 56 form pairs.
    std::array<std::array<uint8_t, 2>, 28> Swaps{};
    // Stage s (span 2^s) starts at entry 2^s - 1: e^{-i pi m / 2^s}, and the conjugates.
    std::array<float, 63> ForwardRe{}, ForwardIm{}, BackwardIm{};

    TBlockTables() {
        int count = 0;
        for (int i = 0; i < kSize; ++i) {
            int r = 0;
            for (int b = 0; b < 6; ++b)
                if (i & (1 << b)) r |= 32 >> b;
            // Keeping r > i records each pair once; a second entry would swap it back. Index 1
            // pairs with 32, index 3 with 48.
            if (r > i) Swaps[count++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(r)};
        }
        for (int span = 1, base = 0; span < kSize; base += span, span *= 2)
            for (int m = 0; m < span; ++m) {
                const double angle = std::numbers::pi * m / span;
                ForwardRe[base + m] = static_cast<float>(std::cos(angle));
                ForwardIm[base + m] = static_cast<float>(-std::sin(angle));
                BackwardIm[base + m] = -ForwardIm[base + m];
            }
    }
};

const TBlockTables& Tables() {
    static const TBlockTables tables;
    return tables;
}

// 64-point complex transform in place, e^- forward and e^+ backward, unscaled.
template <class V> void Transform64(TBlockComplex<V>* z, bool backward) {
    const TBlockTables& t = Tables();
    for (const auto& s : t.Swaps)
        std::swap(z[s[0]], z[s[1]]);
    const float* wImTable = backward ? t.BackwardIm.data() : t.ForwardIm.data();
    // Each pass joins transforms of length span into ones of length 2 span, six passes in all. The
    // bit-reversed reordering above must come first, so that the passes leave the outputs in
    // natural order.
    for (int span = 1, base = 0; span < kSize; base += span, span *= 2)
        for (int m = 0; m < span; ++m) {
            const float wr = t.ForwardRe[base + m], wi = wImTable[base + m];
            for (int g = m; g < kSize; g += 2 * span) {
                TBlockComplex<V>& a = z[g];
                TBlockComplex<V>& b = z[g + span];
                const V tr = b.Re * wr - b.Im * wi;
                const V ti = b.Re * wi + b.Im * wr;
                // b is written first because both results need the old a; the old b lives on in tr
                // and ti.
                b.Re = a.Re - tr;
                b.Im = a.Im - ti;
                a.Re = a.Re + tr;
                a.Im = a.Im + ti;
            }
        }
}

// The height matters as much as the width: the column pass writes rows 64 and 65, past the 64 rows
// it reads.
bool IsBlock(const TBWImage& block) {
    return block.Width() == kSize && block.Height() == kRows && block.IsAllocated();
}

// Columns c and c + 32 of a lane group travel as one complex column.
template <class V> void ColumnGroup(TBWImage& block, int c) {
    // Two real columns x and y make z = x + iy, so one transform serves both. All 64 rows are
    // loaded before any is stored, so the result can overwrite the block.
    TBlockComplex<V> z[kSize];
    for (int y = 0; y < kSize; ++y)
        z[y] = {Load<V>(block.PixelAddr(c, y)), Load<V>(block.PixelAddr(c + 32, y))};
    Transform64(z, false);
    for (int ky = 0; ky < kFrequencies; ++ky) {
        const TBlockComplex<V>& p = z[ky];
        // Conjugate symmetry separates the columns: z[ky] + conj(z[64 - ky]) is twice the spectrum
        // of column c, and -i times the difference twice that of c + 32. The modulo maps ky = 0 to
        // itself; there and at ky = 32 p and q coincide, so rows 1 and 65 become zero.
        const TBlockComplex<V>& q = z[(kSize - ky) % kSize];
        Store(block.PixelAddr(c, 2 * ky), p.Re + q.Re);
        Store(block.PixelAddr(c, 2 * ky + 1), p.Im - q.Im);
        Store(block.PixelAddr(c + 32, 2 * ky), p.Im + q.Im);
        Store(block.PixelAddr(c + 32, 2 * ky + 1), q.Re - p.Re);
    }
}

// Rebuilds z = X + iY from the two half spectra, so the backward transform yields column c as its
// real part and column c + 32 as its imaginary part. Rows 64 and 65 keep their spectrum values.
template <class V> void InverseColumnGroup(TBWImage& block, int c) {
    TBlockComplex<V> z[kSize];
    for (int ky = 0; ky < kFrequencies; ++ky) {
        const V xr = Load<V>(block.PixelAddr(c, 2 * ky)), xi = Load<V>(block.PixelAddr(c, 2 * ky + 1));
        const V yr = Load<V>(block.PixelAddr(c + 32, 2 * ky)),
                yi = Load<V>(block.PixelAddr(c + 32, 2 * ky + 1));
        z[ky] = {xr - yi, xi + yr};
        // The upper half follows by symmetry as conj(X) + i conj(Y). Frequencies 0 and 32 are
        // their own mirrors; for 0 the index would be 64, one past the array.
        if (ky > 0 && ky < 32) z[kSize - ky] = {xr + yi, yr - xi};
    }
    Transform64(z, true);
    for (int y = 0; y < kSize; ++y) {
        Store(block.PixelAddr(c, y), z[y].Re);
        Store(block.PixelAddr(c + 32, y), z[y].Im);
    }
}

// Rows 2 ky, 2 ky + 1 for ky = first .. first + lanes - 1, gathered across the lanes.
template <class V> void RowGroup(TBWImage& block, int first, bool inverse) {
    constexpr int lanes = kLanes<V>;
    TBlockComplex<V> z[kSize];
    for (int x = 0; x < kSize; ++x) {
        float re[lanes], im[lanes];
        // Lane neighbours lie two rows apart, not side by side in memory, so they are collected
        // one by one.
        for (int l = 0; l < lanes; ++l) {
            re[l] = *block.PixelAddr(x, 2 * (first + l));
            im[l] = *block.PixelAddr(x, 2 * (first + l) + 1);
        }
        z[x] = {Load<V>(re), Load<V>(im)};
    }
    Transform64(z, inverse);
    for (int x = 0; x < kSize; ++x) {
        float re[lanes], im[lanes];
        Store(re, z[x].Re);
        Store(im, z[x].Im);
        for (int l = 0; l < lanes; ++l) {
            *block.PixelAddr(x, 2 * (first + l)) = re[l];
            *block.PixelAddr(x, 2 * (first + l) + 1) = im[l];
        }
    }
}

template <class V> void ColumnPass(TBWImage& block, bool inverse) {
    for (int c = 0; c < 32; c += kLanes<V>) {
        if (inverse)
            InverseColumnGroup<V>(block, c);
        else
            ColumnGroup<V>(block, c);
    }
}

template <class V> void RowPass(TBWImage& block, bool inverse) {
    int ky = 0;
    // With vectors, eight groups cover ky = 0..31, and ky = 32 is left for the float version
    // below.
    for (; ky + kLanes<V> <= kFrequencies; ky += kLanes<V>)
        RowGroup<V>(block, ky, inverse);
    for (; ky < kFrequencies; ++ky)
        RowGroup<float>(block, ky, inverse);
}

template <class V> void Multiply(TBWImage& block, const TBWImage& kernel) {
    for (int ky = 0; ky < kFrequencies; ++ky) {
        float* re = block.PixelAddr(0, 2 * ky);
        float* im = block.PixelAddr(0, 2 * ky + 1);
        const float* kre = kernel.PixelAddr(0, 2 * ky);
        const float* kim = kernel.PixelAddr(0, 2 * ky + 1);
        for (int x = 0; x < kSize; x += kLanes<V>) {
            const V ar = Load<V>(re + x), ai = Load<V>(im + x);
            const V br = Load<V>(kre + x), bi = Load<V>(kim + x);
            Store(re + x, ar * br - ai * bi);
            Store(im + x, ar * bi + ai * br);
        }
    }
}
} // namespace

// A filtering run goes column pass, row pass, multiply, inverse row pass, inverse column pass: the
// row pass expects the paired real and imaginary rows that the column pass lays out.
void Block64ColumnPass(TBWImage& block, bool useSSE) {
    if (!IsBlock(block)) return;
    useSSE ? ColumnPass<TFloat4>(block, false) : ColumnPass<float>(block, false);
}

void Block64RowPass(TBWImage& block, bool inverse, bool useSSE) {
    if (!IsBlock(block)) return;
    useSSE ? RowPass<TFloat4>(block, inverse) : RowPass<float>(block, inverse);
}

void Block64InverseColumnPass(TBWImage& block, bool useSSE) {
    if (!IsBlock(block)) return;
    useSSE ? ColumnPass<TFloat4>(block, true) : ColumnPass<float>(block, true);
}

void Block64Multiply(TBWImage& block, const TBWImage& kernel, bool useSSE) {
    // Only size and allocation are checked; the kernel must already be transformed to the same row
    // layout.
    if (!IsBlock(block) || !IsBlock(kernel)) return;
    useSSE ? Multiply<TFloat4>(block, kernel) : Multiply<float>(block, kernel);
}
