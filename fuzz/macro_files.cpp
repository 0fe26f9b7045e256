// The macro file on any bytes: its slots, and the slots written and read back, which must give
// the same file again.
#include "engine/uMacros.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TMacroSlots read;
    ReadMacros(read, in);
    std::ostringstream once;
    WriteMacros(read, once);
    std::istringstream again(once.str());
    TMacroSlots reread;
    if (!ReadMacros(reread, again)) __builtin_trap();
    std::ostringstream twice;
    WriteMacros(reread, twice);
    if (twice.str() != once.str()) __builtin_trap();
    FreeMacros(read);
    FreeMacros(reread);
    return 0;
}
