// The star file on any text: its rows in either layout, or the lines of a photometry table. The
// stars read, written out as a star file, read back to as many stars.
#include "core/uVelmorix.h"
#include "engine/StarList.h"
#include "views/StarFile.h"

#include <algorithm>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TStarList stars;
    const TStarFileRead read = ReadStarFileText(text, Options().Star, stars);
    if (read.Photometry) {
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            ParsePhotometryLine(text.substr(start, end - start));
            start = end + 1;
        }
        return 0;
    }
    TStarList again;
    if (!ReadStarFileText(StarFileText(stars), Options().Star, again).Ok || again.Count() != stars.Count())
        __builtin_trap();
    return 0;
}
