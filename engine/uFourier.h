#pragma once
// The Fourier engines of the system, each on caller-owned buffers and allocating nothing:
// - a double transform of power-of-two length (complex, and real on top of it) with the spectrum
//   products of convolution, correlation and regularised inversion;
// - direct unitary coefficients of any length in single precision;
// - a single-precision 64 x 64 transform of real blocks held in a 64 x 66 plane.
// The engines are independent: none calls another.
#include <complex>
#include <cstdint>
#include <span>

class TBWImage;

// Double transform. Complex data are (re, im) pairs; a real spectrum is packed in place: a[0] the
// zero-frequency term, a[1] the Nyquist term, a[2k], a[2k+1] frequency k. Forward is e^{+2 pi i jk/N},
// backward e^{-2 pi i jk/N}. A table built for nw serves every complex length up to 2 nw; ip is
// scratch of at least 2 + sqrt(complex length) entries. Arrays too short for the length leave the
// data unchanged.

// Twiddle table of nw doubles (nw a power of two): a quarter circle in bit-reversed order.
void FFTMakeTable(int nw, std::span<int32_t> ip, std::span<double> w);
// nc complex values; sign >= 0 forward, < 0 backward; sign -1 also divides by nc.
void ComplexFFT(int nc, int sign, std::span<int32_t> ip, std::span<const double> w, std::span<double> a);
// sign 1: n reals to their packed spectrum; any other sign: backward, n/2 times the real sequence
// (sign -1: the sequence itself).
void RealFFT(int n, int sign, std::span<int32_t> ip, std::span<const double> w, std::span<double> a);
// a := scale * a * k on packed spectra of n reals.
void SpectrumMultiply(int n, std::span<double> a, std::span<const double> k, double scale);
// a := scale * a * conj(k).
void SpectrumMultiplyConj(int n, std::span<double> a, std::span<const double> k, double scale);
// The packed spectrum of a blur kernel whose values sum to s replaced by its regularised inverse.
void SpectrumRegularizedInverse(int n, std::span<double> k, double s);

// Direct coefficients, scaled by 1/sqrt(n); sums in single precision.
using TComplexF = std::complex<float>;
// Coefficient k (0 <= k <= n/2) of n real samples, n even.
void DFTRealCoefficient(float& re, float& im, int k, std::span<const float> x, int n);
// Sample r of the inverses of two real sequences at once: s[2k] = (Re_k first, Re_k second),
// s[2k+1] = (Im_k first, Im_k second) for k = 0..n/2.
void DFTRealInverseAt(float& u, float& v, int r, std::span<const TComplexF> s, int n);
// sum z_j e^{-+2 pi i jk/n} / sqrt(n), the minus sign when inverse is false.
void DFTComplexCoefficient(float& re, float& im, int k, bool inverse, std::span<const TComplexF> z, int n);
// For even n, coefficients k and k + n/2 at once.
void DFTComplexCoefficientPair(float& reK, float& imK, float& reM, float& imM, bool inverse,
                               std::span<const TComplexF> z, int n, int k);

// 64 x 64 block transform of a plane 64 wide and 66 high (other planes are left unchanged).
// After the forward passes, rows 2 ky and 2 ky + 1 hold real and imaginary parts of vertical
// frequency ky = 0..32, column kx; the values are twice the plain DFT (e^-), the backward passes
// are unscaled (e^+), so a round trip multiplies by 8192.
void Block64ColumnPass(TBWImage& block, bool useSSE);
void Block64RowPass(TBWImage& block, bool inverse, bool useSSE);
void Block64InverseColumnPass(TBWImage& block, bool useSSE);
// block := block * kernel for each of the 33 x 64 complex values.
void Block64Multiply(TBWImage& block, const TBWImage& kernel, bool useSSE);
