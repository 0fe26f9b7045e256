#pragma once
// The 16 x 16 size grip of the status bar: six dots, each a dark 2 x 2 square with a light L
// below and to its right, on the button face. Colours 0x00BBGGRR, row 0 at the top.
#include <array>
#include <cstdint>

inline constexpr int kSizeGripSize = 16;
using TSizeGripPixels = std::array<uint32_t, kSizeGripSize * kSizeGripSize>;

TSizeGripPixels DrawSizeGripPixels(uint32_t buttonFace);
