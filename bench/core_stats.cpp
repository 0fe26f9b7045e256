// The statistics window's numbers of a 4096 x 4096 image: minimum, maximum, mean and deviation.
// numpy's mean, std, min and max of the same size take 0.09 s on these machines (one thread);
// these loops are single-threaded too.
#include "core/ImaColor.h"
#include "core/ImaStats.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int Side = 4096;

const TQImage& Field(bool colour) {
    static TQImage images[2];
    TQImage& image = images[colour ? 1 : 0];
    if (image.GetWidth() != Side) {
        image.Allocate(Side, Side, colour);
        std::mt19937 random(34);
        std::uniform_real_distribution<float> value(0, 65535);
        for (int p = 1; p <= image.PlaneCount(); ++p) {
            float* data = image.Plane(p)->Data();
            for (int64_t i = 0; i < image.GetPixelCount(); ++i) data[i] = value(random);
        }
    }
    return image;
}

void WholeImageStatistics(benchmark::State& state) {
    const TQImage& image = Field(state.range(0) != 0);
    const TStatsRegion region = StatsRegion(image, false, 0, 0, 0, 0);
    for (auto _ : state) {
        const int64_t n = RegionPixelCount(image, region);
        const TMinMax m = ImageMinMax(image, region);
        double sum = 0, deviation = 0;
        LuminanceSumAndDeviation(image, region, n, sum, deviation);
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(deviation);
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}
BENCHMARK(WholeImageStatistics)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
