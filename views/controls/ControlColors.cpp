/*
 * Combines two colours channel by channel through one shared helper; each operation supplies only
 * the formula for a single channel.
 */
#include "views/controls/ControlColors.h"

namespace {

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Works in signed int so that a difference below 0 is caught before packing: 0x10 - 0x20 gives 0,
// 0xF0 + 0x20 gives 255. The top byte of the result is 0.
template <class Op> uint32_t PerChannel(uint32_t a, uint32_t b, Op op) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int v = op(Channel(a, shift), Channel(b, shift));
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

} // namespace

uint32_t AddColorBytes(uint32_t c, uint32_t d) {
    return PerChannel(c, d, [](int x, int y) { return x + y; });
}

uint32_t SubColorBytes(uint32_t c, uint32_t d) {
    return PerChannel(c, d, [](int x, int y) { return x - y; });
}

// f256 = 64 with channels 200 and 100 gives 32000 >> 8 = 125.
uint32_t MixColorBytes(uint32_t a, uint32_t c, int f256) {
    return PerChannel(a, c, [f256](int x, int y) { return (x * f256 + y * (256 - f256)) >> 8; });
}

uint32_t AverageColorBytes(uint32_t a, uint32_t b) {
    return PerChannel(a, b, [](int x, int y) { return (x + y) / 2; });
}

uint32_t FadeColorBytes(uint32_t pixel, uint32_t face) {
    return PerChannel(pixel, face, [](int x, int y) { return (x + 3 * y) / 4; });
}
