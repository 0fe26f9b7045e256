// PNG files and their FITS_HEADER chunk from arbitrary bytes: any status is fine, a crash or a
// huge allocation is not.
#include "FuzzFile.h"
#include "NoDecoderProcess.h"
#include "core/ImaColor.h"
#include "core/uPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TQImage image;
    ReadPngImage(WriteFuzzFile(data, size, ".png"), nullptr, image);
    return 0;
}
