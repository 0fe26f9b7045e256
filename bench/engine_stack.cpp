// Stacking 20 FITS frames of 4096 x 4096 16-bit (BZERO 32768) by the clipped mean at k 3 with a
// 500 MB budget, from the file names to the result image.
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaReaders.h"
#include "core/LibFolders.h"
#include "core/LibThreads.h"
#include "engine/SigmaMan.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kFrames = 20;

// Sky 1000 with noise 10 and 2000 cosmic-ray hits per frame, in a private folder for the run.
class TStackFiles {
public:
    TStackFiles() {
        folder_ = MakePrivateFolder(std::filesystem::temp_directory_path().string(), "velmorix-stack-bench-");
        std::mt19937 generator(3);
        TFitsStrings header;
        for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
                                 "NAXIS1  =                 4096", "NAXIS2  =                 4096",
                                 "BZERO   =                32768", "BSCALE  =                    1"})
            header.Add(card);
        const std::string headerBlocks = FitsHeaderBlocks(header);
        std::vector<int> values(static_cast<size_t>(kSide) * kSide);
        for (int f = 0; f < kFrames; ++f) {
            for (size_t i = 0; i + 1 < values.size(); i += 2) {
                const double u1 = (generator() + 1.0) / 4294967297.0;
                const double u2 = generator() / 4294967296.0;
                const double r = 10 * std::sqrt(-2 * std::log(u1));
                values[i] = static_cast<int>(std::lround(1000 + r * std::cos(2 * std::numbers::pi * u2)));
                values[i + 1] = static_cast<int>(std::lround(1000 + r * std::sin(2 * std::numbers::pi * u2)));
            }
            for (int h = 0; h < 2000; ++h) values[generator() % values.size()] = 1000 + static_cast<int>(generator() % 60000);
            std::string data(values.size() * 2, '\0');
            for (size_t i = 0; i < values.size(); ++i) {
                const int stored = values[i] - 32768;
                data[2 * i] = static_cast<char>(stored >> 8);
                data[2 * i + 1] = static_cast<char>(stored & 255);
            }
            data.resize((data.size() + 2879) / 2880 * 2880, '\0');
            names_.push_back(folder_ + "frame" + std::to_string(f) + ".fit");
            std::ofstream(names_.back(), std::ios::binary) << headerBlocks << data;
        }
    }
    ~TStackFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::vector<std::string>& Names() const { return names_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::vector<std::string> names_;
};

const TStackFiles& Files() {
    static TStackFiles files;
    return files;
}

void BM_SigmaStack(benchmark::State& state) {
    const TStackFiles& files = Files();
    SetThreadCountOverride(static_cast<int>(state.range(0)));
    int spilled = 0;
    for (auto _ : state) {
        TSigmaMan combiner(500, files.Folder());
        std::unique_ptr<TQImage> image;
        for (const std::string& name : files.Names()) {
            image = std::make_unique<TQImage>();
            LoadImageFile(name, nullptr, *image);
            if (!(image->StatusFlags & sfRecognised) || !combiner.AddImage(*image)) {
                state.SkipWithError("a frame could not be loaded or stored");
                return;
            }
        }
        if (!combiner.Combine(cmClippedMean, *image, 3)) state.SkipWithError("the combination failed");
        spilled = 0;
        for (int i = 0; i < combiner.ImageCount(); ++i) spilled += combiner.Storage(i) == skFile16 ? 1 : 0;
        benchmark::DoNotOptimize(image->Plane1().Data()[0]);
    }
    SetThreadCountOverride(0);
    state.counters["spilled"] = spilled;
}
BENCHMARK(BM_SigmaStack)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
