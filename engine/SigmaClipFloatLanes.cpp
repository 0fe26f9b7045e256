#include "engine/SigmaClipFloatLanes.h"

#include <immintrin.h>

#include <array>
#include <utility>

namespace {

// Bytes read ahead in every slot: with many frames the processor's own prefetch falls behind.
constexpr int kPrefetchAhead = 1024;

// The clipping of four lanes, in double and in the operations of SigmaClipValues.
struct TClipHalf {
    __m256d Centre, Upper, Lower, Sum;
    __m256i Count;
};

__attribute__((target("avx2"), always_inline)) inline TClipHalf ClipHalf(__m128 hi4, __m128 lo4, double k) {
    const __m256d hi = _mm256_cvtps_pd(hi4), lo = _mm256_cvtps_pd(lo4);
    TClipHalf half;
    half.Centre = _mm256_div_pd(_mm256_add_pd(hi, lo), _mm256_set1_pd(2));
    const __m256d halfWidth = _mm256_mul_pd(_mm256_sub_pd(hi, lo), _mm256_set1_pd(k));
    half.Upper = _mm256_add_pd(half.Centre, halfWidth);
    half.Lower = _mm256_sub_pd(half.Centre, halfWidth);
    half.Sum = _mm256_setzero_pd();
    half.Count = _mm256_setzero_si256();
    return half;
}

// A value above Upper or below Lower (never when a bound is NaN) counts as the centre; the sum
// grows in row order, the sorted order.
__attribute__((target("avx2"), always_inline)) inline void AddClipped(TClipHalf& half, __m128 value4) {
    const __m256d v = _mm256_cvtps_pd(value4);
    const __m256d outside =
        _mm256_or_pd(_mm256_cmp_pd(v, half.Upper, _CMP_GT_OQ), _mm256_cmp_pd(v, half.Lower, _CMP_LT_OQ));
    half.Sum = _mm256_add_pd(half.Sum, _mm256_blendv_pd(v, half.Centre, outside));
    half.Count = _mm256_sub_epi64(half.Count, _mm256_castpd_si256(outside));
}

// Batcher's network of SortingNetwork(N), made at compile time: the rows of a fixed count stay in
// registers instead of going through memory at every exchange.
constexpr int NetworkSize(int n) {
    int size = 0;
    ForEachNetworkPair(n, [&](int, int) { ++size; });
    return size;
}

template <int N> constexpr std::array<std::pair<int, int>, NetworkSize(N)> FixedNetwork() {
    std::array<std::pair<int, int>, NetworkSize(N)> pairs{};
    int at = 0;
    ForEachNetworkPair(N, [&](int a, int b) { pairs[at++] = {a, b}; });
    return pairs;
}

// std::nearbyint's rounding (to nearest, ties to even) of a non-negative value, at compile time.
constexpr int NearestInt(double x) {
    const int below = static_cast<int>(x);
    const double above = x - below;
    return above > 0.5 || (above == 0.5 && below % 2 == 1) ? below + 1 : below;
}

__attribute__((target("avx2"), always_inline)) inline void Exchange(__m256& a, __m256& b) {
    const __m256 lower = _mm256_min_ps(a, b);
    b = _mm256_max_ps(a, b);
    a = lower;
}

template <int N, size_t... C>
__attribute__((target("avx2"), always_inline)) inline void SortFixed(__m256* rows, std::index_sequence<C...>) {
    static constexpr auto kNetwork = FixedNetwork<N>();
    (Exchange(rows[kNetwork[C].first], rows[kNetwork[C].second]), ...);
}

// Fixed: the value count when the network is unrolled for it, 0 for any count (the plan's network,
// on the plan's rows in memory).
template <int Fixed>
__attribute__((target("avx2"))) unsigned CombineEightFloats(const TSigmaLanePlan& plan, const void* const* sources,
                                                            const TLaneValues* kinds, int64_t first, double* results,
                                                            int64_t& rejected) {
    const int n = Fixed > 0 ? Fixed : plan.N;
    const double k = plan.K;
    const bool clip = plan.Clip;
    const int hiIndex = Fixed > 0 ? NearestInt((Fixed - 1) * 0.6666667) : plan.HiIndex;
    const int loIndex = Fixed > 0 ? NearestInt((Fixed - 1) * 0.3333333) : plan.LoIndex;
    __m256 fixedRows[Fixed > 0 ? Fixed : 1];
    __m256* const rows = Fixed > 0 ? fixedRows : static_cast<__m256*>(plan.Rows());
    // NaN has no place in the ordering: its pixels are left to SigmaClipValues.
    __m256 unordered = _mm256_setzero_ps();
#pragma GCC unroll 64
    for (int s = 0; s < n; ++s) {
        switch (kinds[s]) {
        case TLaneValues::Unsigned16: {
            const uint16_t* at = static_cast<const uint16_t*>(sources[s]) + first;
            _mm_prefetch(reinterpret_cast<const char*>(at) + kPrefetchAhead, _MM_HINT_T0);
            rows[s] = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
            break;
        }
        case TLaneValues::Signed32: {
            const int32_t* at = static_cast<const int32_t*>(sources[s]) + first;
            _mm_prefetch(reinterpret_cast<const char*>(at) + kPrefetchAhead, _MM_HINT_T0);
            rows[s] = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
            break;
        }
        case TLaneValues::Float:
        default: {
            const float* at = static_cast<const float*>(sources[s]) + first;
            _mm_prefetch(reinterpret_cast<const char*>(at) + kPrefetchAhead, _MM_HINT_T0);
            const __m256 v = _mm256_loadu_ps(at);
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
            rows[s] = v;
            break;
        }
        }
    }
    if constexpr (Fixed > 0) {
        SortFixed<Fixed>(rows, std::make_index_sequence<NetworkSize(Fixed)>());
    } else {
        char* const rowBytes = reinterpret_cast<char*>(rows);
        for (const auto& [first, second] : plan.Network) {
            __m256* const a = reinterpret_cast<__m256*>(rowBytes + first);
            __m256* const b = reinterpret_cast<__m256*>(rowBytes + second);
            Exchange(*a, *b);
        }
    }
    unsigned unsettled = static_cast<unsigned>(_mm256_movemask_ps(unordered));
    if (!clip) {
        // Zeros of either sign (and denormals where they count as zero) compare equal and may stand
        // in another order than SigmaClipValues' sort leaves them: a median among them is its to take.
        const __m256i magnitude =
            _mm256_and_si256(_mm256_castps_si256(rows[n / 2]), _mm256_set1_epi32(0x7FFFFFFF));
        unsettled |= static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), magnitude))));
        _mm256_storeu_pd(results, _mm256_cvtps_pd(_mm256_castps256_ps128(rows[n / 2])));
        _mm256_storeu_pd(results + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(rows[n / 2], 1)));
        return unsettled;
    }
    // Zeros of either sign, wherever the sort leaves them, change neither a bound's comparisons
    // nor the sum, which starts at +0 and so never becomes -0.
    const __m256 hi = rows[hiIndex], lo = rows[loIndex];
    TClipHalf low = ClipHalf(_mm256_castps256_ps128(hi), _mm256_castps256_ps128(lo), k);
    TClipHalf high = ClipHalf(_mm256_extractf128_ps(hi, 1), _mm256_extractf128_ps(lo, 1), k);
#pragma GCC unroll 64
    for (int s = 0; s < n; ++s) {
        AddClipped(low, _mm256_castps256_ps128(rows[s]));
        AddClipped(high, _mm256_extractf128_ps(rows[s], 1));
    }
    _mm256_storeu_pd(results, low.Sum);
    _mm256_storeu_pd(results + 4, high.Sum);
    alignas(32) int64_t counts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), low.Count);
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts + 4), high.Count);
    for (int l = 0; l < 8; ++l)
        if ((unsettled >> l & 1) == 0) rejected += counts[l];
    return unsettled;
}

// The unrolled forms for the counts of usual stacks; larger ones sort in memory.
constexpr int kLargestFixed = 32;

constexpr int kSmallestFixed = 4;

// Form i is the one for kSmallestFixed + i values.
template <int... I>
constexpr std::array<TSigmaClipFloatLanes::TCombine, sizeof...(I)> FixedForms(std::integer_sequence<int, I...>) {
    return {&CombineEightFloats<kSmallestFixed + I>...};
}

TSigmaClipFloatLanes::TCombine CombineFor(int n) {
    static constexpr auto kForms =
        FixedForms(std::make_integer_sequence<int, kLargestFixed - kSmallestFixed + 1>());
    return n >= kSmallestFixed && n <= kLargestFixed ? kForms[n - kSmallestFixed] : &CombineEightFloats<0>;
}

} // namespace

TSigmaClipFloatLanes::TSigmaClipFloatLanes(int n, double k, bool clip) : plan_(n, k, clip), combine_(CombineFor(n)) {}

unsigned TSigmaClipFloatLanes::Combine(const void* const* sources, const TLaneValues* kinds, int64_t first,
                                       double* results, int64_t& rejected) {
    return combine_(plan_, sources, kinds, first, results, rejected);
}
