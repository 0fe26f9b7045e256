#pragma once
// Element-wise pixel loops written once for four floats at a time and for the single floats left
// over: each element gets the same operations in both, so the vector and plain forms agree exactly.
#include <cstdint>
#include <cstring>

using TFloat4 = float __attribute__((vector_size(16)));

template <class T> [[gnu::always_inline]] inline T Load(const float* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// By reference, so that wider vectors can be stored from code compiled for them without changing
// the calling convention of the rest.
template <class T> [[gnu::always_inline]] inline void Store(float* p, const T& v) { std::memcpy(p, &v, sizeof v); }
template <class T> [[gnu::always_inline]] inline void LoadInto(T& v, const float* p) { std::memcpy(&v, p, sizeof v); }

// The larger and smaller of each pair of elements (the second when they compare unordered).
template <class T> [[gnu::always_inline]] inline T Larger(T a, T b) { return a > b ? a : b; }
template <class T> [[gnu::always_inline]] inline T Smaller(T a, T b) { return a < b ? a : b; }

// op(T{}, k) for k = 0 .. count - 1, T being TFloat4 (k steps by 4) or float.
template <class Op> [[gnu::always_inline]] inline void ForLanes(int64_t count, const Op& op) {
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) op(TFloat4{}, k);
    for (; k < count; ++k) op(float{}, k);
}
