// JPEG files with EXIF blocks from arbitrary bytes: the frame size, the tags and the decoder,
// also at a preview scale; any answer is fine, a crash or a huge allocation is not.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/uJpeg.h"
#include "core/uTiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = WriteFuzzFile(data, size, ".jpg");
    TTiffInfo info;
    ReadTiffInfo(path, info);
    TQImage image;
    ReadJpegImage(path, nullptr, image);
    TBitmap preview(64, 64);
    DecodeJpeg(data, size, 4, preview);
    return 0;
}
