#include "app/mainwindow/uSizeGrip.h"

#include "views/controls/ControlColors.h"

#include <cstddef>

TSizeGripPixels DrawSizeGripPixels(uint32_t buttonFace) {
    TSizeGripPixels pixels;
    pixels.fill(buttonFace);
    const uint32_t dark = SubColorBytes(buttonFace, 0x383838);
    const uint32_t light = AddColorBytes(buttonFace, 0x101010);
    auto put = [&pixels](int x, int y, uint32_t c) { pixels[static_cast<size_t>(y * kSizeGripSize + x)] = c; };
    static constexpr int dots[6][2] = {{10, 2}, {6, 6}, {10, 6}, {2, 10}, {6, 10}, {10, 10}};
    for (const auto& d : dots) {
        const int x = d[0], y = d[1];
        put(x, y, dark);
        put(x + 1, y, dark);
        put(x, y + 1, dark);
        put(x + 1, y + 1, dark);
        put(x + 2, y + 1, light);
        put(x, y + 2, light);
        put(x + 1, y + 2, light);
        put(x + 2, y + 2, light);
    }
    return pixels;
}
