/*
 * Computes fast in-place Fourier transforms of power-of-two length, combines their spectra, and
 * evaluates single coefficients directly for other lengths. FFTMakeTable must fill w before
 * ComplexFFT or RealFFT is called, while ip is scratch space that BitReverse rewrites on each use.
 * RealFFT runs a complex transform of half the length and packs its result as two real end terms
 * followed by complex pairs, the layout the Spectrum functions expect. The DFT functions need no
 * table: they step a TRotor through the angles and scale by 1/sqrt(n). Unsuitable lengths or short
 * arrays make the fast functions return without touching the data, and the DFT functions return
 * zeros.
 */
#include "engine/uFourier.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {
// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, but 12 & 11 is 8. Zero and
// negative values are refused first.
bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Counts trailing zero bits, which equals the logarithm for powers of two alone, so callers test
// IsPowerOfTwo beforehand.
int Log2(int n) {
    return std::countr_zero(static_cast<unsigned>(n));
}

uint32_t ReverseBits(uint32_t v, int bits) {
    // Without this return the final shift would be by 32, which is undefined for a 32-bit value.
    if (bits == 0) return 0;
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    // After the swaps within each byte, reversing the bytes completes a 32-bit reversal; the shift
    // then brings the wanted bits down. For v = 1 and bits = 3 that is 0x80000000 >> 29 = 4.
    v = __builtin_bswap32(v);
    return v >> (32 - bits);
}

// Puts the count (a power of two) complex values into bit-reversed order. The reversal is split
// into a low and a high half so that ip holds only the table of the shorter half.
void BitReverse(int count, std::span<int32_t> ip, double* a) {
    const int bits = Log2(count);
    const int lowBits = bits / 2, highBits = bits - lowBits;
    const int lowCount = 1 << lowBits;
    // The table starts at the third element, which is why IpLongEnough adds 2 to the table's
    // length.
    int32_t* rev = ip.data() + 2;
    for (int i = 0; i < lowCount; ++i)
        rev[i] = static_cast<int32_t>(ReverseBits(i, lowBits));
    for (int i = 0; i < count; ++i) {
        // For count 32 there are 2 low and 3 high bits. Index 1 has low = 1 and high = 0, so j =
        // rev[1] << 3 = 2 << 3 = 16, which is 00001 reversed.
        const int low = i & (lowCount - 1), high = i >> lowBits;
        // high has highBits bits: one more than lowBits when bits is odd.
        const int revHigh = highBits == lowBits ? rev[high] : ((high & 1) << lowBits) | rev[high >> 1];
        const int j = (rev[low] << highBits) | revHigh;
        // Each pair is met twice, once from either side; swapping only when j is larger keeps the
        // second visit from undoing the first.
        if (j > i) {
            std::swap(a[2 * i], a[2 * j]);
            std::swap(a[2 * i + 1], a[2 * j + 1]);
        }
    }
}

// Needs count to be a power of two. For 1024 values the table has 2^5 = 32 entries, so ip must
// hold 34.
bool IpLongEnough(std::span<int32_t> ip, int count) {
    return static_cast<int64_t>(ip.size()) >= 2 + (int64_t{1} << (Log2(count) / 2));
}

// Butterflies from the whole length down, natural order in and bit-reversed order out. Block b of
// a radix-2 level multiplies by e^{i pi r(b)}, r(b) being b read as a bit-reversed binary fraction;
// table position p holds e^{i pi r(p) / 2}, so block b takes position b / 2, times i for odd b, and
// the blocks walk the table in order. Two levels are done at once where they can be.
struct TTwiddle {
    double Re, Im;
};

// Multiplying by i turns (re, im) into (-im, re), so one table entry serves an even block and the
// odd block after it.
inline TTwiddle BlockTwiddle(const double* w, int b) {
    const double re = w[2 * (b >> 1)], im = w[2 * (b >> 1) + 1];
    return b & 1 ? TTwiddle{-im, re} : TTwiddle{re, im};
}

inline void MulTwiddle(const TTwiddle& t, double re, double im, double& outRe, double& outIm) {
    outRe = re * t.Re - im * t.Im;
    outIm = re * t.Im + im * t.Re;
}

// Here len is half the current block length in complex values. For nc = 16 it runs 8, 2 and the
// loop has done all four levels; for nc = 8 it runs 4, 1 and the last level is left to the radix-2
// step below.
void ForwardStages(int nc, const double* w, double* a) {
    int len = nc / 2;
    for (; len >= 2; len /= 4) {
        const int h = len / 2;
        for (int start = 0, b = 0; start < nc; start += 2 * len, ++b) {
            const TTwiddle z1 = BlockTwiddle(w, b);
            // At the next level block b splits into blocks 2b and 2b + 1, which share table
            // position b, so the entry is read directly.
            const TTwiddle z2 = {w[2 * b], w[2 * b + 1]};
            double* p0 = a + 2 * start;
            double* p1 = p0 + 2 * h;
            double* p2 = p1 + 2 * h;
            double* p3 = p2 + 2 * h;
            // All four inputs are combined into locals before the first write, which is what
            // allows the work to be done in place.
            for (int j = 0; j < 2 * h; j += 2) {
                double tr, ti, ur, ui;
                MulTwiddle(z1, p2[j], p2[j + 1], tr, ti);
                MulTwiddle(z1, p3[j], p3[j + 1], ur, ui);
                const double b0r = p0[j] + tr, b0i = p0[j + 1] + ti;
                const double b2r = p0[j] - tr, b2i = p0[j + 1] - ti;
                const double b1r = p1[j] + ur, b1i = p1[j + 1] + ui;
                const double b3r = p1[j] - ur, b3i = p1[j + 1] - ui;
                MulTwiddle(z2, b1r, b1i, tr, ti);
                MulTwiddle(z2, b3r, b3i, ur, ui);
                // The second child's twiddle is i times the first's: i (ur + i ui) = -ui + i ur.
                p0[j] = b0r + tr;
                p0[j + 1] = b0i + ti;
                p1[j] = b0r - tr;
                p1[j + 1] = b0i - ti;
                p2[j] = b2r - ui;
                p2[j + 1] = b2i + ur;
                p3[j] = b2r + ui;
                p3[j + 1] = b2i - ur;
            }
        }
    }
    if (len == 1) {
        for (int b = 0; b < nc / 2; ++b) {
            const TTwiddle z = BlockTwiddle(w, b);
            double* x = a + 4 * b;
            double tr, ti;
            MulTwiddle(z, x[2], x[3], tr, ti);
            x[2] = x[0] - tr;
            x[3] = x[1] - ti;
            x[0] += tr;
            x[1] += ti;
        }
    }
}

void NegateImaginary(int nc, double* a) {
    for (int i = 0; i < nc; ++i)
        a[2 * i + 1] = -a[2 * i + 1];
}
} // namespace

// Fills nw / 2 complex entries with angles from 0 up to, but not including, a quarter turn, and
// puts them in bit-reversed order. In that order the start of a longer table equals a shorter one,
// so a table also serves smaller transforms.
void FFTMakeTable(int nw, std::span<int32_t> ip, std::span<double> w) {
    if (nw < 3 || !IsPowerOfTwo(nw) || static_cast<int>(w.size()) < nw || !IpLongEnough(ip, nw / 2)) return;
    const int h = nw / 2;
    const double delta = std::atan(1.0) / h;
    w[0] = 1;
    w[1] = 0;
    // The entry at an eighth of a turn has equal cosine and sine. The loop fills the rest from
    // both ends, since cos(pi/2 - x) = sin(x).
    w[h] = w[h + 1] = std::cos(delta * h);
    for (int j = 2; j <= h - 2; j += 2) {
        w[j] = std::cos(delta * j);
        w[j + 1] = std::sin(delta * j);
        w[nw - j] = std::sin(delta * j);
        w[nw - j + 1] = std::cos(delta * j);
    }
    BitReverse(h, ip, w.data());
}

// The forward direction uses e^{+2 pi i jk/nc}. A sign of -1 divides by nc, so it undoes a forward
// call; other negative signs, such as the -2 from RealFFT, leave the result unscaled.
void ComplexFFT(int nc, int sign, std::span<int32_t> ip, std::span<const double> w, std::span<double> a) {
    if (nc < 2 || !IsPowerOfTwo(nc) || static_cast<int64_t>(a.size()) < 2 * int64_t{nc} ||
        static_cast<int64_t>(w.size()) < std::max(2, nc / 2) || !IpLongEnough(ip, nc))
        return;
    double* x = a.data();
    // The backward transform is the forward one between two conjugations.
    if (sign < 0) NegateImaginary(nc, x);
    ForwardStages(nc, w.data(), x);
    BitReverse(nc, ip, x);
    if (sign < 0) NegateImaginary(nc, x);
    if (sign == -1) {
        const double scale = 1.0 / nc;
        for (int i = 0; i < 2 * nc; ++i)
            x[i] *= scale;
    }
}

// A sign of 1 is forward and any other value is backward. The even samples act as real parts and
// the odd ones as imaginary parts of n / 2 complex values, and the loop separates or rejoins their
// spectra. Backward with -1 restores the input of a forward call.
void RealFFT(int n, int sign, std::span<int32_t> ip, std::span<const double> w, std::span<double> a) {
    if (n < 2 || !IsPowerOfTwo(n) || static_cast<int64_t>(a.size()) < n) return;
    const int nc = n / 2;
    if (static_cast<int64_t>(w.size()) < std::max(2, nc / 2) || !IpLongEnough(ip, nc)) return;
    const bool forward = sign == 1;
    double theta = std::numbers::pi / nc;
    double c2 = -0.5;
    if (forward) {
        ComplexFFT(nc, 1, ip, w, a);
    } else {
        theta = -theta;
        c2 = 0.5;
    }
    // This is cos(theta) - 1, written with the half angle so that small angles do not lose digits
    // to a subtraction from 1.
    const double wpr = -2 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
    const double wpi = std::sin(theta);
    double wr = 1 + wpr, wi = wpi;
    // Bins i and nc - i are handled together because each needs the other's old value. Bin n / 4
    // would be its own partner and comes out unchanged, so the loop stops before it.
    for (int i = 1; i < n / 4; ++i) {
        double* p = a.data() + 2 * i;
        double* q = a.data() + 2 * (nc - i);
        const double h1r = 0.5 * (p[0] + q[0]);
        const double h1i = 0.5 * (p[1] - q[1]);
        const double h2r = -c2 * (p[1] + q[1]);
        const double h2i = c2 * (p[0] - q[0]);
        p[0] = h1r + wr * h2r - wi * h2i;
        p[1] = h1i + wr * h2i + wi * h2r;
        q[0] = h1r - wr * h2r + wi * h2i;
        q[1] = -h1i + wr * h2i + wi * h2r;
        const double t = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + t * wpi + wi;
    }
    // The terms of frequency 0 and n / 2 are both real, so they share the first pair. For n = 2,
    // the values 1 and 2 become 3 and -1, and the backward branch gives 0.5 * (3 - 1) = 1 and 0.5
    // * (3 + 1) = 2.
    const double a0 = a[0], a1 = a[1];
    if (forward) {
        a[0] = a0 + a1;
        a[1] = a0 - a1;
    } else {
        a[0] = 0.5 * (a0 + a1);
        a[1] = 0.5 * (a0 - a1);
        ComplexFFT(nc, sign < 0 ? sign : -2, ip, w, a);
    }
}

namespace {
bool SpectraLongEnough(int n, std::span<const double> a, std::span<const double> k) {
    return n >= 2 && static_cast<int64_t>(a.size()) >= n && static_cast<int64_t>(k.size()) >= n;
}
} // namespace

void SpectrumMultiply(int n, std::span<double> a, std::span<const double> k, double scale) {
    if (!SpectraLongEnough(n, a, k)) return;
    // The first two values are separate real terms, not one complex number, so they are multiplied
    // one by one.
    a[0] *= scale * k[0];
    a[1] *= scale * k[1];
    for (int i = 2; i + 1 < n; i += 2) {
        const double re = a[i] * k[i] - a[i + 1] * k[i + 1];
        const double im = a[i] * k[i + 1] + a[i + 1] * k[i];
        a[i] = scale * re;
        a[i + 1] = scale * im;
    }
}

// Multiplies by the conjugate of k, which corresponds to a circular correlation where
// SpectrumMultiply gives a convolution.
void SpectrumMultiplyConj(int n, std::span<double> a, std::span<const double> k, double scale) {
    if (!SpectraLongEnough(n, a, k)) return;
    a[0] *= scale * k[0];
    a[1] *= scale * k[1];
    for (int i = 2; i + 1 < n; i += 2) {
        const double re = a[i] * k[i] + a[i + 1] * k[i + 1];
        const double im = a[i + 1] * k[i] - a[i] * k[i + 1];
        a[i] = scale * re;
        a[i + 1] = scale * im;
    }
}

// Replaces k by conj(k) / (|k|^2 + x) in place. The floor of 1e-6 keeps x positive even for s = 0,
// so a zero coefficient becomes 0 instead of a division by zero. With s = 1, x is 0.01 and a
// coefficient of 1 becomes about 0.99.
void SpectrumRegularizedInverse(int n, std::span<double> k, double s) {
    if (n < 2 || static_cast<int64_t>(k.size()) < n) return;
    const double x = std::max(s * s / 100, 1e-6);
    for (int i = 2; i + 1 < n; i += 2) {
        const double d = k[i] * k[i] + k[i + 1] * k[i + 1] + x;
        k[i] = k[i] / d;
        k[i + 1] = -k[i + 1] / d;
    }
    // The zero-frequency term is inverted without x, so the overall level is not damped; at 1e-9
    // or below it is left alone.
    if (k[0] > 1e-9) k[0] = 1 / k[0];
    k[1] = k[1] / (k[1] * k[1] + x);
}

namespace {
// The unit vector of angle 2 pi k / n, rotated once per sample.
struct TRotor {
    TRotor(int k, int n, bool inverse) {
        const double angle = 2 * std::numbers::pi * k / n;
        stepRe = std::cos(angle);
        stepIm = inverse ? std::sin(angle) : -std::sin(angle);
    }
    void Advance() {
        // The new re is held back in t because the line for im still needs the old one.
        const double t = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = t;
    }
    double stepRe, stepIm;
    double re = 1, im = 0;
};

float Unitary(int n) {
    return static_cast<float>(1 / std::sqrt(static_cast<double>(n)));
}
} // namespace

// Samples j and n - j have the same cosine and opposite sines, so one rotor step serves both.
// Samples 0 and n / 2 have no partner and are added separately, the latter with the sign (-1)^k.
void DFTRealCoefficient(float& re, float& im, int k, std::span<const float> x, int n) {
    re = im = 0;
    if (n < 2 || n % 2 != 0 || static_cast<int64_t>(x.size()) < n) return;
    TRotor rotor(k, n, true);
    float sumRe = x[0], sumIm = 0;
    for (int j = 1; j < n / 2; ++j) {
        rotor.Advance();
        sumRe += (x[j] + x[n - j]) * static_cast<float>(rotor.re);
        sumIm += (x[n - j] - x[j]) * static_cast<float>(rotor.im);
    }
    sumRe += (k % 2 == 0 ? 1.0f : -1.0f) * x[n / 2];
    re = sumRe * Unitary(n);
    im = sumIm * Unitary(n);
}

// Evaluates sample r of two real signals at once. For frequency k, s[2k] holds the real and s[2k +
// 1] the imaginary coefficient; the real parts of these elements belong to u and the imaginary
// parts to v. Frequencies 0 to n / 2 take n + 2 elements.
void DFTRealInverseAt(float& u, float& v, int r, std::span<const TComplexF> s, int n) {
    u = v = 0;
    if (n < 2 || n % 2 != 0 || static_cast<int64_t>(s.size()) < n + 2) return;
    TRotor rotor(r, n, true);
    float sumU = 0, sumV = 0;
    for (int k = 1; k < n / 2; ++k) {
        rotor.Advance();
        const float c = static_cast<float>(rotor.re), sn = static_cast<float>(rotor.im);
        sumU += s[2 * k].real() * c - s[2 * k + 1].real() * sn;
        sumV += s[2 * k].imag() * c - s[2 * k + 1].imag() * sn;
    }
    const float last = r % 2 == 0 ? 1.0f : -1.0f;
    // Inner frequencies count twice, standing also for their conjugate partners; 0 and n / 2 occur
    // once.
    u = (s[0].real() + 2 * sumU + s[n].real() * last) * Unitary(n);
    v = (s[0].imag() + 2 * sumV + s[n].imag() * last) * Unitary(n);
}

void DFTComplexCoefficient(float& re, float& im, int k, bool inverse, std::span<const TComplexF> z, int n) {
    re = im = 0;
    if (n < 1 || static_cast<int64_t>(z.size()) < n) return;
    TRotor rotor(k, n, inverse);
    float sumRe = 0, sumIm = 0;
    for (int j = 0; j < n; ++j) {
        const float c = static_cast<float>(rotor.re), sn = static_cast<float>(rotor.im);
        sumRe += z[j].real() * c - z[j].imag() * sn;
        sumIm += z[j].real() * sn + z[j].imag() * c;
        // The rotor advances after use, since sample 0 needs the starting value of 1.
        rotor.Advance();
    }
    re = sumRe * Unitary(n);
    im = sumIm * Unitary(n);
}

// Gets coefficient k in reK and imK and coefficient k + n / 2 in reM and imM from one pass; for n
// = 4 and k = 1 these are 1 and 3.
void DFTComplexCoefficientPair(float& reK, float& imK, float& reM, float& imM, bool inverse,
                               std::span<const TComplexF> z, int n, int k) {
    reK = imK = reM = imM = 0;
    if (n < 2 || n % 2 != 0 || static_cast<int64_t>(z.size()) < n) return;
    // e^{-+2 pi i j (k + n/2)/n} = (-1)^j e^{-+2 pi i jk/n}: the two coefficients are the sum and the
    // difference of the even- and odd-indexed parts.
    TRotor rotor(k, n, inverse);
    float evenRe = 0, evenIm = 0, oddRe = 0, oddIm = 0;
    for (int j = 0; j < n; j += 2) {
        float c = static_cast<float>(rotor.re), sn = static_cast<float>(rotor.im);
        evenRe += z[j].real() * c - z[j].imag() * sn;
        evenIm += z[j].real() * sn + z[j].imag() * c;
        rotor.Advance();
        c = static_cast<float>(rotor.re);
        sn = static_cast<float>(rotor.im);
        oddRe += z[j + 1].real() * c - z[j + 1].imag() * sn;
        oddIm += z[j + 1].real() * sn + z[j + 1].imag() * c;
        rotor.Advance();
    }
    const float scale = Unitary(n);
    reK = (evenRe + oddRe) * scale;
    imK = (evenIm + oddIm) * scale;
    reM = (evenRe - oddRe) * scale;
    imM = (evenIm - oddIm) * scale;
}
