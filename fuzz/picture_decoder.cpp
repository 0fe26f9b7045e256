// Bytes of any kind as a picture through the decoder process and the table's readers that use it:
// whatever the outside decoders do with them, this process only sees a result or a failure.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/uPicture.h"
#include "core/uRasters.h"

#include <csignal>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The extension is the fall-back when the content names no format; the first byte picks it.
    static const char* const kExtensions[] = {".gif", ".psd", ".hdr", ".pcx", ".exr", ".tif", ".png", ".bmp"};
    const char* extension = size > 0 ? kExtensions[data[0] % 8] : ".gif";
    const std::string path = WriteFuzzFile(data, size, extension);
    TQImage image;
    try {
        ReadFreeImageFile(path, image);
    } catch (const EImageOutOfMemory&) {
    }
    if ((image.StatusFlags & sfRecognised) && (image.GetWidth() > kMaxImageSide || image.GetHeight() > kMaxImageSide))
        __builtin_trap();
    TImg32 raster;
    LoadImg32Picture(raster, path);
    return 0;
}
