#pragma once
// What a camera driver's frame reader owes on any input: a frame read is no larger than the
// exposure asked for and has all its pixels; a refusal says why.
#include "plugin/drivers/common/CameraLink.h"

#include <string>

inline void CheckCameraFrame(bool read, const TCameraFrame& frame, const std::string& error, int maxWidth,
                             int maxHeight) {
    if (!read) {
        if (error.empty()) __builtin_trap();
        return;
    }
    if (frame.Width < 1 || frame.Height < 1 || frame.Width > maxWidth || frame.Height > maxHeight) __builtin_trap();
    if (frame.Pixels.size() != static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height)) __builtin_trap();
}
