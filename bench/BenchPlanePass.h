#pragma once
// The memory floor of a plane filter: one pass that reads every pixel of the source and writes it
// into the target (4 bytes read and 4 written a pixel), in bands on the pool.
#include "core/ImaBW.h"
#include "core/LibThreads.h"

#include <cstddef>
#include <cstring>

inline void ReadWritePass(TBWImage& target, const TBWImage& source) {
    const int width = source.Width();
    ParallelForBands(source.Height(), [&](int begin, int end) {
        const std::size_t first = static_cast<std::size_t>(begin) * width;
        std::memcpy(target.Data() + first, source.Data() + first,
                    static_cast<std::size_t>(end - begin) * width * sizeof(float));
    });
}
