#include "engine/SigmaClipLanes.h"

#include "core/LibThreads.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

std::vector<std::pair<uint16_t, uint16_t>> SortingNetwork(int n) {
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    ForEachNetworkPair(n, [&](int a, int b) { pairs.emplace_back(static_cast<uint16_t>(a), static_cast<uint16_t>(b)); });
    return pairs;
}

namespace {

constexpr uint32_t kRowBytes = 32;

std::vector<std::pair<uint32_t, uint32_t>> RowOffsets(const std::vector<std::pair<uint16_t, uint16_t>>& network) {
    std::vector<std::pair<uint32_t, uint32_t>> offsets;
    for (const auto& [a, b] : network) offsets.emplace_back(a * kRowBytes, b * kRowBytes);
    return offsets;
}

} // namespace

TSigmaLanePlan::TSigmaLanePlan(int n, double k, bool clip)
    : N(n), K(k), Clip(clip), HiIndex(static_cast<int>(std::nearbyint((n - 1) * 0.6666667))),
      LoIndex(static_cast<int>(std::nearbyint((n - 1) * 0.3333333))), Network(RowOffsets(SortingNetwork(n))),
      rows_(static_cast<size_t>(n) * 8 + 8) {
    const auto at = reinterpret_cast<uintptr_t>(rows_.data());
    rowsStart_ = rows_.data() + ((32 - at % 32) % 32) / sizeof(int32_t);
}

TSigmaClipLanes::TSigmaClipLanes(int n, double k, bool clip) : plan_(n, k, clip) {}

bool TSigmaClipLanes::Available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && UseSSE();
}

namespace {

// round(spread * k) of four lanes, held within +-2^24: beyond 65536 either way a half width
// rejects exactly what any larger one would.
__attribute__((target("avx2"))) __m128i HalfWidths(__m128i spread, double k) {
    __m256d w = _mm256_mul_pd(_mm256_cvtepi32_pd(spread), _mm256_set1_pd(k));
    w = _mm256_round_pd(w, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_cvtpd_epi32(_mm256_max_pd(_mm256_min_pd(w, _mm256_set1_pd(16777216.0)), _mm256_set1_pd(-16777216.0)));
}

// Eight of the sixteen 16-bit lanes (half 0 the low ones) as 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i Widened(__m256i v, int half) {
    return _mm256_cvtepu16_epi32(half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}

// The clipped sums of eight of the pixels, and the values replaced among them, from the sorted rows.
__attribute__((target("avx2"), always_inline)) inline void ClipEight(const __m256i* rows, int n, int half, double k,
                                                                     int hiIndex, int loIndex, int64_t* results,
                                                                     int64_t& rejected) {
    const __m256i hi = Widened(rows[hiIndex], half), lo = Widened(rows[loIndex], half);
    // Values lie in 0..65535, so the centre's division is a shift.
    const __m256i centre = _mm256_srli_epi32(_mm256_add_epi32(hi, lo), 1);
    const __m256i spread = _mm256_add_epi32(_mm256_sub_epi32(hi, lo), _mm256_set1_epi32(2));
    const __m256i halfWidth = _mm256_set_m128i(HalfWidths(_mm256_extracti128_si256(spread, 1), k),
                                               HalfWidths(_mm256_castsi256_si128(spread), k));
    const __m256i upper = _mm256_add_epi32(centre, halfWidth), lower = _mm256_sub_epi32(centre, halfWidth);
    __m256i sum = _mm256_setzero_si256(), count = _mm256_setzero_si256();
    for (int s = 0; s < n; ++s) {
        const __m256i v = Widened(rows[s], half);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(v, upper), _mm256_cmpgt_epi32(lower, v));
        sum = _mm256_add_epi32(sum, _mm256_blendv_epi8(v, centre, outside));
        count = _mm256_sub_epi32(count, outside);
    }
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    for (int l = 0; l < 8; ++l) results[l] = lanes[l];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), count);
    for (int l = 0; l < 8; ++l) rejected += lanes[l];
}

// The values stay 16-bit through the sort, sixteen pixels to a vector; the clipping widens them.
__attribute__((target("avx2"))) void CombineSixteen(const uint16_t* const* sources, int64_t first, int n,
                                                    const std::pair<uint32_t, uint32_t>* network, size_t comparators,
                                                    __m256i* rows, double k, bool clip, int hiIndex, int loIndex,
                                                    int64_t* results, int64_t& rejected) {
    for (int s = 0; s < n; ++s) rows[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sources[s] + first));
    char* const rowBytes = reinterpret_cast<char*>(rows);
    for (size_t c = 0; c < comparators; ++c) {
        __m256i* const a = reinterpret_cast<__m256i*>(rowBytes + network[c].first);
        __m256i* const b = reinterpret_cast<__m256i*>(rowBytes + network[c].second);
        const __m256i lower = _mm256_min_epu16(*a, *b);
        *b = _mm256_max_epu16(*a, *b);
        *a = lower;
    }
    if (!clip) {
        alignas(32) uint16_t lanes[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), rows[n / 2]);
        for (int l = 0; l < 16; ++l) results[l] = lanes[l];
        return;
    }
    ClipEight(rows, n, 0, k, hiIndex, loIndex, results, rejected);
    ClipEight(rows, n, 1, k, hiIndex, loIndex, results + 8, rejected);
}

} // namespace

void TSigmaClipLanes::Combine(const uint16_t* const* sources, int64_t first, int64_t* results, int64_t& rejected) {
    CombineSixteen(sources, first, plan_.N, plan_.Network.data(), plan_.Network.size(),
                 static_cast<__m256i*>(plan_.Rows()), plan_.K, plan_.Clip, plan_.HiIndex, plan_.LoIndex, results,
                 rejected);
}
