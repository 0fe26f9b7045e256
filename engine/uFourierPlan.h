#pragma once
// A complex transform of any length for the image spectrum: mixed radix (4, 2, 3, 5 and small odd
// primes) in self-sorting stages, and Bluestein's chirp convolution when a large prime factor
// remains. It runs kFourierLanes independent transforms in lock step, one per lane of a vector; where
// the processor has AVX2 and the SSE switch is on, the stages run on whole 256-bit registers, and
// with AVX-512 on 512-bit ones that hold a whole element; every lane gets the same operations, so
// all paths give the same values.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Aligned for whole-register loads on both paths (without AVX the compiler would align it to 16 only).
using TFourierLane = double __attribute__((vector_size(32), aligned(32)));
constexpr int kFourierLanes = 4;

// One element a cache line, so that an AVX-512 register takes it whole.
struct alignas(64) TLaneComplex {
    TFourierLane Re, Im;
};

class TFourierPlan {
public:
    explicit TFourierPlan(int length);
    ~TFourierPlan();
    TFourierPlan(const TFourierPlan&) = delete;
    TFourierPlan& operator=(const TFourierPlan&) = delete;

    int Length() const { return length_; }
    // Lane elements of work space that Forward needs beside the data.
    size_t WorkSize() const;
    // data[j] := sum_k data[k] e^{-2 pi i jk/n}, unscaled; work holds WorkSize() elements.
    void Forward(TLaneComplex* data, TLaneComplex* work) const;
    // Whether the processor has AVX2 and the SSE switch is on: code moving lanes in and out of the
    // transform then runs on 256-bit registers (the stages on 256- or 512-bit ones).
    static bool OnAVX2();

private:
    struct TStage {
        int Radix, SubLength, Stride;
        size_t Twiddles, Roots;
    };
    void AddTurn(int64_t numerator, int denominator);
    void Stockham(TLaneComplex* data, TLaneComplex* work) const;
    void Bluestein(TLaneComplex* data, TLaneComplex* work) const;

    int length_;
    std::vector<TStage> stages_;
    // Per stage and sub-index j: e^{-2 pi i jk/l} for k = 1 .. radix - 1, as (re, im); a generic
    // radix p then has its roots e^{-2 pi i t/p}.
    std::vector<double> twiddles_;
    // Bluestein: the chirp e^{-pi i j^2/n} and the transformed conjugate chirp, divided by its length.
    std::unique_ptr<TFourierPlan> inner_;
    std::vector<double> chirp_;
    std::vector<double> filter_;
};
