// The telescope window's object list on any text: every object line, catalogue or coordinates,
// read as the list loads them, to the end of the text.
#include "plugin/devices/uVelmoParser.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TVelmoParser parser;
    parser.Load(text);
    // Each call reads at least one line, so a text of n bytes ends within n + 1 calls.
    for (size_t calls = 0; calls <= size + 1; ++calls) {
        std::string name;
        double ra = 0, dec = 0;
        parser.ParseObject(name, ra, dec);
        if (parser.Current().Kind == vkEndOfText) return 0;
    }
    __builtin_trap();
}
