// Bytes of any kind as a text matrix and as a custom raw file whose options come from the first
// bytes: any status is fine, a crash, a hang or an allocation the file cannot fill is not.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/uCameraFormats.h"
#include "core/uVelmorix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TQImage image;
        ReadTextMatrixImage(WriteFuzzFile(data, size, ".txt"), nullptr, image);
        if ((image.StatusFlags & sfRecognised) &&
            int64_t{image.GetWidth()} * image.GetHeight() * 2 > static_cast<int64_t>(size))
            __builtin_trap();
    }
    if (size < 6) return 0;
    TRawOptions& raw = Options().Raw;
    raw.FileExt = "*.raw";
    raw.Kind = data[0] % 9;
    raw.BitsKind = data[1] % 4;
    raw.DimX = 1 + data[2] % 64;
    raw.DimY = 1 + data[3] % 64;
    raw.DimHeader = data[4] % 32;
    raw.EndianPC = data[5] & 1;
    raw.UnsignedValues = data[5] & 2;
    raw.YFlipped = data[5] & 4;
    TQImage image;
    try {
        ReadCustomRaw(WriteFuzzFile(data + 6, size - 6, ".raw"), image);
    } catch (const EImageOutOfMemory&) {
    }
    return 0;
}
