#include "core/ImaSamples.h"

#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float kQuietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct TSseGuard {
    ~TSseGuard() { SetPermitSSE(true); }
};

std::vector<uint32_t> Bits(const std::vector<float>& values) {
    std::vector<uint32_t> bits;
    for (float v : values)
        bits.push_back(std::bit_cast<uint32_t>(v));
    return bits;
}

// Random bytes: every bit pattern, NaNs, infinities and denormals among the floats included.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

// Values on and around every rounding and clamping edge of the stored integer types.
std::vector<float> EdgeValues() {
    std::vector<float> v = {
        0.5f,           1.5f,          2.5f,          -0.5f,
        -1.5f,          -0.0f,         0.49999997f,   254.5f,
        255.5f,         255.49998f,    32766.5f,      32767.5f,
        -32768.5f,      -32767.5f,     65534.5f,      65535.5f,
        65535.4f,       2147483520.0f, 2147483648.0f, -2147483648.0f,
        -2147483904.0f, 1e20f,         -1e20f,        kQuietNaN,
        -kQuietNaN,          kInfinity,          -kInfinity,         std::numeric_limits<float>::denorm_min(),
        3.4e38f,        100.25f,       -7.75f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-70000, 70000);
    while (v.size() < 1001)
        v.push_back(v.size() % 2 ? spread(rng) : std::nearbyint(spread(rng)) + 0.5f);
    return v;
}

} // namespace

TEST(Samples, VectorDecodingGivesThePlainValuesBitForBit) {
    TSseGuard guard;
    const struct {
        const char* name;
        TSampleDecoder decode;
        int bytes;
    } types[] = {{"uint8", DecodeUInt8, 1}, {"int16", DecodeInt16, 2},    {"uint16", DecodeUInt16, 2},
                 {"int32", DecodeInt32, 4}, {"uint32", DecodeUInt32, 4},  {"float32", DecodeFloat32, 4},
                 {"int64", DecodeInt64, 8}, {"float64", DecodeFloat64, 8}};
    const TSampleScale scales[] = {{1, 0}, {1, 32768}, {1, -0.0f}, {0.37f, -12.5f}, {-1, 0}, {2, 1e-30f}};
    // Counts around the vector widths, and a long run.
    for (int64_t n : {int64_t{1}, int64_t{15}, int64_t{17}, int64_t{1001}, int64_t{40003}})
        for (const auto& type : types)
            for (TSampleScale scale : scales)
                for (bool swap : {false, true}) {
                    const std::vector<uint8_t> raw = RandomBytes(static_cast<size_t>(n * type.bytes), 11);
                    std::vector<float> plain(static_cast<size_t>(n)), vector(static_cast<size_t>(n) + 1);
                    SetPermitSSE(false);
                    type.decode(raw.data(), n, swap, plain.data(), scale);
                    SetPermitSSE(true);
                    // Also at an output address that is not 16-byte aligned.
                    type.decode(raw.data(), n, swap, vector.data() + 1, scale);
                    vector.erase(vector.begin());
                    ASSERT_EQ(Bits(vector), Bits(plain))
                        << type.name << " " << n << " " << scale.K << " " << scale.Amount << " " << swap;
                }
}

TEST(Samples, DecodedValuesOfKnownBytes) {
    const uint8_t be16[] = {0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
    std::vector<float> out(4);
    DecodeInt16(be16, 4, true, out.data(), {1, 32768});
    EXPECT_EQ(out, (std::vector<float>{0, 65535, 32767, 32769}));
    DecodeInt16(be16, 4, true, out.data(), {0.5f, 10});
    EXPECT_EQ(out, (std::vector<float>{-16374, 16393.5f, 9.5f, 10.5f}));
    DecodeUInt16(be16, 4, true, out.data(), {});
    EXPECT_EQ(out, (std::vector<float>{32768, 32767, 65535, 1}));
    const uint32_t nan = 0x7FC01234u; // a NaN's payload survives a plain swap
    const uint32_t be32[] = {__builtin_bswap32(nan), __builtin_bswap32(std::bit_cast<uint32_t>(-1.25f))};
    DecodeFloat32(reinterpret_cast<const uint8_t*>(be32), 2, true, out.data(), {});
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), nan);
    EXPECT_EQ(out[1], -1.25f);
    const uint64_t be64 = __builtin_bswap64(std::bit_cast<uint64_t>(1e300));
    DecodeFloat64(reinterpret_cast<const uint8_t*>(&be64), 1, true, out.data(), {});
    EXPECT_EQ(out[0], kInfinity);
}

TEST(Samples, VectorEncodingGivesThePlainBytes) {
    TSseGuard guard;
    const std::vector<float> values = EdgeValues();
    const int64_t n = static_cast<int64_t>(values.size());
    const struct {
        const char* name;
        void (*encode)(const float*, int64_t, uint8_t*);
        int bytes;
    } types[] = {
        {"uint8", EncodeUInt8, 1},
        {"int16", [](const float* p, int64_t k, uint8_t* o) { EncodeInt16(p, k, 0, o); }, 2},
        {"int16+32768", [](const float* p, int64_t k, uint8_t* o) { EncodeInt16(p, k, 32768, o); }, 2},
        {"int32", EncodeInt32, 4},
        {"float32", EncodeFloat32, 4}};
    for (const auto& type : types) {
        std::vector<uint8_t> plain(static_cast<size_t>(n * type.bytes)), vector(plain.size());
        SetPermitSSE(false);
        type.encode(values.data(), n, plain.data());
        SetPermitSSE(true);
        type.encode(values.data(), n, vector.data());
        for (int64_t i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&plain[i * type.bytes], &vector[i * type.bytes], type.bytes), 0)
                << type.name << " value " << values[static_cast<size_t>(i)];
    }
}

TEST(Samples, StoredIntegersRoundHalfToEvenAndClamp) {
    const std::vector<float> v = {0.5f, 1.5f, 2.5f, -0.5f, 65535.5f, -3e9f, kQuietNaN, 32767.4f, 3e9f};
    std::vector<uint8_t> out(v.size() * 4);
    auto word = [&](size_t i) { return static_cast<int16_t>(out[2 * i] << 8 | out[2 * i + 1]); };
    EncodeInt16(v.data(), 9, 32768, out.data());
    const int16_t offset[] = {-32768, -32766, -32766, -32768, 32767, -32768, -32768, -1, 32767};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(word(i), offset[i]) << v[i];
    auto dword = [&](size_t i) {
        return static_cast<int32_t>(uint32_t{out[4 * i]} << 24 | out[4 * i + 1] << 16 | out[4 * i + 2] << 8 |
                                    out[4 * i + 3]);
    };
    EncodeInt32(v.data(), 9, out.data());
    const int32_t whole[] = {0, 2, 2, 0, 65536, INT32_MIN, 0, 32767, INT32_MAX};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(dword(i), whole[i]) << v[i];
}

TEST(Samples, RangeIgnoresNaN) {
    TSseGuard guard;
    for (bool sse : {false, true}) {
        SetPermitSSE(sse);
        std::vector<float> v(37, kQuietNaN);
        float low = 0, high = 0;
        ValueRange(v.data(), 37, low, high);
        EXPECT_EQ(low, kInfinity);
        EXPECT_EQ(high, -kInfinity);
        v[3] = -2;
        v[36] = 9;
        v[20] = kInfinity;
        ValueRange(v.data(), 37, low, high);
        EXPECT_EQ(low, -2);
        EXPECT_EQ(high, kInfinity);
    }
}
