#pragma once
// Rank statistics of the small samples the star search takes (cell and local backgrounds): the
// samples become unsigned keys in the same order and are sorted by their bytes, which is several
// times faster than a comparison sort on a few hundred values.
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

// Keys in the ascending order of the values; NaN ranks above every number, -0 just below +0.
inline uint32_t RankKey(float v) {
    if (std::isnan(v)) return 0xFFFFFFFFu;
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}
inline float RankFloat(uint32_t key) {
    return std::bit_cast<float>((key & 0x80000000u) ? key & 0x7FFFFFFFu : ~key);
}
inline uint32_t RankKey(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }
inline int32_t RankInt(uint32_t key) { return static_cast<int32_t>(key ^ 0x80000000u); }

// Sorts n keys (n < 65536) ascending, one pass per byte that is not the same in every key; spare
// holds n keys of work space. Returns the buffer that holds the sorted keys.
inline const uint32_t* SortRankKeys(uint32_t* keys, uint32_t* spare, int n) {
    if (n <= 0) return keys;
    uint16_t counts[4][256] = {};
    for (int i = 0; i < n; ++i) {
        const uint32_t key = keys[i];
        ++counts[0][key & 255];
        ++counts[1][(key >> 8) & 255];
        ++counts[2][(key >> 16) & 255];
        ++counts[3][key >> 24];
    }
    for (int d = 0; d < 4; ++d) {
        uint16_t* count = counts[d];
        if (count[(keys[0] >> (8 * d)) & 255] == n) continue;
        uint16_t first = 0;
        for (int b = 0; b < 256; ++b) first = static_cast<uint16_t>(first + std::exchange(count[b], first));
        for (int i = 0; i < n; ++i) spare[count[(keys[i] >> (8 * d)) & 255]++] = keys[i];
        std::swap(keys, spare);
    }
    return keys;
}
