#pragma once
// A camera's instructions, first in first out: room for 100, at most 99 held.
#include <array>
#include <cstdint>

struct TCameraInstruction {
    uint8_t code = 0;      // 0 beep, 1 exposure, 2 guide exposure, 3 info, 4 temperature, 5 set temperature, 6 poll
    float seconds = 0;     // exposure time, or the target temperature
    float second = 0;      // second temperature value
    int32_t light = 0;
    int32_t width = 0;
    int32_t height = 0;
    intptr_t buffer = 0;
};

class TCameraQueue {
public:
    static constexpr int MaxHeld = 99;

    // 0 when full; a non-forced instruction whose code is already held is dropped (answer 1).
    int Push(const TCameraInstruction& instruction, bool forced);
    // Copies the first instruction; code 0 and false when empty.
    bool Peek(TCameraInstruction& instruction) const;
    void Pop();
    void Clear() { count_ = 0; }
    int Count() const { return count_; }

private:
    int count_ = 0;
    std::array<TCameraInstruction, 100> items_{};
};
