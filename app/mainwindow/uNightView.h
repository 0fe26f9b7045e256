#pragma once
// The three colour sets of the night view, from the 20 system colours read at start (0x00BBGGRR):
// set 0 as read, set 1 reddish (green and blue divided by 4), set 2 dimmed (each channel less 8)
// with the workspace dark grey.
#include <array>
#include <cstdint>

inline constexpr int kNightColorCount = 20;
// The system colour indices, in the order they are read and set.
inline constexpr std::array<int, kNightColorCount> kNightColorIndices = {5, 4, 1, 12, 15, 20, 22, 21, 16, 0,
                                                                         6, 13, 14, 9, 17, 2, 10, 3, 11, 20};
inline constexpr int kAppWorkspaceIndex = 12;

using TNightColors = std::array<uint32_t, kNightColorCount>;

struct TNightSets {
    std::array<TNightColors, 3> sets{};
};

TNightSets MakeNightSets(const TNightColors& read);
