#include "core/LibRandom.h"

#include <mutex>
#include <random>

namespace {

std::mutex gSourceLock;
std::mt19937 gSource{static_cast<uint32_t>(std::random_device{}())};

// Uniform in [0, 1) from the raw 32-bit output, the same with every standard library.
double UnitFrom(std::mt19937& generator) { return generator() * 0x1p-32; }

template <class Unit> float SevenUniformDeviate(float sigma, const Unit& unit) {
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += unit();
    return static_cast<float>(sigma * (sum - 3.5) * 1.316);
}

int32_t Scaled(double unit, int32_t n) {
    if (n < 1) return 0;
    const auto r = static_cast<int32_t>(unit * n);
    return r < n ? r : n - 1;
}

} // namespace

int32_t TRandomStream::Below(int32_t n) { return Scaled(Uniform(), n); }

float TRandomStream::Normal(float sigma) {
    return SevenUniformDeviate(sigma, [this] { return Uniform(); });
}

void SetRandomSeed(uint32_t seed) {
    std::lock_guard lock(gSourceLock);
    gSource.seed(seed);
}

double RandomUniform() {
    std::lock_guard lock(gSourceLock);
    return UnitFrom(gSource);
}

float RandomNormal(float sigma) {
    std::lock_guard lock(gSourceLock);
    return SevenUniformDeviate(sigma, [] { return UnitFrom(gSource); });
}

uint64_t StreamSeed() {
    std::lock_guard lock(gSourceLock);
    const uint64_t high = gSource();
    return high << 32 | gSource();
}

uint64_t DerivedSeed(uint64_t seed, uint64_t band) {
    // The band's number goes through the mixer once, so neighbouring bands start far apart.
    TRandomStream mixer(band);
    return seed ^ mixer();
}
