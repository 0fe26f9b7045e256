#pragma once
// The rules of the JPEG compression dialog (compression to quality is core's JpegQualityOf): the
// texts that report the encoded size, the busy-cursor size and the mouse-wheel steps.
#include <cstdint>
#include <string>

inline constexpr int kJpegMinCompression = 1;
inline constexpr int kJpegMaxCompression = 100;

// Kilobytes of 1024 bytes, rounded to the nearest.
int64_t JpegSizeKilobytes(int64_t bytes);
// Translated: "Save JPEG - 12 kb".
std::string JpegSizeCaption(int64_t bytes);
// Translated: "Compression = 10 / File size = 12345".
std::string JpegStatusText(int compression, int64_t bytes);
// Views above 3,999,999 pixels show the hourglass while they encode.
bool JpegEncodeShowsBusy(int width, int height);
// A turn away from the user (positive delta) lowers the compression by 1, or by 5 with the middle
// button held; the result stays within 1..100.
int JpegWheelCompression(int compression, int delta, bool middleButton);
