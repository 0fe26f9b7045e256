/*
 * Maps a save path to a format and routes image data or a rendered bitmap to the encoder for it.
 * SaveFormatOf chooses by extension and dialog kind, and IsViewFormat then tells the caller
 * whether SaveImageView or SaveImageData takes the result, as each answers false for the other's
 * formats. The text matrix, raw floats and PNG view are encoded here, the rest by functions of
 * other modules. The text and raw writers stream through TChunkedWriter into a TReplacingFile,
 * which must be committed last.
 */
#include "core/ImaWriters.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/LibBitmap.h"
#include "core/LibNumText.h"
#include "core/LibSafeFile.h"
#include "core/uBmpMng.h"
#include "core/uJpeg.h"
#include "core/uPng.h"
#include "core/uRasters.h"
#include "core/uTiff.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

// Text and bytes gathered into about a megabyte per write.
class TChunkedWriter {
public:
    // Append tests the size only after adding, so the buffer can pass the chunk size by one piece;
    // the 256 spare bytes take a text line without reallocating.
    explicit TChunkedWriter(TReplacingFile& file) : file_(file) { buffer_.reserve(kWriteChunk + 256); }
    void Append(std::string_view bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= kWriteChunk) Flush();
    }
    // The first failed write sticks: ok_ stays false and later calls skip the file, but the buffer
    // is still emptied so that it cannot grow.
    bool Flush() {
        ok_ = ok_ && file_.Write(buffer_);
        buffer_.clear();
        return ok_;
    }
    bool Ok() const { return ok_; }

private:
    TReplacingFile& file_;
    std::string buffer_;
    bool ok_ = true;
};

bool SaveTextMatrix(const TQImage& image, const std::string& fileName) {
    TReplacingFile file(fileName);
    TChunkedWriter out(file);
    const bool colour = image.IsColor();
    out.Append(FormatInt(image.GetWidth()) + "\n" + FormatInt(image.GetHeight()) + "\n" + (colour ? "COLOR\n" : "MONO\n"));
    // Ok is tested once per row; after a failure the remainder of that row is formatted and
    // dropped.
    for (int y = 0; y < image.GetHeight() && out.Ok(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (colour) {
                out.Append(FormatGeneral(image.RedPlane().GetPixel(x, y)) + " " +
                           FormatGeneral(image.Plane1().GetPixel(x, y)) + " " +
                           FormatGeneral(image.BluePlane().GetPixel(x, y)) + "\n");
            } else {
                out.Append(FormatGeneral(image.Plane1().GetPixel(x, y)) + "\n");
            }
        }
    // The tail below one chunk is still in memory here, so Flush has to precede Commit, and a
    // failed flush skips Commit.
    return out.Flush() && file.Commit();
}

bool SaveRawFloats(const TQImage& image, const std::string& fileName) {
    TReplacingFile file(fileName);
    TChunkedWriter out(file);
    const int width = image.GetWidth();
    std::string row(static_cast<std::size_t>(width) * 4, '\0');
    const TBWImage* planes[3] = {&image.RedPlane(), &image.Plane1(), &image.BluePlane()};
    for (int p = 0; p < image.PlaneCount() && out.Ok(); ++p) {
        // A mono image has its samples in Plane1, so it must bypass the table, whose entry 0 is
        // the red plane.
        const TBWImage& plane = image.IsColor() ? *planes[p] : image.Plane1();
        for (int y = 0; y < image.GetHeight(); ++y) {
            const float* values = plane.PixelAddr(0, y);
            for (int x = 0; x < width; ++x) {
                const uint32_t bits = std::bit_cast<uint32_t>(values[x]);
                // Shifting out the low byte first gives little-endian files on any host: 1.0f,
                // bits 0x3F800000, is stored as 00 00 80 3F.
                for (int b = 0; b < 4; ++b) row[static_cast<std::size_t>(4 * x + b)] = static_cast<char>(bits >> (8 * b));
            }
            out.Append(row);
        }
    }
    return out.Flush() && file.Commit();
}

bool SavePngView(const TBitmap& bitmap, const std::string& fileName, bool sixteenBit) {
    TPNGManager png;
    png.Width = bitmap.Width();
    png.Height = bitmap.Height();
    png.BitDepth = sixteenBit ? 16 : 8;
    png.ColorType = 2;
    if (bitmap.Empty() || !png.AllocateImage()) return false;
    // 257 stretches 8 bits over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
    const int scale = sixteenBit ? 257 : 1;
    for (int i = 0; i < png.Height; ++i) {
        const uint8_t* p = bitmap.ScanLine(i);
        for (int x = 0; x < png.Width; ++x, p += bitmap.BytesPerPixel())
            png.SetPixelRGB(x, i, p[2] * scale, p[1] * scale, p[0] * scale);
    }
    return png.SaveToFile(fileName);
}

} // namespace

// Unknown also answers false, so false alone does not prove a data format.
bool IsViewFormat(TSaveFormat format) {
    switch (format) {
    case TSaveFormat::Jpeg:
    case TSaveFormat::Png8:
    case TSaveFormat::Png16:
    case TSaveFormat::Tiff8:
    case TSaveFormat::Tiff16:
    case TSaveFormat::Bmp: return true;
    default: return false;
    }
}

// JPEG and BMP are matched before the dialog kind matters, so the data dialog can return a view
// format. sixteenBit counts only in the view dialog: with it set, "a.png" is Png16 there but
// PngFits in the data dialog.
TSaveFormat SaveFormatOf(const std::string& fileName, bool dataDialog, bool sixteenBit) {
    if (HasFileExtension(fileName, {".jpg", ".jpeg"})) return TSaveFormat::Jpeg;
    if (HasFileExtension(fileName, {".bmp"})) return TSaveFormat::Bmp;
    const bool png = HasFileExtension(fileName, {".png"});
    const bool tiff = HasFileExtension(fileName, {".tif", ".tiff"});
    if (!dataDialog) {
        if (png) return sixteenBit ? TSaveFormat::Png16 : TSaveFormat::Png8;
        if (tiff) return sixteenBit ? TSaveFormat::Tiff16 : TSaveFormat::Tiff8;
        return TSaveFormat::Unknown;
    }
    if (HasFileExtension(fileName, {".fit", ".fts", ".fits"})) return TSaveFormat::Fits;
    if (png) return TSaveFormat::PngFits;
    if (tiff) return TSaveFormat::TiffData;
    if (HasFileExtension(fileName, {".txt"})) return TSaveFormat::Ascii;
    if (HasFileExtension(fileName, {".raw"})) return TSaveFormat::Raw;
    return TSaveFormat::Unknown;
}

std::string AllFilesSaveName(const std::string& typedName, bool dataDialog) {
    // The false for sixteenBit is harmless, since depth never decides whether a format is Unknown.
    // An unlisted extension is kept and extended: "m31.v2" becomes "m31.v2.fit" in the data
    // dialog.
    if (SaveFormatOf(typedName, dataDialog, false) != TSaveFormat::Unknown) return typedName;
    return typedName + (dataDialog ? ".fit" : ".jpg");
}

bool SaveImageData(TQImage& image, const std::string& fileName, TSaveFormat format, int fitsCode) {
    switch (format) {
    case TSaveFormat::Fits: return SaveFitsFile(image, fileName, fitsCode);
    case TSaveFormat::PngFits: return SavePngFits(image, fileName);
    case TSaveFormat::TiffData: return SaveTiffData(image, fileName);
    case TSaveFormat::Ascii: return SaveTextMatrix(image, fileName);
    case TSaveFormat::Raw: return SaveRawFloats(image, fileName);
    default: return false;
    }
}

bool SaveImageView(const TBitmap& bitmap, const std::string& fileName, TSaveFormat format, int jpegCompress) {
    switch (format) {
    case TSaveFormat::Jpeg: return SaveJpegView(bitmap, fileName, JpegQualityOf(jpegCompress));
    case TSaveFormat::Png8: return SavePngView(bitmap, fileName, false);
    case TSaveFormat::Png16: return SavePngView(bitmap, fileName, true);
    case TSaveFormat::Tiff8: return SaveTiffView(bitmap, fileName, false);
    case TSaveFormat::Tiff16: return SaveTiffView(bitmap, fileName, true);
    case TSaveFormat::Bmp: return SaveBitmapAsBmp(bitmap, fileName, true);
    default: return false;
    }
}
