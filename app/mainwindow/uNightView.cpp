#include "app/mainwindow/uNightView.h"

#include <algorithm>

TNightSets MakeNightSets(const TNightColors& read) {
    TNightSets result;
    result.sets[0] = read;
    for (int i = 0; i < kNightColorCount; ++i) {
        const uint32_t c = read[i];
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        result.sets[1][i] = r | (g / 4) << 8 | (b / 4) << 16;
        const auto dim = [](uint32_t v) { return v >= 8 ? v - 8 : 0u; };
        result.sets[2][i] = kNightColorIndices[i] == kAppWorkspaceIndex ? 0x404040u
                                                                         : dim(r) | dim(g) << 8 | dim(b) << 16;
    }
    return result;
}
