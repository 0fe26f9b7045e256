#pragma once
// The instructions the camera window asks of a camera's worker, first in first out. An
// instruction is 40 bytes; byte 0 is its code (3 read the status text, 4 read the temperature).
#include <array>
#include <cstdint>
#include <mutex>

using TCInstruction = std::array<uint8_t, 40>;

enum : uint8_t { ciReadStatus = 3, ciReadTemperature = 4 };

class TCInstructionQueue {
public:
    static constexpr int Capacity = 99;

    // Refused when full, and unless forced when an instruction of the same code is held.
    bool Push(const TCInstruction& instruction, bool forced);
    // A copy of the first one; code 0 and false when empty.
    bool Peek(TCInstruction& instruction) const;
    void Pop();
    void Clear();
    bool IsEmpty() const;
    int Count() const;

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    std::array<TCInstruction, Capacity> items_{};
};

// An instruction of that code, its other bytes zero.
TCInstruction MakeInstruction(uint8_t code);
