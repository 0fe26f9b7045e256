#include "core/ImaFitsRice.h"

#include <bit>

namespace {

// Bits from the most significant of each byte on.
class TBitReader {
public:
    TBitReader(const uint8_t* input, size_t size) : input_(input), bits_(static_cast<uint64_t>(size) * 8) {}
    // n bits (0 to 32) as an unsigned number; false past the end.
    bool Read(int n, uint32_t& value) {
        if (bits_ - at_ < static_cast<uint64_t>(n)) return false;
        if (n == 0) {
            value = 0;
            return true;
        }
        const size_t first = static_cast<size_t>(at_ >> 3);
        const int offset = static_cast<int>(at_ & 7);
        const int bytes = (offset + n + 7) / 8; // at most 5, all inside the input
        uint64_t window = 0;
        for (int k = 0; k < bytes; ++k) window = window << 8 | input_[first + static_cast<size_t>(k)];
        value = static_cast<uint32_t>((window >> (8 * bytes - offset - n)) & ((uint64_t{1} << n) - 1));
        at_ += static_cast<uint64_t>(n);
        return true;
    }
    // The zero bits before the next one bit, which is taken too; false when no one bit follows.
    bool Zeros(uint64_t& zeros) {
        zeros = 0;
        while (at_ < bits_) {
            const size_t byte = static_cast<size_t>(at_ >> 3);
            const int offset = static_cast<int>(at_ & 7);
            const unsigned rest = static_cast<uint8_t>(input_[byte] << offset);
            if (rest == 0) {
                zeros += static_cast<uint64_t>(8 - offset);
                at_ += static_cast<uint64_t>(8 - offset);
                continue;
            }
            const int run = std::countl_zero(static_cast<uint8_t>(rest));
            zeros += static_cast<uint64_t>(run);
            at_ += static_cast<uint64_t>(run) + 1;
            return true;
        }
        return false;
    }

private:
    const uint8_t* input_;
    uint64_t bits_;
    uint64_t at_ = 0;
};

} // namespace

bool DecodeRice(const uint8_t* input, size_t size, int bytesPerSample, int blockSize, int32_t* out, size_t count) {
    // The split code's width and its largest value (which marks a block of raw differences).
    int codeBits = 0, largest = 0;
    switch (bytesPerSample) {
    case 1: codeBits = 3, largest = 6; break;
    case 2: codeBits = 4, largest = 14; break;
    case 4: codeBits = 5, largest = 25; break;
    default: return false;
    }
    if (blockSize < 1) return false;
    const int sampleBits = 8 * bytesPerSample;
    const uint32_t mask = sampleBits == 32 ? 0xFFFFFFFFu : (1u << sampleBits) - 1;
    if (count == 0) return true;
    TBitReader bits(input, size);
    uint32_t last = 0;
    if (!bits.Read(sampleBits, last)) return false;
    for (size_t i = 0; i < count;) {
        const size_t end = count - i < static_cast<size_t>(blockSize) ? count : i + static_cast<size_t>(blockSize);
        uint32_t code = 0;
        if (!bits.Read(codeBits, code)) return false;
        const int split = static_cast<int>(code) - 1;
        if (split > largest) return false;
        for (; i < end; ++i) {
            uint32_t difference = 0;
            if (split < 0) {
                difference = 0;
            } else if (split == largest) {
                if (!bits.Read(sampleBits, difference)) return false;
            } else {
                uint64_t zeros = 0;
                uint32_t low = 0;
                if (!bits.Zeros(zeros) || !bits.Read(split, low)) return false;
                difference = static_cast<uint32_t>(zeros << split) | low;
            }
            // Even differences are positive, odd ones negative.
            const uint32_t signedDifference = (difference & 1u) ? ~(difference >> 1) : difference >> 1;
            last = (last + signedDifference) & mask;
            out[i] = bytesPerSample == 1   ? static_cast<int32_t>(last)
                     : bytesPerSample == 2 ? static_cast<int32_t>(static_cast<int16_t>(last))
                                           : static_cast<int32_t>(last);
        }
    }
    return true;
}
