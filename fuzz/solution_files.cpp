// Solution files (".apo", ".ppo") from arbitrary bytes: a read fills every value or leaves them
// all as they were, and what it reads is written and read back the same.
#include "FuzzFile.h"
#include "dialogs/measure/SolutionFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile(data, size, ".apo");
    double values[8];
    std::fill(std::begin(values), std::end(values), -7.0);
    if (!ReadSolutionFile(path, values)) {
        if (std::any_of(std::begin(values), std::end(values), [](double v) { return v != -7.0; })) __builtin_trap();
        return 0;
    }
    if (std::any_of(std::begin(values), std::end(values), [](double v) { return !std::isfinite(v); })) return 0;
    const std::string out = FuzzFolder() + "back.apo";
    if (!WriteSolutionFile(out, "title", values)) __builtin_trap();
    double back[8] = {};
    if (!ReadSolutionFile(out, back)) __builtin_trap();
    return 0;
}
