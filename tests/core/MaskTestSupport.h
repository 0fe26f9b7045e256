#pragma once
// Small helpers shared by the mask tests.
#include "core/ImaMask.h"

#include <cstdint>
#include <string>

inline void Allocated(TQMask& m, int w, int h, uint16_t fill = 0) {
    m.SetSize(w, h);
    m.Allocate();
    m.Fill(fill);
}

// "left,bottom,right,top", so that a whole rectangle is compared at once.
inline std::string BoundsText(const TMaskBounds& b) {
    return std::to_string(b.Left) + "," + std::to_string(b.Bottom) + "," + std::to_string(b.Right) + "," +
           std::to_string(b.Top);
}
