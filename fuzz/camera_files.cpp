// Bytes of any kind as every camera and headerless-frame file, the CIFF records of a camera RAW
// file included. The first byte chooses the reader and the form: the bytes as they are, behind a
// made SBIG or CIFF header (the next two bytes give an SBIG frame's size), or at the start of a
// file of a size that a reader knows. Any status is fine; a crash, a hang or an image larger
// than its file could fill is not.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/uCameraFiles.h"
#include "core/uCameraRaw.h"
#include "core/uSbig.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace {

using TReader = void (*)(const std::string&, TBitmap*, TQImage&);

void Read(TReader reader, const std::string& bytes, const char* extension, std::size_t fileSize = 0) {
    const std::string path =
        WriteFuzzFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), extension);
    // Zeros after the bytes, or the bytes cut, up to a size that a reader knows.
    if (fileSize != 0) std::filesystem::resize_file(path, fileSize);
    // One image for every read: a new one costs more than most reads.
    static TQImage image;
    image.StatusFlags = 0;
    image.Header().Clear();
    try {
        reader(path, nullptr, image);
    } catch (const EImageOutOfMemory&) {
        return;
    }
    // A recognised image's pixels come from the file: ".p1" parts may be missing, but none holds
    // fewer than half a byte a pixel.
    const int64_t size = static_cast<int64_t>(fileSize != 0 ? fileSize : bytes.size());
    if ((image.StatusFlags & sfRecognised) && image.GetPixelCount() > 2 * size + 1) __builtin_trap();
}

std::string SbigHeader(uint8_t width, uint8_t height, bool compressed) {
    std::string text = std::string(compressed ? "Compressed\r\n" : "Image\r\n") +
                       "File_version = 3\r\nWidth = " + std::to_string(width) +
                       "\r\nHeight = " + std::to_string(height) + "\r\nEnd\r\n";
    text.resize(2048, '\0');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1), rest = bytes.substr(2);
    const bool odd = data[1] & 1;
    switch (data[0] % 16) {
    case 0:
        Read(ReadPicImage, bytes, ".pic");
        break;
    case 1:
        Read(ReadImgImage, bytes, ".img");
        break;
    case 2:
        Read(ReadCookbookImage, bytes, ".pix");
        break;
    case 3:
        Read(ReadCookbookImage, bytes, odd ? ".p1" : ".pa");
        break;
    case 4:
        Read(ReadSbigImage, bytes, ".st7");
        break;
    case 5:
        Read(ReadCameraRawImage, bytes, ".crw");
        break;
    case 6: {
        std::string text;
        std::istringstream heap(bytes);
        ReadCiffHeap(heap, 0, static_cast<int64_t>(bytes.size()), text);
        break;
    }
    case 7:
        Read(ReadSbigImage, SbigHeader(data[1], data[2], true) + rest, ".st7");
        break;
    case 8:
        Read(ReadSbigImage, SbigHeader(data[1], data[2], false) + rest, ".st7");
        break;
    case 9:
        Read(ReadCameraRawImage, "II" + std::string("\x1a\0\0\0HEAPCCDR", 12) + std::string(12, '\0') + bytes,
             ".crw");
        break;
    case 10:
        Read(ReadSt4Image, rest, ".st4", odd ? 31872 : 31680);
        break;
    case 11:
        Read(ReadLynxxImage, rest, ".lnx", 47000 + data[2] * 8);
        break;
    case 12:
        Read(ReadImgImage, rest, ".img", odd ? 192566 : 128566);
        break;
    case 13:
        Read(ReadSizedRawImage, rest, ".raw", odd ? 295800 : 165000);
        break;
    case 14:
        Read(ReadCookbookImage, rest, odd ? ".p1" : ".pix", odd ? 7 + 2 * 378 * 81 : 7 + 2 * 192 * 165);
        break;
    default:
        Read(ReadSizedRawImage, bytes, ".raw");
        break;
    }
    return 0;
}
