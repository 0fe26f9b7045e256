#include "engine/SigmaClipFloatLanes.h"

#include <immintrin.h>

#include <array>
#include <utility>

namespace {

// Bytes read ahead in every slot: with many frames the processor's own prefetch falls behind.
constexpr int kPrefetchAhead = 1024;

constexpr int kRunPixels = TSigmaClipFloatLanes::kMaxGroups * 8;

// The clipping of four lanes, in double and in the operations of SigmaClipValues.
struct TClipHalf {
    __m256d Centre, Upper, Lower, Sum;
    __m256i Count;
    // Lanes whose upper third value is within Upper and lower third value within Lower.
    __m256d ThirdsKept;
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
    half.ThirdsKept = _mm256_and_pd(_mm256_cmp_pd(hi, half.Upper, _CMP_LE_OQ), _mm256_cmp_pd(lo, half.Lower, _CMP_GE_OQ));
    return half;
}

// A value above Upper or below Lower (never when a bound is NaN) counts as the centre; the sum
// grows in row order, the sorted order. Below, Above: whether the value can lie beyond that bound.
template <bool Below, bool Above>
__attribute__((target("avx2"), always_inline)) inline void AddClipped(TClipHalf& half, __m128 value4) {
    const __m256d v = _mm256_cvtps_pd(value4);
    if constexpr (!Below && !Above) {
        half.Sum = _mm256_add_pd(half.Sum, v);
        return;
    }
    __m256d outside;
    if constexpr (Below && Above)
        outside = _mm256_or_pd(_mm256_cmp_pd(v, half.Upper, _CMP_GT_OQ), _mm256_cmp_pd(v, half.Lower, _CMP_LT_OQ));
    else if constexpr (Above)
        outside = _mm256_cmp_pd(v, half.Upper, _CMP_GT_OQ);
    else
        outside = _mm256_cmp_pd(v, half.Lower, _CMP_LT_OQ);
    half.Sum = _mm256_add_pd(half.Sum, _mm256_blendv_pd(v, half.Centre, outside));
    half.Count = _mm256_sub_epi64(half.Count, _mm256_castpd_si256(outside));
}

template <bool Below, bool Above>
__attribute__((target("avx2"), always_inline)) inline void AddRows(TClipHalf& low, TClipHalf& high, const __m256* rows,
                                                                   int begin, int end) {
#pragma GCC unroll 64
    for (int s = begin; s < end; ++s) {
        AddClipped<Below, Above>(low, _mm256_castps256_ps128(rows[s]));
        AddClipped<Below, Above>(high, _mm256_extractf128_ps(rows[s], 1));
    }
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
// on the plan's rows in memory). sources[s] + 8 g: slot s's values of group g.
template <int Fixed>
__attribute__((target("avx2"))) void CombineFloats(const TSigmaLanePlan& plan, const float* const* sources, int groups,
                                                   double* results, uint8_t* unsettled, int64_t& rejected) {
    const int n = Fixed > 0 ? Fixed : plan.N;
    const double k = plan.K;
    const bool clip = plan.Clip;
    const int hiIndex = Fixed > 0 ? NearestInt((Fixed - 1) * 0.6666667) : plan.HiIndex;
    const int loIndex = Fixed > 0 ? NearestInt((Fixed - 1) * 0.3333333) : plan.LoIndex;
    __m256 fixedRows[Fixed > 0 ? Fixed : 1];
    __m256* const rows = Fixed > 0 ? fixedRows : static_cast<__m256*>(plan.Rows());
    // The rejected counts of the settled lanes, four lanes each.
    __m256i rejectedLow = _mm256_setzero_si256(), rejectedHigh = _mm256_setzero_si256();
    for (int g = 0; g < groups; ++g, results += 8) {
        const int at = 8 * g;
        // One prefetch a cache line.
        const bool fetch = (g & 1) == 0;
#pragma GCC unroll 64
        for (int s = 0; s < n; ++s) {
            if (fetch) _mm_prefetch(reinterpret_cast<const char*>(sources[s] + at) + kPrefetchAhead, _MM_HINT_T0);
            rows[s] = _mm256_loadu_ps(sources[s] + at);
        }
        // NaN has no place in the ordering: its pixels are left to SigmaClipValues.
        __m256 unordered = n % 2 == 1 ? _mm256_cmp_ps(rows[n - 1], rows[n - 1], _CMP_UNORD_Q) : _mm256_setzero_ps();
#pragma GCC unroll 64
        for (int s = 0; s + 1 < n; s += 2)
            unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(rows[s], rows[s + 1], _CMP_UNORD_Q));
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
        if (!clip) {
            // Zeros of either sign (and denormals where they count as zero) compare equal and may stand
            // in another order than SigmaClipValues' sort leaves them: a median among them is its to take.
            const __m256i magnitude =
                _mm256_and_si256(_mm256_castps_si256(rows[n / 2]), _mm256_set1_epi32(0x7FFFFFFF));
            const __m256 small =
                _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), magnitude));
            unsettled[g] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_or_ps(unordered, small)));
            _mm256_storeu_pd(results, _mm256_cvtps_pd(_mm256_castps256_ps128(rows[n / 2])));
            _mm256_storeu_pd(results + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(rows[n / 2], 1)));
            continue;
        }
        unsettled[g] = static_cast<uint8_t>(_mm256_movemask_ps(unordered));
        // Zeros of either sign, wherever the sort leaves them, change neither a bound's comparisons
        // nor the sum, which starts at +0 and so never becomes -0.
        const __m256 hi = rows[hiIndex], lo = rows[loIndex];
        TClipHalf low = ClipHalf(_mm256_castps256_ps128(hi), _mm256_castps256_ps128(lo), k);
        TClipHalf high = ClipHalf(_mm256_extractf128_ps(hi, 1), _mm256_extractf128_ps(lo, 1), k);
        if (_mm256_movemask_pd(_mm256_and_pd(low.ThirdsKept, high.ThirdsKept)) == 0xF) {
            // Sorted, and the bounds beyond the third values: a row below the lower third value can
            // only fall below Lower, a row above the upper one only above Upper, and none between.
            AddRows<true, false>(low, high, rows, 0, loIndex);
            AddRows<false, false>(low, high, rows, loIndex, hiIndex + 1);
            AddRows<false, true>(low, high, rows, hiIndex + 1, n);
        } else {
            AddRows<true, true>(low, high, rows, 0, n);
        }
        _mm256_storeu_pd(results, low.Sum);
        _mm256_storeu_pd(results + 4, high.Sum);
        const __m256i unorderedBits = _mm256_castps_si256(unordered);
        rejectedLow = _mm256_add_epi64(
            rejectedLow, _mm256_andnot_si256(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(unorderedBits)), low.Count));
        rejectedHigh = _mm256_add_epi64(
            rejectedHigh,
            _mm256_andnot_si256(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(unorderedBits, 1)), high.Count));
    }
    alignas(32) int64_t counts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(counts), _mm256_add_epi64(rejectedLow, rejectedHigh));
    rejected += counts[0] + counts[1] + counts[2] + counts[3];
}

// The unrolled forms for the counts of usual stacks; larger ones sort in memory.
constexpr int kLargestFixed = 32;

constexpr int kSmallestFixed = 4;

// Form i is the one for kSmallestFixed + i values.
template <int... I>
constexpr std::array<TSigmaClipFloatLanes::TCombine, sizeof...(I)> FixedForms(std::integer_sequence<int, I...>) {
    return {&CombineFloats<kSmallestFixed + I>...};
}

TSigmaClipFloatLanes::TCombine CombineFor(int n) {
    static constexpr auto kForms =
        FixedForms(std::make_integer_sequence<int, kLargestFixed - kSmallestFixed + 1>());
    return n >= kSmallestFixed && n <= kLargestFixed ? kForms[n - kSmallestFixed] : &CombineFloats<0>;
}

// count values as floats, as static_cast reads them.
__attribute__((target("avx2"))) void ConvertToFloats(const void* source, TLaneValues kind, int count, float* out) {
    for (int i = 0; i < count; i += 8) {
        const __m256i whole =
            kind == TLaneValues::Unsigned16
                ? _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const uint16_t*>(source) + i)))
                : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(static_cast<const int32_t*>(source) + i));
        _mm256_storeu_ps(out + i, _mm256_cvtepi32_ps(whole));
    }
}

} // namespace

TSigmaClipFloatLanes::TSigmaClipFloatLanes(int n, double k, bool clip)
    : plan_(n, k, clip), combine_(CombineFor(n)), rows_(n) {}

void TSigmaClipFloatLanes::Combine(const void* const* sources, const TLaneValues* kinds, int64_t first, int groups,
                                   double* results, uint8_t* unsettled, int64_t& rejected) {
    int others = 0;
    for (int s = 0; s < plan_.N; ++s) others += kinds[s] == TLaneValues::Float ? 0 : 1;
    if (converted_.size() < static_cast<size_t>(others) * kRunPixels) converted_.resize(static_cast<size_t>(others) * kRunPixels);
    float* to = converted_.data();
    for (int s = 0; s < plan_.N; ++s) {
        if (kinds[s] == TLaneValues::Float) {
            rows_[s] = static_cast<const float*>(sources[s]) + first;
            continue;
        }
        const int64_t bytes = kinds[s] == TLaneValues::Unsigned16 ? 2 : 4;
        ConvertToFloats(static_cast<const char*>(sources[s]) + first * bytes, kinds[s], groups * 8, to);
        rows_[s] = to;
        to += kRunPixels;
    }
    combine_(plan_, rows_.data(), groups, results, unsettled, rejected);
}

__attribute__((target("avx2"))) void TSigmaClipFloatLanes::StoreDivided(const double* results, int count,
                                                                         double divisor, float* out) {
    const __m256d by = _mm256_set1_pd(divisor);
    for (int i = 0; i < count; i += 8) {
        const __m128 low = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_loadu_pd(results + i), by));
        const __m128 high = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_loadu_pd(results + i + 4), by));
        _mm256_storeu_ps(out + i, _mm256_set_m128(high, low));
    }
}
