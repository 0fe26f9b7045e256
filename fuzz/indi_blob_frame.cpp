// An INDI camera's BLOB as the INDI camera driver reads it into a frame: any bytes, any claimed
// size, either format, a small exposure. A frame read is never larger than the exposure asked
// for, and its pixels are all there.
#include "CameraFrameCheck.h"
#include "plugin/drivers/indi/FitsBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    TFitsBlobClaim claim;
    claim.Format = data[0] & 1 ? ".fits.fz" : ".fits";
    claim.MaxWidth = 1 + data[1];
    claim.MaxHeight = 1 + data[2];
    // Mostly the true length, sometimes another.
    const size_t length = size - 4;
    claim.Size = data[3] < 200 ? static_cast<int64_t>(length) : static_cast<int64_t>(length) + data[3] - 228;
    TCameraFrame frame;
    std::string error;
    const bool read = ReadFitsBlob(data + 4, length, claim, frame, error);
    CheckCameraFrame(read, frame, error, claim.MaxWidth, claim.MaxHeight);
    return 0;
}
