#include "core/ImaFitsTo16.h"

#include <bit>
#include <cmath>
#include <cstring>

bool TSampleTo16::FromHeader(const TFitsStrings& header) {
    // A key present whose value is no number is no scaling to read the frame with.
    const auto value = [&](const char* key, double fallback, double& number) {
        const int index = FindFitsKey(header, key);
        number = fallback;
        return index < 0 || (ParseFitsNumber(header[index], 10, number) && std::isfinite(number));
    };
    if (!value("BSCALE", 1, scale_) || !value("BZERO", 0, zero_)) return false;
    integral_ = scale_ == 1 && zero_ == std::trunc(zero_) && std::fabs(zero_) <= 4294967296.0;
    wholeZero_ = integral_ ? static_cast<int64_t>(zero_) : 0;
    return true;
}

uint16_t TSampleTo16::operator()(double raw) const {
    const double value = raw * scale_ + zero_;
    if (!(value > 0)) return 0; // NaN too
    if (value >= 65535) return 65535;
    return static_cast<uint16_t>(std::nearbyint(value));
}

uint16_t TSampleTo16::operator()(int64_t raw) const {
    if (!integral_) return (*this)(static_cast<double>(raw));
    const int64_t value = raw + wholeZero_; // |raw| < 2^63 - 2^32 for every sample type but 64-bit
    return value <= 0 ? 0 : value >= 65535 ? 65535 : static_cast<uint16_t>(value);
}

void ConvertSamples16(const uint8_t* samples, int bitpix, size_t count, const TSampleTo16& convert, uint16_t* out) {
    switch (bitpix) {
    case 8:
        for (size_t i = 0; i < count; ++i) out[i] = convert(static_cast<int64_t>(samples[i]));
        break;
    case 16:
        for (size_t i = 0; i < count; ++i)
            out[i] = convert(static_cast<int64_t>(static_cast<int16_t>(FitsBigEndian(samples + 2 * i, 2))));
        break;
    case 32:
        for (size_t i = 0; i < count; ++i)
            out[i] = convert(static_cast<int64_t>(static_cast<int32_t>(FitsBigEndian(samples + 4 * i, 4))));
        break;
    case 64:
        // A 64-bit sample goes through a double: a whole zero added to it could overflow.
        for (size_t i = 0; i < count; ++i)
            out[i] = convert(static_cast<double>(static_cast<int64_t>(FitsBigEndian(samples + 8 * i, 8))));
        break;
    case -32:
        for (size_t i = 0; i < count; ++i)
            out[i] = convert(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(FitsBigEndian(samples + 4 * i, 4)))));
        break;
    case -64:
        for (size_t i = 0; i < count; ++i) out[i] = convert(std::bit_cast<double>(FitsBigEndian(samples + 8 * i, 8)));
        break;
    default: break;
    }
}
