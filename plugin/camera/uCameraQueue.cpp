/*
 * Keeps the held instructions packed from index 0, oldest first; entries from count_ on are
 * leftovers that are not read.
 */
#include "plugin/camera/uCameraQueue.h"

#include <algorithm>

int TCameraQueue::Push(const TCameraInstruction& instruction, bool forced) {
    // Tested before the duplicate check, so at 99 held even a duplicate gets 0.
    if (count_ >= MaxHeld) return 0;
    if (!forced && std::any_of(items_.begin(), items_.begin() + count_,
                               [&](const TCameraInstruction& held) { return held.code == instruction.code; }))
        return 1;
    items_[count_++] = instruction;
    return 1;
}

bool TCameraQueue::Peek(TCameraInstruction& instruction) const {
    if (count_ == 0) {
        instruction = TCameraInstruction{};
        return false;
    }
    instruction = items_[0];
    return true;
}

void TCameraQueue::Pop() {
    if (count_ == 0) return;
    std::move(items_.begin() + 1, items_.begin() + count_, items_.begin());
    --count_;
}
