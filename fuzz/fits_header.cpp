// Header bytes of any kind through the block reader and the routines that read a header after it.
// Inputs are header-sized: ten blocks unless -max_len says otherwise; longer seeds are cut there.
#include "core/ImaFitsHeader.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaFitsText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace {
constexpr size_t kHeaderBytes = 10 * kFitsBlockSize;
char kMaxLenFlag[] = "-max_len=28800";
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    // The flag goes before the corpus folders; the new list lives as long as the process.
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, kMaxLenFlag);
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kHeaderBytes) size = kHeaderBytes;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    TFitsStrings header;
    int blocks = 0;
    ReadFitsHeader(header, in, blocks);
    if (blocks < 0 || (blocks > 1 && static_cast<size_t>(blocks) * kFitsBlockSize > size)) __builtin_trap();

    const TFitsGeometry g = ParseFitsGeometry(header);
    if (g.naxis1 < 0 || g.naxis1 > 99999) __builtin_trap();
    std::vector<std::string> lines;
    FormatHeaderSummary(header, lines);
    ReadAnnotationsFromHeader(header, lines);
    std::string a, b;
    GetFitsRaDec(header, a, b);
    GetFitsDateTime(header, a, b);
    double low = 0, high = 0;
    int type = 0;
    GetFitsVisu(header, low, high, a, type);
    ExpandHeaderKeys(header, "%OBJECT %EXPTIME %DATE-OBS");
    const std::string blocksText = FitsHeaderBlocks(header);
    if (blocksText.size() % kFitsBlockSize != 0) __builtin_trap();

    // The same bytes as the text chunk of a picture file, and as cards to merge.
    TFitsStrings fromText;
    ParseFitsHeaderText(fromText, bytes, 10, 10, size % 2 == 1, 16);
    MergeFitsCards(fromText, bytes);
    WriteFitsGeometry(fromText, 3, 4, -32, true);
    SetFitsBzero(fromText, 32768);
    if (!IsFitsEndCard(fromText[fromText.Count() - 1])) __builtin_trap();
    return 0;
}
