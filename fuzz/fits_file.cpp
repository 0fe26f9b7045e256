// Bytes of any kind as a ".fits" file through the FITS reader, and what it reads back through
// the writer and the reader again.
#include "FuzzFile.h"
#include "NoDecoderProcess.h"
#include "core/ImaColor.h"
#include "core/ImaFits.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = FuzzFolder() + "input.fits", output = FuzzFolder() + "output.fits";
    WriteFuzzBytes(input, data, size);

    TQImage image;
    try {
        LoadFitsFile(image, input);
    } catch (const EImageOutOfMemory&) {
        return 0;
    }
    if (!(image.StatusFlags & sfRecognised)) return 0;
    if (image.GetWidth() > kMaxImageSide || image.GetHeight() > kMaxImageSide) __builtin_trap();
    if (!SaveFitsFile(image, output)) __builtin_trap();
    TQImage back;
    LoadFitsFile(back, output);
    if (back.StatusFlags != (sfRecognised | sfHeaderKeys) || !back.SameSizeAs(image, true)) __builtin_trap();
    return 0;
}
