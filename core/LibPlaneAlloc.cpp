#include "core/LibPlaneAlloc.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <utility>

namespace {
constexpr std::size_t kLargeBlock = 1u << 20;
constexpr std::size_t kHugePage = 2u << 20;
// Blocks from this size on have their pages faulted in by the pool: the kernel zeroes each fresh
// page on the thread that first touches it, which for a whole plane on one thread costs more than
// the work that follows.
constexpr std::size_t kTouchInBands = 16u << 20;
constexpr std::size_t kPage = 4096;

// Faults the pages in by writing one byte of each, or zeroes the whole block band by band, which
// faults them in on the same threads.
void TouchPagesInBands(void* block, std::size_t bytes, bool zero) {
    auto* base = static_cast<unsigned char*>(block);
    const int pages = static_cast<int>((bytes + kPage - 1) / kPage);
    ParallelForBands(
        pages,
        [base, bytes, zero](int begin, int end) {
            const std::size_t first = static_cast<std::size_t>(begin) * kPage;
            const std::size_t last = std::min(static_cast<std::size_t>(end) * kPage, bytes);
            if (zero) {
                std::memset(base + first, 0, last - first);
                return;
            }
            volatile unsigned char* touched = base;
            for (std::size_t at = first; at < last; at += kPage) touched[at] = 0;
        },
        ThreadsForBytes(static_cast<int64_t>(bytes)));
}
std::atomic<std::size_t> gFailAbove{0};

// The last large block freed, kept for the next request of its size: a run that loads frame after
// frame of one size then writes into pages already in memory instead of faulting fresh ones.
// At most one block is held.
struct TSpareBlock {
    std::mutex Lock;
    void* Block = nullptr;
    std::size_t Usable = 0;
};
// Never destroyed: planes are freed by other static objects' destructors too.
TSpareBlock& Spare() {
    static auto* spare = new TSpareBlock;
    return *spare;
}

// The spare block when it holds bytes and wastes at most an eighth of itself, else null.
void* TakeSpare(std::size_t bytes) noexcept {
    TSpareBlock& spare = Spare();
    std::lock_guard guard(spare.Lock);
    if (spare.Block == nullptr || spare.Usable < bytes || spare.Usable - bytes > spare.Usable / 8) return nullptr;
    return std::exchange(spare.Block, nullptr);
}

void* AllocPlaneBlock(std::size_t bytes, bool zero) noexcept {
    if (bytes == 0) bytes = 16;
    const std::size_t limit = gFailAbove.load(std::memory_order_relaxed);
    if (limit != 0 && bytes > limit) return nullptr;
    if (!zero && bytes >= kTouchInBands)
        if (void* block = TakeSpare(bytes)) return block;
    const bool large = bytes >= kLargeBlock;
    const std::size_t alignment = large ? kHugePage : 16;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes) != 0) return nullptr;
    if (large) {
        // Only whole huge pages inside the block can be backed by one.
        const std::size_t span = bytes / kHugePage * kHugePage;
        if (span > 0) madvise(block, span, MADV_HUGEPAGE);
    }
    if (bytes >= kTouchInBands)
        TouchPagesInBands(block, bytes, zero);
    else if (zero)
        std::memset(block, 0, bytes);
    return block;
}
} // namespace

void* AllocPlaneMemory(std::size_t bytes) noexcept { return AllocPlaneBlock(bytes, false); }

void* AllocZeroedPlaneMemory(std::size_t bytes) noexcept { return AllocPlaneBlock(bytes, true); }

void FreePlaneMemory(void* block) noexcept {
    if (block == nullptr) return;
    const std::size_t usable = malloc_usable_size(block);
    if (usable >= kTouchInBands) {
        TSpareBlock& spare = Spare();
        std::lock_guard guard(spare.Lock);
        std::swap(block, spare.Block);
        spare.Usable = usable;
    }
    std::free(block);
}

void PrepareSpareBlock(std::size_t bytes) noexcept {
    if (bytes < kTouchInBands) return;
    FreePlaneMemory(AllocPlaneBlock(bytes, false));
}

void SetPlaneAllocFailAbove(std::size_t bytes) noexcept { gFailAbove.store(bytes, std::memory_order_relaxed); }
