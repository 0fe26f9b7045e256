#include "core/LibPlaneAlloc.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>

namespace {
constexpr std::size_t kLargeBlock = 1u << 20;
constexpr std::size_t kHugePage = 2u << 20;
std::atomic<std::size_t> gFailAbove{0};
} // namespace

void* AllocPlaneMemory(std::size_t bytes) noexcept {
    if (bytes == 0) bytes = 16;
    const std::size_t limit = gFailAbove.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit) return nullptr;
    const bool large = bytes >= kLargeBlock;
    const std::size_t alignment = large ? kHugePage : 16;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes) != 0) return nullptr;
    if (large) {
        // Only whole huge pages inside the block can be backed by one.
        const std::size_t span = bytes / kHugePage * kHugePage;
        if (span > 0) madvise(block, span, MADV_HUGEPAGE);
    }
    return block;
}

void FreePlaneMemory(void* block) noexcept { std::free(block); }

void SetPlaneAllocFailAbove(std::size_t bytes) noexcept { gFailAbove.store(bytes, std::memory_order_relaxed); }
