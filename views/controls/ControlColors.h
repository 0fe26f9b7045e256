#pragma once
// Colour arithmetic of the program's own controls. Colours are platform colours, 0x00BBGGRR;
// sums and differences work channel by channel and stop at 0 and 255.
#include <cstdint>

uint32_t AddColorBytes(uint32_t c, uint32_t d);
uint32_t SubColorBytes(uint32_t c, uint32_t d);
// a x f + c x (1 - f) per channel, f given in 256ths (0..256).
uint32_t MixColorBytes(uint32_t a, uint32_t c, int f256);
uint32_t AverageColorBytes(uint32_t a, uint32_t b);
// (pixel + 3 x face) div 4 per channel: the faded look of a disabled glyph.
uint32_t FadeColorBytes(uint32_t pixel, uint32_t face);
