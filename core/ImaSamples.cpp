/*
 * Converts runs of raw samples to floats with an optional scale, stores floats as big-endian
 * samples, and finds the value range of a run. Decoding goes through Decode and DecodeWith,
 * encoding through EncodeWith; each caller supplies a block step for full SSE vectors and a plain
 * step for one sample. The block step runs only if UseSSE() allows it, and the plain step takes
 * whatever is left. Which step handles a sample depends on its position in the run, so a change to
 * one step's rounding, NaN handling or limits must be made in the other too.
 */
#include "core/ImaSamples.h"

#include "core/LibThreads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <type_traits>

namespace {

enum class TScaleMode { Keep, Add, MulAdd };

// K = 1 with Amount = 0 is kept apart because adding 0 would still turn -0 into +0; Keep hands the
// converted value on untouched. K = 1 with Amount = 32768 gives Add, and K = 0.5 gives MulAdd even
// when Amount is 0.
TScaleMode ModeOf(TSampleScale s) {
    if (s.K == 1) return s.Amount == 0 ? TScaleMode::Keep : TScaleMode::Add;
    return TScaleMode::MulAdd;
}

template <TScaleMode Mode> float Scaled(float v, TSampleScale s) {
    if constexpr (Mode == TScaleMode::Add) return v + s.Amount;
    if constexpr (Mode == TScaleMode::MulAdd) return s.Amount + s.K * v;
    return v;
}

template <TScaleMode Mode> __m128 Scaled(__m128 v, __m128 k, __m128 amount) {
    if constexpr (Mode == TScaleMode::Add) return _mm_add_ps(v, amount);
    if constexpr (Mode == TScaleMode::MulAdd) return _mm_add_ps(amount, _mm_mul_ps(k, v));
    return v;
}

template <class T> T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The swap is done on the unsigned type of the same width. One-byte types fall through to the last
// return, since they have no byte order.
template <class T> T SwapIf(T v, bool swap) {
    if (!swap) return v;
    using U = std::make_unsigned_t<T>;
    if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(static_cast<U>(v)));
    if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(static_cast<U>(v)));
    if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(static_cast<U>(v)));
    return v;
}

__m128i Swap16(__m128i x) {
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}
// Bytes are exchanged within each 16-bit half, then the halves of each 32-bit lane: 0x11223344
// becomes 0x22114433, then 0x44332211.
__m128i Swap32(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(Swap16(x), 0xB1), 0xB1);
}

// The plain conversion of one sample at p.
template <class T> float PlainSample(const uint8_t* p, bool swap) {
    // Floating types are swapped as integers, so a float or double is formed only once its bytes
    // are in order.
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(SwapIf(Load<uint32_t>(p), swap));
    } else if constexpr (std::is_same_v<T, double>) {
        const double v = std::bit_cast<double>(SwapIf(Load<uint64_t>(p), swap));
        // Converting a double beyond float's range is undefined in C++, so such values are turned
        // into infinities first: 1e39 gives +infinity. NaN fails both tests and reaches the cast.
        constexpr double kMax = std::numeric_limits<float>::max();
        if (v > kMax) return std::numeric_limits<float>::infinity();
        if (v < -kMax) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(v);
    } else {
        return static_cast<float>(SwapIf(Load<T>(p), swap));
    }
}

// Block(p, v) fills the Lanes / 4 vectors of Lanes samples at p (no vector loop when Lanes is 0);
// Plain(p) converts the one sample at p.
template <TScaleMode Mode, int Lanes, int Bytes, class Block, class Plain>
void DecodeWith(const uint8_t* raw, int64_t n, float* out, TSampleScale scale, const Block& block,
                const Plain& plain) {
    int64_t i = 0;
    if constexpr (Lanes > 0) {
        if (UseSSE()) {
            const __m128 k = _mm_set1_ps(scale.K);
            const __m128 amount = _mm_set1_ps(scale.Amount);
            __m128 v[Lanes / 4];
            // Each block step used here reads 16 bytes, which is Lanes * Bytes, so the bound keeps
            // reads inside the run. With 19 samples and 16 lanes, one block is done and i = 16
            // leaves three for the plain loop.
            for (; i + Lanes <= n; i += Lanes) {
                block(raw + i * Bytes, v);
                for (int j = 0; j < Lanes / 4; ++j)
                    _mm_storeu_ps(out + i + 4 * j, Scaled<Mode>(v[j], k, amount));
            }
        }
    }
    for (; i < n; ++i)
        out[i] = Scaled<Mode>(plain(raw + i * Bytes), scale);
}

// Turns the run-time scale into a template argument once per call, so the loops carry no test per
// sample.
template <int Lanes, int Bytes, class Block, class Plain>
void Decode(const uint8_t* raw, int64_t n, float* out, TSampleScale scale, const Block& block,
            const Plain& plain) {
    switch (ModeOf(scale)) {
    case TScaleMode::Keep:
        DecodeWith<TScaleMode::Keep, Lanes, Bytes>(raw, n, out, scale, block, plain);
        break;
    case TScaleMode::Add:
        DecodeWith<TScaleMode::Add, Lanes, Bytes>(raw, n, out, scale, block, plain);
        break;
    case TScaleMode::MulAdd:
        DecodeWith<TScaleMode::MulAdd, Lanes, Bytes>(raw, n, out, scale, block, plain);
        break;
    }
}

template <class T> auto PlainOf(bool swap) {
    return [swap](const uint8_t* p) { return PlainSample<T>(p, swap); };
}

// Eight 16-bit samples as two vectors of floats, zero- or sign-extended.
template <bool Signed> void Widen16(__m128i x, __m128* v) {
    __m128i low, high;
    if constexpr (Signed) {
        // Pairing a sample with itself puts it in the upper half of a 32-bit lane, and the
        // arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
        low = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
        high = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
    } else {
        low = _mm_unpacklo_epi16(x, _mm_setzero_si128());
        high = _mm_unpackhi_epi16(x, _mm_setzero_si128());
    }
    v[0] = _mm_cvtepi32_ps(low);
    v[1] = _mm_cvtepi32_ps(high);
}

__m128i Load16Bytes(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool Signed>
void Decode16(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    using T = std::conditional_t<Signed, int16_t, uint16_t>;
    Decode<8, 2>(
        raw, n, out, scale,
        [swap](const uint8_t* p, __m128* v) {
            const __m128i x = Load16Bytes(p);
            Widen16<Signed>(swap ? Swap16(x) : x, v);
        },
        PlainOf<T>(swap));
}

template <class T> void Decode32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    Decode<4, 4>(
        raw, n, out, scale,
        [swap](const uint8_t* p, __m128* v) {
            __m128i x = Load16Bytes(p);
            if (swap) x = Swap32(x);
            if constexpr (std::is_same_v<T, float>)
                v[0] = _mm_castsi128_ps(x);
            else
                v[0] = _mm_cvtepi32_ps(x);
        },
        PlainOf<T>(swap));
}

// Plain loops only: these types are rare and SSE2 has no exact conversion for them.
template <class T>
void DecodePlain(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    // Zero lanes removes the vector loop at compile time, so the empty block is never called. The
    // signed conversion of SSE2 would read a uint32_t of 0x80000000 as negative.
    Decode<0, sizeof(T)>(
        raw, n, out, scale, [](const uint8_t*, __m128*) {}, PlainOf<T>(swap));
}

// Stored integers as the plain loop makes them: the value less offset rounded in double; NaN
// counts as 0, whatever the offset of the type.
template <class T> T StoredInteger(float v, double offset) {
    // The limits are compared in double, which holds those of the 8-, 16- and 32-bit types
    // exactly. They must come before the cast, which is undefined out of range. For uint8_t, 300
    // gives 255, and 2.5 gives 2 under the default rounding to even.
    const double r = std::nearbyint((std::isnan(v) ? 0.0 : static_cast<double>(v)) - offset);
    if (r < static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

template <class T> void StoreBigEndian(uint8_t* out, T value) {
    using U = std::make_unsigned_t<T>;
    const U u = SwapIf(static_cast<U>(value), sizeof(T) > 1);
    std::memcpy(out, &u, sizeof(T));
}

// NaN becomes 0, then the value is kept inside low..high.
__m128 CleanClamp(__m128 v, __m128 low, __m128 high) {
    // A NaN lane compares as unordered, so its mask is zero and the AND leaves 0. This must
    // precede the clamp, because maxps would turn a NaN into low instead.
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    return _mm_min_ps(_mm_max_ps(v, low), high);
}

// Block(p, out) stores Lanes values of p; Plain(value, out) one.
template <int Lanes, int Bytes, class Block, class Plain>
void EncodeWith(const float* p, int64_t n, uint8_t* out, const Block& block, const Plain& plain) {
    int64_t i = 0;
    if (UseSSE())
        for (; i + Lanes <= n; i += Lanes)
            block(p + i, out + i * Bytes);
    for (; i < n; ++i)
        plain(p[i], out + i * Bytes);
}

} // namespace

// The swap flag is ignored for single bytes. The 16 samples widen to 16 bits, then to four vectors
// of floats.
void DecodeUInt8(const uint8_t* raw, int64_t n, bool, float* out, TSampleScale scale) {
    Decode<16, 1>(
        raw, n, out, scale,
        [](const uint8_t* p, __m128* v) {
            const __m128i x = Load16Bytes(p);
            Widen16<false>(_mm_unpacklo_epi8(x, _mm_setzero_si128()), v);
            Widen16<false>(_mm_unpackhi_epi8(x, _mm_setzero_si128()), v + 2);
        },
        PlainOf<uint8_t>(false));
}

void DecodeInt16(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    if (!(scale.K == 1 && scale.Amount == 32768)) {
        Decode16<true>(raw, n, swap, out, scale);
        return;
    }
    // x + 32768 is exact in float and equals the sample read unsigned with its top bit flipped.
    Decode<8, 2>(
        raw, n, out, TSampleScale{},
        [swap](const uint8_t* p, __m128* v) {
            const __m128i x = Load16Bytes(p);
            // Stored -32768 is 0x8000 and becomes 0; stored -1 is 0xFFFF and becomes 0x7FFF, or
            // 32767. The offset is then already in the value, so it isn't passed on as a scale.
            Widen16<false>(_mm_xor_si128(swap ? Swap16(x) : x, _mm_set1_epi16(static_cast<int16_t>(0x8000))),
                           v);
        },
        [swap](const uint8_t* p) { return static_cast<float>(SwapIf(Load<uint16_t>(p), swap) ^ 0x8000u); });
}

void DecodeUInt16(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    Decode16<false>(raw, n, swap, out, scale);
}

void DecodeInt32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    Decode32<int32_t>(raw, n, swap, out, scale);
}

void DecodeUInt32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    DecodePlain<uint32_t>(raw, n, swap, out, scale);
}

void DecodeFloat32(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    Decode32<float>(raw, n, swap, out, scale);
}

void DecodeInt64(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    DecodePlain<int64_t>(raw, n, swap, out, scale);
}

void DecodeFloat64(const uint8_t* raw, int64_t n, bool swap, float* out, TSampleScale scale) {
    DecodePlain<double>(raw, n, swap, out, scale);
}

// NaN samples are skipped, while infinities count. An empty or all-NaN run returns low = +infinity
// and high = -infinity, so callers can recognise it by low > high.
void ValueRange(const float* p, int64_t n, float& low, float& high) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    int64_t i = 0;
    if (UseSSE() && n >= 8) {
        // minps and maxps give their second operand when the first is NaN.
        __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(p + i);
            // The sample must be the first operand. In the other order a NaN would replace the
            // running minimum, and the next sample would replace the NaN, losing all that came
            // before.
            vlo = _mm_min_ps(v, vlo);
            vhi = _mm_max_ps(v, vhi);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, vlo);
        _mm_store_ps(h, vhi);
        for (int j = 0; j < 4; ++j) {
            lo = std::min(lo, l[j]);
            hi = std::max(hi, h[j]);
        }
    }
    for (; i < n; ++i) {
        // std::min and std::max return their first argument when the comparison fails, so a NaN
        // leaves lo and hi alone here too.
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    low = lo;
    high = hi;
}

void EncodeUInt8(const float* p, int64_t n, uint8_t* out) {
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255);
    EncodeWith<16, 1>(
        p, n, out,
        [&](const float* s, uint8_t* o) {
            __m128i w[4];
            for (int j = 0; j < 4; ++j)
                w[j] = _mm_cvtps_epi32(CleanClamp(_mm_loadu_ps(s + 4 * j), low, high));
            // The values already lie in 0..255, so the saturating packs only narrow them and keep
            // their order.
            const __m128i words = _mm_packs_epi32(w[0], w[1]);
            const __m128i words2 = _mm_packs_epi32(w[2], w[3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(words, words2));
        },
        [](float v, uint8_t* o) { *o = StoredInteger<uint8_t>(v, 0); });
}

void EncodeInt16(const float* p, int64_t n, int offset, uint8_t* out) {
    // Rounding before the offset is taken off gives the same integer: the offset is whole.
    const __m128 low = _mm_set1_ps(static_cast<float>(-32768 + offset));
    const __m128 high = _mm_set1_ps(static_cast<float>(32767 + offset));
    const __m128i shift = _mm_set1_epi32(offset);
    EncodeWith<8, 2>(
        p, n, out,
        [&](const float* s, uint8_t* o) {
            // The offset comes off before packing, since packing saturates at 32767. With offset
            // 32768, the value 40000 becomes 7232, or 0x1C40, and is stored as bytes 1C 40.
            const __m128i a =
                _mm_sub_epi32(_mm_cvtps_epi32(CleanClamp(_mm_loadu_ps(s), low, high)), shift);
            const __m128i b =
                _mm_sub_epi32(_mm_cvtps_epi32(CleanClamp(_mm_loadu_ps(s + 4), low, high)), shift);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Swap16(_mm_packs_epi32(a, b)));
        },
        [offset](float v, uint8_t* o) { StoreBigEndian(o, StoredInteger<int16_t>(v, offset)); });
}

void EncodeInt32(const float* p, int64_t n, uint8_t* out) {
    // The largest int32_t has no exact float, so a clamp to it would round up to 2^31. Overflow is
    // therefore detected by comparison and corrected after the conversion.
    const __m128 top = _mm_set1_ps(2147483648.0f);
    EncodeWith<4, 4>(
        p, n, out,
        [&](const float* s, uint8_t* o) {
            __m128 v = _mm_loadu_ps(s);
            v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
            // Values from 2^31 up convert to 0x80000000; flipping every bit gives the largest integer.
            const __m128i overflow = _mm_castps_si128(_mm_cmpge_ps(v, top));
            // Values below -2^31 also convert to 0x80000000, but that is already the smallest
            // integer, so the mask leaves them alone.
            const __m128i r = _mm_xor_si128(_mm_cvtps_epi32(v), overflow);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Swap32(r));
        },
        [](float v, uint8_t* o) { StoreBigEndian(o, StoredInteger<int32_t>(v, 0)); });
}

// Only the byte order changes: NaN and infinities are stored as they are, unlike in the integer
// encoders.
void EncodeFloat32(const float* p, int64_t n, uint8_t* out) {
    EncodeWith<4, 4>(
        p, n, out,
        [](const float* s, uint8_t* o) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Swap32(_mm_castps_si128(_mm_loadu_ps(s))));
        },
        [](float v, uint8_t* o) { StoreBigEndian(o, std::bit_cast<uint32_t>(v)); });
}
