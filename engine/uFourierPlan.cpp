/*
 * Computes forward DFTs (e^-) of any length in place, on elements that carry four independent
 * double-precision sequences side by side. Building a plan factors the length: if 4, 2 and odd
 * primes up to 31 suffice, it becomes a list of self-sorting stages with their twiddles, otherwise
 * a chirp convolution over an inner power-of-two plan. Forward follows that choice and needs a
 * separate work buffer of WorkSize() elements from the caller. The stage code is compiled three
 * times, and the processor together with UseSSE() decides at each call which copy runs.
 */
#include "engine/uFourierPlan.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// Odd primes up to this are done by a direct butterfly; a larger factor goes to the chirp path.
constexpr int kMaxRadix = 31;

using TLane = TFourierLane;

// The arithmetic of the butterflies on one lane element, written once for two forms of it: TLaneOps
// keeps its real and imaginary lane vectors apart (the plain and the AVX2 path), TPackedOps holds
// both in one vector of eight, real parts first (the AVX-512 path). Every lane gets the same
// operations in both: x - y*w is x + y*(-w), and the sums only change their order of operands.
struct TLaneOps {
    using T = TLaneComplex;
    static const T& Load(const TLaneComplex* p) { return *p; }
    static void Store(TLaneComplex* p, const T& v) { *p = v; }
    static T Add(const T& a, const T& b) { return {a.Re + b.Re, a.Im + b.Im}; }
    static T Sub(const T& a, const T& b) { return {a.Re - b.Re, a.Im - b.Im}; }
    static T Scale(const T& a, double s) { return {a.Re * s, a.Im * s}; }
    static T Mul(const T& a, double wr, double wi) { return {a.Re * wr - a.Im * wi, a.Re * wi + a.Im * wr}; }
    // Times -i.
    static T MinusI(const T& a) { return {a.Im, -a.Re}; }
};

using TPacked = double __attribute__((vector_size(64)));
static_assert(sizeof(TPacked) == sizeof(TLaneComplex), "one packed vector per lane element");

struct TPackedOps {
    using T = TPacked;
    static T Load(const TLaneComplex* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(TLaneComplex* p, const T& v) { std::memcpy(p, &v, sizeof v); }
    static T Add(const T& a, const T& b) { return a + b; }
    static T Sub(const T& a, const T& b) { return a - b; }
    static T Scale(const T& a, double s) { return a * s; }
    // The shuffle exchanges the halves to (Im, Re) and cross carries the signs: the first half
    // becomes Re wr - Im wi, the second Im wr + Re wi.
    static T Mul(const T& a, double wr, double wi) {
        const T cross = {-wi, -wi, -wi, -wi, wi, wi, wi, wi};
        return a * wr + __builtin_shufflevector(a, a, 4, 5, 6, 7, 0, 1, 2, 3) * cross;
    }
    static T MinusI(const T& a) { return __builtin_shufflevector(a, -a, 4, 5, 6, 7, 8, 9, 10, 11); }
};

// The point at that fraction of a full turn, taken clockwise: 1 of 4 gives -i up to rounding.
void Angle(double turnsNumerator, double turnsDenominator, double& re, double& im) {
    const double angle = -2 * std::numbers::pi * turnsNumerator / turnsDenominator;
    re = std::cos(angle);
    im = std::sin(angle);
}

// Stores the butterfly outputs b[k] * w[k - 1].
template <class O>
inline void Put(TLaneComplex* out, int stride, int k, const typename O::T& b, const double* w) {
    // Output 0 has no stored twiddle because its factor is 1, so the w of one butterfly holds p -
    // 1 pairs.
    O::Store(out + k * stride, k == 0 ? b : O::Mul(b, w[2 * (k - 1)], w[2 * (k - 1) + 1]));
}

template <class O>
void Radix2(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    // With TLaneOps these are references into the input, still read after the first output is
    // stored, so in and out must not overlap. RunStages meets this by writing each stage into the
    // other buffer.
    const auto &a0 = O::Load(in), &a1 = O::Load(in + inStride);
    Put<O>(out, outStride, 0, O::Add(a0, a1), w);
    Put<O>(out, outStride, 1, O::Sub(a0, a1), w);
}

template <class O>
void Radix3(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    constexpr double s = 0.86602540378443864676; // sin(2 pi / 3)
    const auto &a0 = O::Load(in), &a1 = O::Load(in + inStride), &a2 = O::Load(in + 2 * inStride);
    const auto sum = O::Add(a1, a2);
    const auto t1 = O::Sub(a0, O::Scale(sum, 0.5));
    const auto t2 = O::Scale(O::MinusI(O::Sub(a1, a2)), s);
    Put<O>(out, outStride, 0, O::Add(a0, sum), w);
    Put<O>(out, outStride, 1, O::Add(t1, t2), w);
    Put<O>(out, outStride, 2, O::Sub(t1, t2), w);
}

template <class O>
void Radix4(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    const auto &a0 = O::Load(in), &a1 = O::Load(in + inStride), &a2 = O::Load(in + 2 * inStride),
               &a3 = O::Load(in + 3 * inStride);
    // A quarter turn is a factor -i, a mere exchange and negation, so the outputs need no
    // multiplication before their twiddles.
    const auto t0 = O::Add(a0, a2), t1 = O::Sub(a0, a2), t2 = O::Add(a1, a3), t3 = O::MinusI(O::Sub(a1, a3));
    Put<O>(out, outStride, 0, O::Add(t0, t2), w);
    Put<O>(out, outStride, 1, O::Add(t1, t3), w);
    Put<O>(out, outStride, 2, O::Sub(t0, t2), w);
    Put<O>(out, outStride, 3, O::Sub(t1, t3), w);
}

template <class O>
void Radix5(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    constexpr double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410; // cos(2 pi/5), cos(4 pi/5)
    constexpr double s1 = 0.95105651629515357212, s2 = 0.58778525229247312917;  // sin(2 pi/5), sin(4 pi/5)
    const auto &a0 = O::Load(in), &a1 = O::Load(in + inStride), &a2 = O::Load(in + 2 * inStride),
               &a3 = O::Load(in + 3 * inStride), &a4 = O::Load(in + 4 * inStride);
    // Inputs r and 5 - r meet conjugate roots: their sums take the cosines, their differences the
    // sines. For output 2 the angles double, so c1 and c2 change places, and sin(8 pi/5) = -s1
    // gives the minus in n2.
    const auto t1 = O::Add(a1, a4), t2 = O::Add(a2, a3), t3 = O::Sub(a1, a4), t4 = O::Sub(a2, a3);
    const auto m1 = O::Add(O::Add(a0, O::Scale(t1, c1)), O::Scale(t2, c2));
    const auto m2 = O::Add(O::Add(a0, O::Scale(t1, c2)), O::Scale(t2, c1));
    // -i (s1 t3 + s2 t4) and -i (s2 t3 - s1 t4)
    const auto n1 = O::MinusI(O::Add(O::Scale(t3, s1), O::Scale(t4, s2)));
    const auto n2 = O::MinusI(O::Sub(O::Scale(t3, s2), O::Scale(t4, s1)));
    Put<O>(out, outStride, 0, O::Add(a0, O::Add(t1, t2)), w);
    Put<O>(out, outStride, 1, O::Add(m1, n1), w);
    Put<O>(out, outStride, 2, O::Add(m2, n2), w);
    Put<O>(out, outStride, 3, O::Sub(m2, n2), w);
    Put<O>(out, outStride, 4, O::Sub(m1, n1), w);
}

// Any odd radix up to kMaxRadix; roots[t] = e^{-2 pi i t/p}.
template <class O>
void RadixGeneric(int p, const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride,
                  const double* w, const double* roots) {
    typename O::T a[kMaxRadix];
    for (int r = 0; r < p; ++r)
        a[r] = O::Load(in + r * inStride);
    for (int k = 0; k < p; ++k) {
        auto b = a[0];
        // t is k r mod p, kept up by addition: p = 7, k = 3 runs through 3, 6, 2, 5, 1, 4.
        for (int r = 1, t = k; r < p; ++r, t = (t + k) % p)
            b = O::Add(b, O::Mul(a[r], roots[2 * t], roots[2 * t + 1]));
        Put<O>(out, outStride, k, b, w);
    }
}

int NextPowerOfTwo(int n) {
    int m = 1;
    while (m < n)
        m *= 2;
    return m;
}
} // namespace

// A length below 1 becomes 1; a zero would never leave the loop that divides by 4. Length 1 gets
// no stage, and Forward leaves its data as they are.
TFourierPlan::TFourierPlan(int length) : length_(std::max(length, 1)) {
    std::vector<int> radices;
    int rest = length_;
    // Fours go first, leaving at most one 2: 360 becomes 4, 2, 3, 3, 5.
    while (rest % 4 == 0) {
        radices.push_back(4);
        rest /= 4;
    }
    if (rest % 2 == 0) {
        radices.push_back(2);
        rest /= 2;
    }
    for (int p = 3; p <= kMaxRadix && rest > 1; p += 2)
        while (rest % p == 0) {
            radices.push_back(p);
            rest /= p;
        }
    // What remains has prime factors above 31, and then the whole length takes the chirp path,
    // including the factors already found: 74 = 2 * 37 uses m = 256, the first power of two from
    // 147 up. The inner plan, a power of two, always runs in stages.
    if (rest > 1) {
        const int m = NextPowerOfTwo(2 * length_ - 1);
        inner_ = std::make_unique<TFourierPlan>(m);
        chirp_.resize(2 * static_cast<size_t>(length_));
        // Writing jk as (j^2 + k^2 - (k - j)^2)/2 turns the DFT into a convolution with chirps
        // e^{-i pi j^2/n}. They repeat when j^2 grows by 2n, so the reduction keeps the angle
        // small and accurate: n = 37, j = 10 gives 100 mod 74 = 26. The square is formed in 64
        // bits because it can exceed an int.
        for (int j = 0; j < length_; ++j)
            Angle(0.5 * static_cast<double>(static_cast<int64_t>(j) * j % (2 * int64_t{length_})), length_,
                  chirp_[2 * j], chirp_[2 * j + 1]);
        // The conjugate chirp at offsets -(n-1) .. n-1, wrapped, transformed once.
        std::vector<TLaneComplex> b(m, TLaneComplex{TLane{}, TLane{}});
        for (int j = 0; j < length_; ++j) {
            const TLaneComplex c = {TLane{} + chirp_[2 * j], TLane{} - chirp_[2 * j + 1]};
            b[j] = c;
            // The chirp is even in j, so offset -j has the same value; with m >= 2n - 1 the two
            // ends never meet.
            if (j > 0) b[m - j] = c;
        }
        std::vector<TLaneComplex> work(inner_->WorkSize());
        inner_->Forward(b.data(), work.data());
        filter_.resize(2 * static_cast<size_t>(m));
        for (int k = 0; k < m; ++k) {
            // All lanes carry the same filter, so lane 0 is enough. Dividing by m here supplies
            // the scale of the inverse transform in Bluestein.
            filter_[2 * k] = b[k].Re[0] / m;
            filter_[2 * k + 1] = b[k].Im[0] / m;
        }
        return;
    }
    // At each stage stride * p * subLength equals the length: 12 gives radix 4 with subLength 3
    // and stride 1, then radix 3 with subLength 1 and stride 4.
    int stride = 1, subLength = length_;
    for (int p : radices) {
        const int l = subLength;
        subLength /= p;
        // An offset rather than a pointer, since the vector still grows and may move.
        const size_t start = twiddles_.size();
        for (int j = 0; j < subLength; ++j)
            for (int k = 1; k < p; ++k)
                AddTurn(static_cast<int64_t>(j) * k % l, l);
        // A generic radix keeps its roots after its twiddles.
        const size_t roots = twiddles_.size();
        if (p > 5)
            for (int t = 0; t < p; ++t)
                AddTurn(t, p);
        stages_.push_back({p, subLength, stride, start, roots});
        stride *= p;
    }
}

void TFourierPlan::AddTurn(int64_t numerator, int denominator) {
    double re, im;
    Angle(static_cast<double>(numerator), denominator, re, im);
    twiddles_.push_back(re);
    twiddles_.push_back(im);
}

TFourierPlan::~TFourierPlan() = default;

// The chirp path needs m elements for its padded sequence and the inner plan's own work behind
// them: length 37 has m = 128 and asks for 256.
size_t TFourierPlan::WorkSize() const {
    return inner_ ? inner_->Length() + inner_->WorkSize() : static_cast<size_t>(length_);
}

void TFourierPlan::Forward(TLaneComplex* data, TLaneComplex* work) const {
    if (inner_)
        Bluestein(data, work);
    else
        Stockham(data, work);
}

namespace {
// One stage: for each sub-index j, s butterflies of radix p reading at stride s m.
template <class TButterfly>
inline void StageLoop(const TLaneComplex* x, TLaneComplex* y, int p, int m, int s, const double* twiddles,
                      const TButterfly& butterfly) {
    // The p inputs lie a p-th of the length apart, while the outputs go s apart within a block of
    // s * p; this regrouping sorts the result on the way, without a bit reversal.
    const int inStride = s * m;
    if (s == 1) {
        // The first stage: one butterfly per sub-index, without an inner loop around it.
        for (int j = 0; j < m; ++j)
            butterfly(x + j, inStride, y + static_cast<size_t>(p) * j, 1,
                      twiddles + 2 * static_cast<size_t>(p - 1) * j);
        return;
    }
    for (int j = 0; j < m; ++j) {
        const double* w = twiddles + 2 * static_cast<size_t>(p - 1) * j;
        const TLaneComplex* in = x + static_cast<size_t>(s) * j;
        TLaneComplex* out = y + static_cast<size_t>(s) * p * j;
        for (int q = 0; q < s; ++q)
            butterfly(in + q, inStride, out + q, s, w);
    }
}

struct TStageView {
    int Radix, SubLength, Stride;
    const double* Twiddles;
    const double* Roots;
};

// Ping-pongs between data and work; the result ends in data.
template <class O>
inline void RunStages(const TStageView* stages, int count, int length, TLaneComplex* data,
                      TLaneComplex* work) {
    TLaneComplex* x = data;
    TLaneComplex* y = work;
    for (int i = 0; i < count; ++i) {
        const TStageView& st = stages[i];
        const int p = st.Radix, m = st.SubLength, s = st.Stride;
        switch (p) {
        case 2:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix2<O>);
            break;
        case 3:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix3<O>);
            break;
        case 4:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix4<O>);
            break;
        case 5:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix5<O>);
            break;
        default: {
            const double* roots = st.Roots;
            StageLoop(
                x, y, p, m, s, st.Twiddles,
                [p, roots](const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride,
                           const double* w) { RadixGeneric<O>(p, in, inStride, out, outStride, w, roots); });
            break;
        }
        }
        std::swap(x, y);
    }
    // After an odd number of stages the result is in work: 64 = 4 * 4 * 4 needs this copy, 16 = 4
    // * 4 does not.
    if (x != data)
        for (int i = 0; i < length; ++i)
            data[i] = x[i];
}

__attribute__((flatten)) void RunStagesPlain(const TStageView* stages, int count, int length,
                                             TLaneComplex* data, TLaneComplex* work) {
    RunStages<TLaneOps>(stages, count, length, data, work);
}

// flatten inlines the stage code here, so that it is compiled for this function's target; the call
// is valid only on a processor with AVX2.
__attribute__((target("avx2"), flatten)) void RunStagesAVX2(const TStageView* stages, int count, int length,
                                                            TLaneComplex* data, TLaneComplex* work) {
    RunStages<TLaneOps>(stages, count, length, data, work);
}

// Products and sums stay apart although AVX-512 brings FMA: the file is built without contraction.
__attribute__((target("avx512f"), flatten)) void
RunStagesAVX512(const TStageView* stages, int count, int length, TLaneComplex* data, TLaneComplex* work) {
    RunStages<TPackedOps>(stages, count, length, data, work);
}

bool StagesOnAVX512() {
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512 && UseSSE();
}
} // namespace

bool TFourierPlan::OnAVX2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && UseSSE();
}

void TFourierPlan::Stockham(TLaneComplex* data, TLaneComplex* work) const {
    // Enough for any int length: every stage divides it by at least 2, which allows no more than
    // 30.
    constexpr int kMaxStages = 32;
    TStageView views[kMaxStages];
    const int count = static_cast<int>(stages_.size());
    for (int i = 0; i < count; ++i) {
        const TStage& st = stages_[i];
        views[i] = {st.Radix, st.SubLength, st.Stride, twiddles_.data() + st.Twiddles,
                    twiddles_.data() + st.Roots};
    }
    if (StagesOnAVX512())
        RunStagesAVX512(views, count, length_, data, work);
    else if (OnAVX2())
        RunStagesAVX2(views, count, length_, data, work);
    else
        RunStagesPlain(views, count, length_, data, work);
}

void TFourierPlan::Bluestein(TLaneComplex* data, TLaneComplex* work) const {
    const int m = inner_->Length();
    // The first m elements of work hold the sequence, the rest is scratch for the inner plan. data
    // is not written until the last loop.
    TLaneComplex* a = work;
    for (int j = 0; j < length_; ++j)
        a[j] = TLaneOps::Mul(data[j], chirp_[2 * j], chirp_[2 * j + 1]);
    // work may hold old values, and the zeros keep the cyclic convolution from wrapping into the
    // wanted outputs.
    std::fill(a + length_, a + m, TLaneComplex{TLane{}, TLane{}});
    inner_->Forward(a, work + m);
    // The inverse transform as the forward one between two conjugations.
    for (int k = 0; k < m; ++k) {
        const TLaneComplex v = TLaneOps::Mul(a[k], filter_[2 * k], filter_[2 * k + 1]);
        a[k] = {v.Re, -v.Im};
    }
    inner_->Forward(a, work + m);
    // Applies the second conjugation and the chirp in k; elements length_ to m - 1 of a are
    // by-products and are dropped.
    for (int j = 0; j < length_; ++j)
        data[j] = TLaneOps::Mul({a[j].Re, -a[j].Im}, chirp_[2 * j], chirp_[2 * j + 1]);
}
