#include "app/smalldialogs/uJpegRules.h"

#include "core/LibLang.h"

#include <algorithm>

int64_t JpegSizeKilobytes(int64_t bytes) { return (bytes + 512) / 1024; }

std::string JpegSizeCaption(int64_t bytes) {
    return TranslateString("Save") + " JPEG - " + std::to_string(JpegSizeKilobytes(bytes)) + " kb";
}

std::string JpegStatusText(int compression, int64_t bytes) {
    return TranslateString("Compression") + " = " + std::to_string(compression) + " / " +
           TranslateString("File size") + " = " + std::to_string(bytes);
}

bool JpegEncodeShowsBusy(int width, int height) { return int64_t{width} * height > 3999999; }

int JpegWheelCompression(int compression, int delta, bool middleButton) {
    if (delta == 0) return compression;
    const int step = middleButton ? 5 : 1;
    return std::clamp(compression + (delta > 0 ? -step : step), kJpegMinCompression, kJpegMaxCompression);
}
