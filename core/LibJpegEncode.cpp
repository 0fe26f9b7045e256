#include "core/LibJpegEncode.h"

#include "core/LibBitmap.h"
#include "core/LibJpegError.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Nothing here may own resources with destructors: an encoding error jumps out of it. The
// output buffer belongs to libjpeg's memory destination and is freed by the caller.
bool Encode(jpeg_compress_struct& info, TJpegError& error, const TBitmap& bitmap, int quality, unsigned char*& buffer,
            unsigned long& size) {
    if (setjmp(error.jump)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    const bool wide = bitmap.Format() == TPixelFormat::pf32bit;
    info.input_components = wide ? 4 : 3;
    info.in_color_space = wide ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(bitmap.ScanLine(static_cast<int>(info.next_scanline)))};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (bitmap.Empty()) return false;
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = InstallJpegError(error);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = Encode(info, error, bitmap, std::clamp(quality, 1, 100), buffer, size);
    jpeg_destroy_compress(&info);
    if (encoded) bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return encoded;
}
