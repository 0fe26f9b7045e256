// The histogram window's transfer-function file on any bytes: a file that reads gives finite
// levels, and its values written out read back the same to the seven digits the file keeps.
#include "engine/ImageHistogram.h"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double low = 0, high = 0;
    int type = 0;
    if (!ParseTransferFunction(std::string_view(reinterpret_cast<const char*>(data), size), low, high, type))
        return 0;
    if (!std::isfinite(low) || !std::isfinite(high)) __builtin_trap();
    const float lowLevel = static_cast<float>(low), highLevel = static_cast<float>(high);
    if (!std::isfinite(lowLevel) || !std::isfinite(highLevel)) return 0;
    double low2 = 0, high2 = 0;
    int type2 = 0;
    const auto near = [](double back, float level) { return std::fabs(back - level) <= 1e-6 * std::fabs(level); };
    if (!ParseTransferFunction(TransferFunctionText(lowLevel, highLevel, type), low2, high2, type2) ||
        !near(low2, lowLevel) || !near(high2, highLevel) || type2 != type)
        __builtin_trap();
    return 0;
}
