// Packed pictures from arbitrary bytes: any answer is fine, a crash or a huge allocation is not.
#include "core/uPackedPicture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TImg32 raster;
    if (DecodeImg32Packed(raster, data, size) && raster.Count() > 0) {
        volatile uint32_t sink = raster.GetPixel(raster.Width() - 1, raster.Height() - 1);
        (void)sink;
    }
    return 0;
}
