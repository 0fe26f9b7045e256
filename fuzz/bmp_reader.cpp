// BMP files from arbitrary bytes: any status is fine, a crash or a huge allocation is not.
#include "FuzzFile.h"
#include "NoDecoderProcess.h"
#include "core/ImaColor.h"
#include "core/uRasters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TQImage image;
    ReadBmpImage(WriteFuzzFile(data, size, ".bmp"), nullptr, image);
    return 0;
}
