// The 3-D view's relief picture, 1024 x 1024, over a 4096 x 4096 star field, on one thread: it
// is rendered anew on every mouse move over the image window.
#include "bench/BenchStarField.h"
#include "core/ImaPalette.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "engine/Form3dRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void BM_Render3d(benchmark::State& state) {
    SetThreadCountOverride(1);
    TQImage& image = BenchStarField();
    image.SetVisu(0, 980, 1400);
    TQPalette palette;
    palette.SetType(6, 0);
    TBitmap picture(1024, 1024, TPixelFormat::pf32bit);
    const double theta = static_cast<double>(state.range(0)) * kDegree;
    int step = 0;
    for (auto _ : state) {
        // The centre follows the mouse.
        Render3d(image, theta, 2048 + step % 7, 2048 + step % 5, palette, picture);
        ++step;
        benchmark::DoNotOptimize(picture.Bits());
    }
    SetThreadCountOverride(0);
}
BENCHMARK(BM_Render3d)
    ->Arg(10)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
} // namespace
