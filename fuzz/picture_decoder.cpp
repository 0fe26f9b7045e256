// Bytes of any kind as the decoder's answer for a picture, taken in by the readers of the table
// that use the decoder: the pictures a decoder may answer become images and rasters, and nothing
// worse than a failed read comes of any answer. No decoder process runs: what it does with a file
// is its own affair (it runs under limits), and a process an input would fuzz next to nothing here.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/uPicture.h"
#include "core/uPictureDecoder.h"
#include "core/uRasters.h"

#include <fstream>
#include <iterator>

namespace {

TPictureResult AnswerFromFile(const std::string& fileName, TPictureMode, TDecodedPicture& picture) {
    std::ifstream in(fileName, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    TPictureReply reply;
    reply.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!reply.Complete()) return TPictureResult::Failed;
    if (reply.Failure() != 0) return TPictureResult::UnknownFormat;
    picture = std::move(reply.Picture());
    return TPictureResult::Decoded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetPictureDecoderStandIn(AnswerFromFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the reader: by extension, the table's formats that the decoder reads.
    static const char* const kExtensions[] = {".gif", ".psd", ".hdr", ".pcx", ".exr", ".tif", ".png", ".bmp"};
    if (size == 0) return 0;
    const std::string path = WriteFuzzFile(data + 1, size - 1, kExtensions[data[0] % 8]);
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
