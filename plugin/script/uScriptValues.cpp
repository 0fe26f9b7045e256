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

void ResultNumber(TFParam& p, double value) {
    p.result.type = vtNumber;
    p.result.value = value;
}

void ResultPair(TFParam& p, double first, double second) {
    ResultNumber(p, first);
    p.result2.type = vtNumber;
    p.result2.value = second;
}

void ResultText(TFParam& p, std::string text) {
    p.result.type = vtString;
    p.result.text = std::move(text);
}

void ResultNone(TFParam& p) { p.result.type = vtNoValue; }

void ResultFail(TFParam& p, const std::string& text) {
    p.result.type = vtUndefined;
    p.errorText = text;
}
