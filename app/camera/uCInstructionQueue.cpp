#include "app/camera/uCInstructionQueue.h"

#include <algorithm>

bool TCInstructionQueue::Push(const TCInstruction& instruction, bool forced) {
    std::lock_guard lock(mutex_);
    if (count_ >= Capacity) return false;
    const auto held = items_.begin(), end = items_.begin() + count_;
    if (!forced && std::any_of(held, end, [&](const TCInstruction& i) { return i[0] == instruction[0]; })) return false;
    items_[count_++] = instruction;
    return true;
}

bool TCInstructionQueue::Peek(TCInstruction& instruction) const {
    std::lock_guard lock(mutex_);
    instruction = count_ > 0 ? items_[0] : TCInstruction{};
    return count_ > 0;
}

void TCInstructionQueue::Pop() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    std::move(items_.begin() + 1, items_.begin() + count_, items_.begin());
    --count_;
}

void TCInstructionQueue::Clear() {
    std::lock_guard lock(mutex_);
    count_ = 0;
}

bool TCInstructionQueue::IsEmpty() const { return Count() == 0; }

int TCInstructionQueue::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

TCInstruction MakeInstruction(uint8_t code) {
    TCInstruction instruction{};
    instruction[0] = code;
    return instruction;
}
