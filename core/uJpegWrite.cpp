// The JPEG encoder of the view saver and the compression preview, through libjpeg.
#include "core/uJpeg.h"

#include "core/LibBitmap.h"
#include "core/LibJpegError.h"
#include "core/LibNumeric.h"
#include "core/LibSafeFile.h"

#include <cstdlib>

namespace {

// libjpeg errors come back here through longjmp, so nothing with a destructor lives in this frame;
// the memory destination stays owned by libjpeg until the caller takes it.
bool Compress(jpeg_compress_struct& info, TJpegError& error, const TBitmap& bitmap, int quality,
              unsigned char** data, unsigned long* size) {
    if (setjmp(error.jump)) return false;
    jpeg_mem_dest(&info, data, size);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = bitmap.BytesPerPixel();
    info.in_color_space = bitmap.BytesPerPixel() == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, IntClamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(bitmap.ScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

int JpegQualityOf(int compression) { return 101 - IntClamp(compression, 1, 100); }

bool EncodeJpeg(const TBitmap& bitmap, int quality, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (bitmap.Empty()) return false;
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = InstallJpegError(error);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(info, error, bitmap, quality, &data, &size);
    jpeg_destroy_compress(&info);
    if (ok && data != nullptr) bytes.assign(data, data + size);
    std::free(data);
    return ok && !bytes.empty();
}

bool SaveJpegView(const TBitmap& bitmap, const std::string& fileName, int quality) {
    std::vector<uint8_t> bytes;
    return EncodeJpeg(bitmap, quality, bytes) && WriteFileReplacing(fileName, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}
