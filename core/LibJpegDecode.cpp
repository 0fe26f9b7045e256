/*
 * Decodes a JPEG held in memory row by row into the top-left corner of a bitmap the caller owns.
 * DecodeJpegIntoBitmap owns the row buffer and the libjpeg state, while Decode does the work that
 * an error may jump out of.
 */
#include "core/LibJpegDecode.h"

#include "core/LibBitmap.h"
#include "core/LibJpegError.h"

#include <cstring>
#include <vector>

namespace {

// Nothing here may own resources with destructors: a decoding error jumps out of it.
bool Decode(jpeg_decompress_struct& info, TJpegError& error, const uint8_t* data, size_t size, TBitmap& bitmap,
            uint8_t* row) {
    // Set before the first libjpeg call: an error returns here a second time with a nonzero value.
    if (setjmp(error.jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Checked before any row is copied, since this bound keeps both the row buffer and the bitmap
    // from being overrun.
    if (info.image_width > static_cast<JDIMENSION>(bitmap.Width()) ||
        info.image_height > static_cast<JDIMENSION>(bitmap.Height()))
        return false;
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return false;
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        std::memcpy(bitmap.ScanLine(y), row, static_cast<size_t>(info.output_width) * 3);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool DecodeJpegIntoBitmap(const uint8_t* data, size_t size, TBitmap& bitmap) {
    if (bitmap.Format() != TPixelFormat::pf24bit || bitmap.Empty() || size == 0) return false;
    jpeg_decompress_struct info{};
    TJpegError error{};
    info.err = InstallJpegError(error);
    // Room for one row of the widest picture the bitmap takes.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width()) * 3);
    // The row buffer lives in this frame, which the jump does not skip, so it is freed normally.
    const bool decoded = Decode(info, error, data, size, bitmap, row.data());
    jpeg_destroy_decompress(&info);
    return decoded;
}
