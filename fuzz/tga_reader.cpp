// TGA files from arbitrary bytes: any status is fine, a crash or a huge allocation is not.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/uTga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TQImage image;
    ReadTgaImage(WriteFuzzFile(data, size, ".tga"), nullptr, image);
    return 0;
}
