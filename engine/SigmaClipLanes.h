#pragma once
// The combination of sixteen neighbouring pixels at once for 16-bit values: the n values of each
// pixel sorted by one comparator network across the lanes, then clipped as SigmaClipValues clips
// them, with exactly its results.
#include <cstdint>
#include <utility>
#include <vector>

// Batcher's odd-even merge sort for n values: f(a, b), a < b, for each pair to compare and exchange,
// in order (also at compile time).
template <class F> constexpr void ForEachNetworkPair(int n, F&& f) {
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < (k < n - j - k ? k : n - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) f(i + j, i + j + k);
}

// The pairs of ForEachNetworkPair.
std::vector<std::pair<uint16_t, uint16_t>> SortingNetwork(int n);

// What a combiner across lanes holds: the clipping, the positions of the upper and lower third
// values, the network, and n rows of 256 bits to sort in.
class TSigmaLanePlan {
public:
    TSigmaLanePlan(int n, double k, bool clip);
    TSigmaLanePlan(const TSigmaLanePlan&) = delete;
    TSigmaLanePlan& operator=(const TSigmaLanePlan&) = delete;

    const int N;
    const double K;
    const bool Clip;
    const int HiIndex;
    const int LoIndex;
    // The network's pairs as byte offsets into the rows: the sorts do no index arithmetic.
    const std::vector<std::pair<uint32_t, uint32_t>> Network;
    // 32-byte aligned.
    void* Rows() const { return rowsStart_; }

private:
    std::vector<int32_t> rows_;
    int32_t* rowsStart_;
};

class TSigmaClipLanes {
public:
    // n >= 4 values a pixel.
    TSigmaClipLanes(int n, double k, bool clip);

    // The processor has the instructions, and the program's options allow them.
    static bool Available();

    static constexpr int kPixels = 16;

    // sources[s] + first: slot s's values of the kPixels pixels. results: what SigmaClipValues
    // returns for each pixel; rejected: the values it replaced, all pixels together.
    void Combine(const uint16_t* const* sources, int64_t first, int64_t* results, int64_t& rejected);

private:
    TSigmaLanePlan plan_;
};
