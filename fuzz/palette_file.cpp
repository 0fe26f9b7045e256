// Palette (".pal") texts of any content: the reader never fails hard, and a text it refuses leaves
// the palette exactly as it was.
#include "core/ImaPalette.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    TQPalette palette, before;
    palette.SetType(3, 0);
    palette.Assign(before);
    if (ReadPaletteText(text, palette)) {
        if (palette.GetType() != TQPalette::kFileType) std::abort();
    } else {
        for (int i = 0; i < TQPalette::kSize; ++i)
            if (palette.PackedColour(i) != before.PackedColour(i)) std::abort();
    }
    for (int i = 0; i < TQPalette::kSize; ++i)
        if (palette.PackedColour(i) > 0xFFFFFF) std::abort();
    return 0;
}
