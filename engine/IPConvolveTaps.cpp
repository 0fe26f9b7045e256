#include "engine/IPConvolveTaps.h"

#include "engine/IPLanes.h"

namespace {
using TTapSumFloat8 = float __attribute__((vector_size(32)));

// Pixels summed together: eight registers of sums stay in flight across all the taps, so the
// sums are never stored between taps.
constexpr int kTapSumRegisters = 8;

void SumTapsPlain(const float* in, float* out, int64_t count, std::span<const TWeightedOffset> taps, float scale) {
    for (int64_t i = 0; i < count; ++i) {
        float sum = 0;
        for (const TWeightedOffset& t : taps) sum += in[i + t.Offset] * t.Weight;
        out[i] = sum * scale;
    }
}

// Blocks of kTapSumRegisters vectors V, then single vectors, the rest to SumTapsPlain: every
// pixel gets the operations of SumTapsPlain in the same order.
template <class V>
[[gnu::always_inline]] inline void SumTapsVector(const float* in, float* out, int64_t count,
                                                 std::span<const TWeightedOffset> taps, float scale) {
    constexpr int64_t n = sizeof(V) / sizeof(float), block = kTapSumRegisters * n;
    int64_t i = 0;
    for (; i + block <= count; i += block) {
        V sums[kTapSumRegisters] = {}, pixels;
        for (const TWeightedOffset& t : taps) {
            const float* p = in + i + t.Offset;
            const float w = t.Weight;
#pragma GCC unroll 8
            for (int r = 0; r < kTapSumRegisters; ++r) {
                LoadInto(pixels, p + r * n);
                sums[r] += pixels * w;
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < kTapSumRegisters; ++r) Store(out + i + r * n, sums[r] * scale);
    }
    for (; i + n <= count; i += n) {
        V sum = {}, pixels;
        for (const TWeightedOffset& t : taps) {
            LoadInto(pixels, in + i + t.Offset);
            sum += pixels * t.Weight;
        }
        Store(out + i, sum * scale);
    }
    SumTapsPlain(in + i, out + i, count - i, taps, scale);
}

void SumTapsSSE(const float* in, float* out, int64_t count, std::span<const TWeightedOffset> taps, float scale) {
    SumTapsVector<TFloat4>(in, out, count, taps, scale);
}

// Multiplies and adds stay separate instructions (no fused form), as in the other paths.
__attribute__((target("avx2"))) void SumTapsAVX2(const float* in, float* out, int64_t count,
                                                 std::span<const TWeightedOffset> taps, float scale) {
    SumTapsVector<TTapSumFloat8>(in, out, count, taps, scale);
}
} // namespace

void SumWeightedTaps(const float* in, float* out, int64_t count, std::span<const TWeightedOffset> taps, float scale) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? SumTapsAVX2 : SumTapsSSE)(in, out, count, taps, scale);
}
