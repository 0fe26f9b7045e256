#pragma once
// The combination of eight neighbouring pixels at once for 16-bit values: the n values of each
// pixel sorted by one comparator network across the lanes, then clipped as SigmaClipValues clips
// them, with exactly its results.
#include <cstdint>
#include <utility>
#include <vector>

// Batcher's odd-even merge sort for n values: the pairs (a, b), a < b, to compare and exchange in order.
std::vector<std::pair<uint16_t, uint16_t>> SortingNetwork(int n);

class TSigmaClipLanes {
public:
    // n >= 4 values a pixel.
    TSigmaClipLanes(int n, double k, bool clip);

    // The processor has the instructions, and the program's options allow them.
    static bool Available();

    // sources[s] + first: slot s's values of the eight pixels. results: what SigmaClipValues
    // returns for each pixel; rejected: the values it replaced, all pixels together.
    void Combine(const uint16_t* const* sources, int64_t first, int64_t* results, int64_t& rejected);

private:
    int n_;
    double k_;
    bool clip_;
    int hiIndex_;
    int loIndex_;
    std::vector<std::pair<uint16_t, uint16_t>> network_;
    std::vector<int32_t> rows_; // n rows of eight lanes, 32-byte aligned from rowsStart_
    int32_t* rowsStart_;
};
