#include "engine/uFourierPlan.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Odd primes up to this are done by a direct butterfly; a larger factor goes to the chirp path.
constexpr int kMaxRadix = 31;

using TLane = TFourierLane;

inline TLaneComplex Add(const TLaneComplex& a, const TLaneComplex& b) {
    return {a.Re + b.Re, a.Im + b.Im};
}
inline TLaneComplex Sub(const TLaneComplex& a, const TLaneComplex& b) {
    return {a.Re - b.Re, a.Im - b.Im};
}
inline TLaneComplex Mul(const TLaneComplex& a, double wr, double wi) {
    return {a.Re * wr - a.Im * wi, a.Re * wi + a.Im * wr};
}
// Times -i.
inline TLaneComplex MinusI(const TLaneComplex& a) {
    return {a.Im, -a.Re};
}

void Angle(double turnsNumerator, double turnsDenominator, double& re, double& im) {
    const double angle = -2 * std::numbers::pi * turnsNumerator / turnsDenominator;
    re = std::cos(angle);
    im = std::sin(angle);
}

// Stores the butterfly outputs b[k] * w[k - 1].
inline void Put(TLaneComplex* out, int stride, int k, const TLaneComplex& b, const double* w) {
    out[k * stride] = k == 0 ? b : Mul(b, w[2 * (k - 1)], w[2 * (k - 1) + 1]);
}

void Radix2(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    const TLaneComplex a0 = in[0], a1 = in[inStride];
    Put(out, outStride, 0, Add(a0, a1), w);
    Put(out, outStride, 1, Sub(a0, a1), w);
}

void Radix3(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    constexpr double s = 0.86602540378443864676; // sin(2 pi / 3)
    const TLaneComplex a0 = in[0], a1 = in[inStride], a2 = in[2 * inStride];
    const TLaneComplex sum = Add(a1, a2);
    const TLaneComplex t1 = {a0.Re - 0.5 * sum.Re, a0.Im - 0.5 * sum.Im};
    const TLaneComplex d = MinusI(Sub(a1, a2));
    const TLaneComplex t2 = {d.Re * s, d.Im * s};
    Put(out, outStride, 0, Add(a0, sum), w);
    Put(out, outStride, 1, Add(t1, t2), w);
    Put(out, outStride, 2, Sub(t1, t2), w);
}

void Radix4(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    const TLaneComplex a0 = in[0], a1 = in[inStride], a2 = in[2 * inStride], a3 = in[3 * inStride];
    const TLaneComplex t0 = Add(a0, a2), t1 = Sub(a0, a2), t2 = Add(a1, a3), t3 = MinusI(Sub(a1, a3));
    Put(out, outStride, 0, Add(t0, t2), w);
    Put(out, outStride, 1, Add(t1, t3), w);
    Put(out, outStride, 2, Sub(t0, t2), w);
    Put(out, outStride, 3, Sub(t1, t3), w);
}

void Radix5(const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride, const double* w) {
    constexpr double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410; // cos(2 pi/5), cos(4 pi/5)
    constexpr double s1 = 0.95105651629515357212, s2 = 0.58778525229247312917;  // sin(2 pi/5), sin(4 pi/5)
    const TLaneComplex a0 = in[0], a1 = in[inStride], a2 = in[2 * inStride], a3 = in[3 * inStride],
                       a4 = in[4 * inStride];
    const TLaneComplex t1 = Add(a1, a4), t2 = Add(a2, a3), t3 = Sub(a1, a4), t4 = Sub(a2, a3);
    const TLaneComplex m1 = {a0.Re + c1 * t1.Re + c2 * t2.Re, a0.Im + c1 * t1.Im + c2 * t2.Im};
    const TLaneComplex m2 = {a0.Re + c2 * t1.Re + c1 * t2.Re, a0.Im + c2 * t1.Im + c1 * t2.Im};
    // -i (s1 t3 + s2 t4) and -i (s2 t3 - s1 t4)
    const TLaneComplex n1 = MinusI({s1 * t3.Re + s2 * t4.Re, s1 * t3.Im + s2 * t4.Im});
    const TLaneComplex n2 = MinusI({s2 * t3.Re - s1 * t4.Re, s2 * t3.Im - s1 * t4.Im});
    Put(out, outStride, 0, Add(a0, Add(t1, t2)), w);
    Put(out, outStride, 1, Add(m1, n1), w);
    Put(out, outStride, 2, Add(m2, n2), w);
    Put(out, outStride, 3, Sub(m2, n2), w);
    Put(out, outStride, 4, Sub(m1, n1), w);
}

// Any odd radix up to kMaxRadix; roots[t] = e^{-2 pi i t/p}.
void RadixGeneric(int p, const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride,
                  const double* w, const double* roots) {
    TLaneComplex a[kMaxRadix];
    for (int r = 0; r < p; ++r)
        a[r] = in[r * inStride];
    for (int k = 0; k < p; ++k) {
        TLaneComplex b = a[0];
        for (int r = 1, t = k; r < p; ++r, t = (t + k) % p)
            b = Add(b, Mul(a[r], roots[2 * t], roots[2 * t + 1]));
        Put(out, outStride, k, b, w);
    }
}

int NextPowerOfTwo(int n) {
    int m = 1;
    while (m < n)
        m *= 2;
    return m;
}
} // namespace

TFourierPlan::TFourierPlan(int length) : length_(std::max(length, 1)) {
    std::vector<int> radices;
    int rest = length_;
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
    if (rest > 1) {
        const int m = NextPowerOfTwo(2 * length_ - 1);
        inner_ = std::make_unique<TFourierPlan>(m);
        chirp_.resize(2 * static_cast<size_t>(length_));
        for (int j = 0; j < length_; ++j)
            Angle(0.5 * static_cast<double>(static_cast<int64_t>(j) * j % (2 * int64_t{length_})), length_,
                  chirp_[2 * j], chirp_[2 * j + 1]);
        // The conjugate chirp at offsets -(n-1) .. n-1, wrapped, transformed once.
        std::vector<TLaneComplex> b(m, TLaneComplex{TLane{}, TLane{}});
        for (int j = 0; j < length_; ++j) {
            const TLaneComplex c = {TLane{} + chirp_[2 * j], TLane{} - chirp_[2 * j + 1]};
            b[j] = c;
            if (j > 0) b[m - j] = c;
        }
        std::vector<TLaneComplex> work(inner_->WorkSize());
        inner_->Forward(b.data(), work.data());
        filter_.resize(2 * static_cast<size_t>(m));
        for (int k = 0; k < m; ++k) {
            filter_[2 * k] = b[k].Re[0] / m;
            filter_[2 * k + 1] = b[k].Im[0] / m;
        }
        return;
    }
    int stride = 1, subLength = length_;
    for (int p : radices) {
        const int l = subLength;
        subLength /= p;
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
    const int inStride = s * m;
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
inline void RunStages(const TStageView* stages, int count, int length, TLaneComplex* data, TLaneComplex* work) {
    TLaneComplex* x = data;
    TLaneComplex* y = work;
    for (int i = 0; i < count; ++i) {
        const TStageView& st = stages[i];
        const int p = st.Radix, m = st.SubLength, s = st.Stride;
        switch (p) {
        case 2:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix2);
            break;
        case 3:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix3);
            break;
        case 4:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix4);
            break;
        case 5:
            StageLoop(x, y, p, m, s, st.Twiddles, Radix5);
            break;
        default: {
            const double* roots = st.Roots;
            StageLoop(x, y, p, m, s, st.Twiddles,
                      [p, roots](const TLaneComplex* in, int inStride, TLaneComplex* out, int outStride,
                                 const double* w) { RadixGeneric(p, in, inStride, out, outStride, w, roots); });
            break;
        }
        }
        std::swap(x, y);
    }
    if (x != data)
        for (int i = 0; i < length; ++i)
            data[i] = x[i];
}

__attribute__((flatten)) void RunStagesPlain(const TStageView* stages, int count, int length, TLaneComplex* data,
                                             TLaneComplex* work) {
    RunStages(stages, count, length, data, work);
}

__attribute__((target("avx2"), flatten)) void RunStagesAVX2(const TStageView* stages, int count, int length,
                                                            TLaneComplex* data, TLaneComplex* work) {
    RunStages(stages, count, length, data, work);
}
} // namespace

bool TFourierPlan::OnAVX2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && UseSSE();
}

void TFourierPlan::Stockham(TLaneComplex* data, TLaneComplex* work) const {
    constexpr int kMaxStages = 32;
    TStageView views[kMaxStages];
    const int count = static_cast<int>(stages_.size());
    for (int i = 0; i < count; ++i) {
        const TStage& st = stages_[i];
        views[i] = {st.Radix, st.SubLength, st.Stride, twiddles_.data() + st.Twiddles, twiddles_.data() + st.Roots};
    }
    if (OnAVX2())
        RunStagesAVX2(views, count, length_, data, work);
    else
        RunStagesPlain(views, count, length_, data, work);
}

void TFourierPlan::Bluestein(TLaneComplex* data, TLaneComplex* work) const {
    const int m = inner_->Length();
    TLaneComplex* a = work;
    for (int j = 0; j < length_; ++j)
        a[j] = Mul(data[j], chirp_[2 * j], chirp_[2 * j + 1]);
    std::fill(a + length_, a + m, TLaneComplex{TLane{}, TLane{}});
    inner_->Forward(a, work + m);
    // The inverse transform as the forward one between two conjugations.
    for (int k = 0; k < m; ++k) {
        const TLaneComplex v = Mul(a[k], filter_[2 * k], filter_[2 * k + 1]);
        a[k] = {v.Re, -v.Im};
    }
    inner_->Forward(a, work + m);
    for (int j = 0; j < length_; ++j)
        data[j] = Mul({a[j].Re, -a[j].Im}, chirp_[2 * j], chirp_[2 * j + 1]);
}
