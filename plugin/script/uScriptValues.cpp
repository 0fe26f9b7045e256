#include "plugin/script/uScriptValues.h"

#include <cmath>

const TVariable& EmptyValue() {
    static const TVariable empty;
    return empty;
}

int32_t ToInteger(double value) {
    constexpr double kLimit = 2000000000.0;
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::trunc(std::fmax(-kLimit, std::fmin(kLimit, value))));
}
