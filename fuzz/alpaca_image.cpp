// An Alpaca camera's image answer as the Alpaca camera driver reads it, in either form: a frame
// read is never larger than the exposure asked for and has all its pixels; a refusal says why.
#include "CameraFrameCheck.h"
#include "plugin/drivers/alpaca/AlpacaImage.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // A small exposure reaches the bounds with small inputs; 0 is the largest there is.
    const int maxWidth = data[0] == 0 ? kAlpacaLargestSide : data[0];
    const int maxHeight = data[1] == 0 ? kAlpacaLargestSide : data[1];
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
    TCameraFrame frame;
    std::string error;
    const bool read = ReadAlpacaImage(body, frame, error, maxWidth, maxHeight);
    CheckCameraFrame(read, frame, error, maxWidth, maxHeight);
    return 0;
}
