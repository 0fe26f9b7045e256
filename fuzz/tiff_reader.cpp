// TIFF files and their tags from arbitrary bytes: any status is fine, a crash or a huge allocation is not.
#include "FuzzFile.h"
#include "NoDecoderProcess.h"
#include "core/ImaColor.h"
#include "core/uTiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TQImage image;
    ReadTiffImage(WriteFuzzFile(data, size, ".tif"), nullptr, image);
    return 0;
}
