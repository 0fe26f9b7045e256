// A calibration run over 16-bit FITS frames of 4096 x 4096 through a host without windows: the
// median masters of 5 bias, 5 dark and 5 flat frames alone, and with them a clipped-mean run
// (k 3) over 20 lights, from the file names to the result image.
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibFolders.h"
#include "core/LibThreads.h"
#include "engine/Preprocessor.h"
#include "tests/engine/FakePreprocessHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Write spells this size out in its NAXIS1 and NAXIS2 cards, so a change here needs the same
// change there.
constexpr int kSide = 4096;

// Bias 100, dark current 200 with hot pixels, a flat of 20000 falling by 30 % to the corners,
// lights of sky 1000 through the flat; noise of a few units on every frame.
class TCalibrationFiles {
public:
    TCalibrationFiles() {
        folder_ = MakePrivateFolder(std::filesystem::temp_directory_path().string(), "velmorix-calibration-bench-");
        // One generator feeds all the frames in turn, so adding or reordering frames changes the
        // noise of those that follow.
        std::mt19937 generator(7);
        std::vector<float> vignette(static_cast<size_t>(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Squared distance from the centre in units of half the side: 0 at the centre, 1
                // at the middle of an edge, 2 at a corner. The factor below is then 1 - 0.3 x 2 /
                // 2 = 0.7 at the corner.
                const double r2 = (std::pow(x - kSide / 2.0, 2) + std::pow(y - kSide / 2.0, 2)) / std::pow(kSide / 2.0, 2);
                vignette[static_cast<size_t>(y) * kSide + x] = static_cast<float>(1 - 0.3 * r2 / 2);
            }
        // The remainder runs from 0 to 2 x spread, so noise(3) gives whole numbers from -3 to 3.
        const auto noise = [&generator](int spread) { return static_cast<int>(generator() % (2 * spread + 1)) - spread; };
        for (int i = 0; i < 5; ++i) {
            bias_.push_back(Write("bias", i, [&](size_t) { return 100 + noise(3); }));
            // The 300 is the bias of 100 plus the dark current of 200. Every 9973rd pixel from
            // index 0 is hot, 1683 in all, and the lights use the same positions so that the dark
            // frames match them.
            dark_.push_back(Write("dark", i, [&](size_t p) { return 300 + noise(3) + (p % 9973 == 0 ? 20000 : 0); }));
            flat_.push_back(Write("flat", i, [&](size_t p) { return static_cast<int>(20000 * vignette[p]) + noise(30); }));
        }
        for (int i = 0; i < 20; ++i)
            lights_.push_back(Write("light", i, [&](size_t p) {
                // Sky passes through the flat but bias and dark current do not: about 1300 at the
                // centre and 1000 in the corners, before noise.
                return 300 + static_cast<int>(1000 * vignette[p]) + noise(10) + (p % 9973 == 0 ? 20000 : 0);
            }));
    }
    ~TCalibrationFiles() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    TPreprocessSettings Settings(bool withLights) const {
        TPreprocessSettings settings;
        settings.BiasLv = bias_;
        settings.DarkLv = dark_;
        settings.FlatLv = flat_;
        settings.CBDfoIm = false;
        // Without lights the image list gets no entries, which leaves the run with the masters
        // alone.
        if (withLights)
            for (const std::string& name : lights_) settings.ImageLv.push_back({name, name});
        settings.RGResult = rmSigmaAverage;
        settings.EdSigma = 3;
        // Temporary files share the folder of the frames, so the destructor removes them too.
        settings.TempFolder = folder_;
        return settings;
    }

private:
    std::string Write(const std::string& kind, int index, const std::function<int(size_t)>& value) {
        TFitsStrings header;
        for (const char* card :
             {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
              "NAXIS1  =                 4096", "NAXIS2  =                 4096", "BZERO   =                32768",
              "BSCALE  =                    1"})
            header.Add(card);
        std::string data(static_cast<size_t>(kSide) * kSide * 2, '\0');
        for (size_t p = 0; p < static_cast<size_t>(kSide) * kSide; ++p) {
            // FITS stores 16-bit integers signed with the high byte first, and BZERO adds the
            // 32768 back on reading. A value of 1300 becomes -31468, written as the bytes 0x85 and
            // 0x14.
            const int stored = std::min(std::max(value(p), 0), 65535) - 32768;
            data[2 * p] = static_cast<char>(stored >> 8);
            data[2 * p + 1] = static_cast<char>(stored & 255);
        }
        // FITS data fill whole blocks of 2880 bytes: 33554432 bytes grow to 11651 blocks, or
        // 33554880.
        data.resize((data.size() + 2879) / 2880 * 2880, '\0');
        const std::string name = folder_ + kind + std::to_string(index) + ".fit";
        // The temporary stream closes at the end of this statement, before the name is handed out.
        std::ofstream(name, std::ios::binary) << FitsHeaderBlocks(header) << data;
        return name;
    }

    std::string folder_;
    std::vector<std::string> bias_, dark_, flat_, lights_;
};

const TCalibrationFiles& Files() {
    // The frames are written once, on the first call and outside the timing, and stay on disk
    // until the program ends.
    static TCalibrationFiles files;
    return files;
}

void RunCalibration(benchmark::State& state, bool withLights) {
    const TCalibrationFiles& files = Files();
    SetThreadCountOverride(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new host and preprocessor each round keep masters held in memory from being carried
        // over.
        TFakePreprocessHost host;
        host.Settings = files.Settings(withLights);
        TPreprocessor run(host);
        if (run.Execute(false, true, "") != 1) state.SkipWithError("the run failed");
        const TPreprocessDocument kind = withLights ? TPreprocessDocument::Result : TPreprocessDocument::Flat;
        const TQImage* image = host.Document(kind);
        if (image == nullptr) {
            state.SkipWithError("no image came out");
            // Leaves before the null image is read below; the thread override is still reset after
            // the loop.
            break;
        }
        benchmark::DoNotOptimize(image->Plane1().Data()[0]);
    }
    SetThreadCountOverride(0);
}

void BM_CalibrationMasters(benchmark::State& state) { RunCalibration(state, false); }
void BM_CalibrationSigmaRun(benchmark::State& state) { RunCalibration(state, true); }

BENCHMARK(BM_CalibrationMasters)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CalibrationSigmaRun)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
