// Stacking 20 FITS frames of 4096 x 4096 16-bit (BZERO 32768) by the clipped mean at k 3, from the
// file names to the result image, in the same run as its peers on the same files: siril-cli as a
// process (sigma clipping at 3 / 3 without normalisation, the nearest it offers) and a plain loop
// over the pixels (the plain mean, and the same clipped mean with a full sort per pixel) as the
// floor of what the work costs. Beside it, the combination alone of the same frames held as floats,
// with and without the eight-pixel lanes, and the plain mean of those floats. Last argument: thread
// count.
#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaReaders.h"
#include "core/LibFolders.h"
#include "core/LibThreads.h"
#include "engine/SigmaMan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kFrames = 20;
constexpr int64_t kPixels = int64_t{kSide} * kSide;
constexpr double kClip = 3;

// On a shared machine the fastest of the repetitions is the one least disturbed by others; the CPU
// column is the whole process's, all worker threads together, steadier than wall time under load.
void FastestOfThree(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1)->Repetitions(3);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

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
        dataOffset_ = static_cast<int64_t>(headerBlocks.size());
        std::vector<int> values(kPixels);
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
    int64_t DataOffset() const { return dataOffset_; }

private:
    std::string folder_;
    std::vector<std::string> names_;
    int64_t dataOffset_ = 0;
};

const TStackFiles& Files() {
    static TStackFiles files;
    return files;
}

// Our stack of the files; null when a frame could not be loaded or the combination failed.
std::unique_ptr<TQImage> StackFiles(const TStackFiles& files, int budgetMB, int& spilled) {
    TSigmaMan combiner(budgetMB, files.Folder());
    std::unique_ptr<TQImage> image;
    for (const std::string& name : files.Names()) {
        image = std::make_unique<TQImage>();
        LoadImageFile(name, nullptr, *image);
        if (!(image->StatusFlags & sfRecognised) || !combiner.AddImage(*image)) return nullptr;
    }
    if (!combiner.Combine(cmClippedMean, *image, kClip)) return nullptr;
    spilled = 0;
    for (int i = 0; i < combiner.ImageCount(); ++i) spilled += combiner.Storage(i) == skFile16 ? 1 : 0;
    return image;
}

// Our result, made once, that the other stacks are held against.
const TQImage& OurResult() {
    static const std::unique_ptr<TQImage> result = [] {
        int spilled = 0;
        std::unique_ptr<TQImage> image = StackFiles(Files(), 4000, spilled);
        if (!image) std::abort();
        return image;
    }();
    return *result;
}

// First argument: the memory budget in MB (500 spills the last five frames to files).
void BM_SigmaStack(benchmark::State& state) {
    const TStackFiles& files = Files();
    TBenchThreads threads(state, 1);
    int spilled = 0;
    for (auto _ : state) {
        const std::unique_ptr<TQImage> image = StackFiles(files, static_cast<int>(state.range(0)), spilled);
        if (!image) {
            state.SkipWithError("a frame could not be loaded or stored, or the combination failed");
            return;
        }
        benchmark::DoNotOptimize(image->Plane1().Data()[0]);
    }
    state.counters["spilled"] = spilled;
}
BENCHMARK(BM_SigmaStack)->ArgNames({"budgetMB", "threads"})->ArgsProduct({{500, 4000}, {1, 2, 8}})->Apply(FastestOfThree);

// The plain loop's frames and result, made and touched once: fresh memory costs more in page
// faults here than the loop's own work, and the floor is the reading and the combining alone.
struct TPlainBuffers {
    std::vector<std::vector<uint16_t>> Frames = std::vector<std::vector<uint16_t>>(kFrames, std::vector<uint16_t>(kPixels));
    std::vector<float> Result = std::vector<float>(kPixels);
};

// The frames read straight from their files: big-endian 16-bit values stored less 32768.
bool ReadFramesPlainly(const TStackFiles& files, std::vector<std::vector<uint16_t>>& frames) {
    std::vector<char> failed(frames.size(), 0);
    ParallelFor(static_cast<int>(frames.size()), [&](int f) {
        std::ifstream in(files.Names()[f], std::ios::binary);
        in.seekg(files.DataOffset());
        uint16_t* values = frames[f].data();
        if (!in.read(reinterpret_cast<char*>(values), kPixels * 2)) {
            failed[f] = 1;
            return;
        }
        for (int64_t i = 0; i < kPixels; ++i) values[i] = static_cast<uint16_t>(((values[i] << 8) | (values[i] >> 8)) ^ 0x8000);
    });
    return std::find(failed.begin(), failed.end(), 1) == failed.end();
}

// The clipped mean as a textbook loop: sort the pixel's values, take the centre of the thirds,
// replace what lies too far from it, average and round.
float ClippedMeanOfSorted(int32_t* v) {
    std::sort(v, v + kFrames);
    const int64_t hi = v[static_cast<int>(std::nearbyint((kFrames - 1) * 0.6666667))];
    const int64_t lo = v[static_cast<int>(std::nearbyint((kFrames - 1) * 0.3333333))];
    const int64_t centre = (hi + lo) / 2;
    const auto halfWidth = static_cast<int64_t>(std::nearbyint(static_cast<double>(hi - lo + 2) * kClip));
    int64_t sum = 0;
    for (int i = 0; i < kFrames; ++i) sum += std::abs(v[i] - centre) > halfWidth ? centre : v[i];
    return static_cast<float>(std::nearbyint(static_cast<double>(sum) / kFrames));
}

float MeanOf(const int32_t* v) {
    int64_t sum = 0;
    for (int i = 0; i < kFrames; ++i) sum += v[i];
    return static_cast<float>(std::nearbyint(static_cast<double>(sum) / kFrames));
}

// First argument: 1 for the clipped mean, 0 for the plain mean. "differs" counts the pixels
// that are not ours (the clipped mean has to give none).
void BM_ReferenceStack(benchmark::State& state) {
    const TStackFiles& files = Files();
    const bool clipped = state.range(0) == 1;
    const TQImage& ours = OurResult();
    static TPlainBuffers buffers;
    const std::vector<std::vector<uint16_t>>& frames = buffers.Frames;
    std::vector<float>& result = buffers.Result;
    TBenchThreads threads(state, 1);
    for (auto _ : state) {
        if (!ReadFramesPlainly(files, buffers.Frames)) {
            state.SkipWithError("a frame could not be read");
            return;
        }
        ParallelForBands(kSide, [&](int begin, int end) {
            int32_t v[kFrames];
            for (int64_t i = int64_t{begin} * kSide; i < int64_t{end} * kSide; ++i) {
                for (int f = 0; f < kFrames; ++f) v[f] = frames[f][i];
                result[i] = clipped ? ClippedMeanOfSorted(v) : MeanOf(v);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }
    const float* mine = ours.Plane1().Data();
    int64_t differs = 0;
    for (int64_t i = 0; i < kPixels; ++i) differs += result[i] != mine[i] ? 1 : 0;
    state.counters["differs"] = static_cast<double>(differs);
}
BENCHMARK(BM_ReferenceStack)->ArgNames({"clipped", "threads"})->ArgsProduct({{0, 1}, {1, 2, 8}})->Apply(FastestOfThree);

// The same frames as floats (RealFloat, as calibrated frames and normalised flats are stored),
// held in the combiner and as plain arrays for the floor; made once.
struct TFloatStack {
    TSigmaMan Combiner{4000, Files().Folder()};
    std::vector<std::vector<float>> Frames;
    TQImage Result;
    std::vector<float> PlainResult = std::vector<float>(kPixels);
    bool Ready = true;

    TFloatStack() {
        for (const std::string& name : Files().Names()) {
            TQImage image;
            LoadImageFile(name, nullptr, image);
            image.RealFloat = true;
            if (!(image.StatusFlags & sfRecognised) || !Combiner.AddImage(image) ||
                Combiner.Storage(0) != skMemoryFloat) {
                Ready = false;
                return;
            }
            Frames.emplace_back(image.Plane1().Data(), image.Plane1().Data() + kPixels);
        }
        Result.Allocate(kSide, kSide, false);
    }
};

TFloatStack& FloatStack() {
    static TFloatStack stack;
    return stack;
}

// The float frames' clipped mean by the combiner alone, with the eight-pixel lanes (first argument
// 1) or one pixel at a time (0). "differs": the pixels whose bits are not the one-at-a-time ones.
void BM_FloatCombine(benchmark::State& state) {
    TFloatStack& stack = FloatStack();
    if (!stack.Ready) {
        state.SkipWithError("a frame could not be loaded or stored as floats");
        return;
    }
    static const std::vector<float> plain = [&] {
        SetPermitSSE(false);
        const bool combined = stack.Combiner.Combine(cmClippedMean, stack.Result, kClip);
        SetPermitSSE(true);
        if (!combined) std::abort();
        return std::vector<float>(stack.Result.Plane1().Data(), stack.Result.Plane1().Data() + kPixels);
    }();
    const bool lanes = state.range(0) == 1;
    TBenchThreads threads(state, 1);
    SetPermitSSE(lanes);
    for (auto _ : state) {
        if (!stack.Combiner.Combine(cmClippedMean, stack.Result, kClip)) {
            state.SkipWithError("the combination failed");
            break;
        }
        benchmark::DoNotOptimize(stack.Result.Plane1().Data()[0]);
    }
    SetPermitSSE(true);
    const float* mine = stack.Result.Plane1().Data();
    int64_t differs = 0;
    for (int64_t i = 0; i < kPixels; ++i)
        differs += std::bit_cast<uint32_t>(mine[i]) != std::bit_cast<uint32_t>(plain[i]) ? 1 : 0;
    state.counters["differs"] = static_cast<double>(differs);
}
BENCHMARK(BM_FloatCombine)->ArgNames({"lanes", "threads"})->ArgsProduct({{0, 1}, {1, 2, 8}})->Apply(FastestOfThree);

void AddRow(const float* __restrict values, double* __restrict sums) {
    for (int x = 0; x < kSide; ++x) sums[x] += values[x];
}

// The floor of BM_FloatCombine: the plain mean of the same float values in double, in memory.
void BM_FloatMeanReference(benchmark::State& state) {
    TFloatStack& stack = FloatStack();
    if (!stack.Ready) {
        state.SkipWithError("a frame could not be loaded or stored as floats");
        return;
    }
    TBenchThreads threads(state, 0);
    for (auto _ : state) {
        ParallelForBands(kSide, [&](int begin, int end) {
            // Row by row, frame by frame: the sums of a row are added to side by side.
            std::vector<double> sums(kSide);
            for (int64_t row = begin; row < end; ++row) {
                std::fill(sums.begin(), sums.end(), 0.0);
                for (int f = 0; f < kFrames; ++f) AddRow(stack.Frames[f].data() + row * kSide, sums.data());
                float* out = stack.PlainResult.data() + row * kSide;
                for (int x = 0; x < kSide; ++x) out[x] = static_cast<float>(sums[x] / kFrames);
            }
        });
        benchmark::DoNotOptimize(stack.PlainResult.data());
    }
}
BENCHMARK(BM_FloatMeanReference)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Apply(FastestOfThree);

// siril-cli's own folder for the run: its configuration home and the sequence of links to the
// frames, made once by its link command (the sequence file itself comes with the first stack).
class TSirilFolder {
public:
    explicit TSirilFolder(const TStackFiles& files) {
        root_ = MakePrivateFolder(std::filesystem::temp_directory_path().string(), "velmorix-siril-bench-");
        if (root_.empty()) return;
        std::filesystem::create_directory(root_ + "home");
        ready_ = Run("link frame -out=" + root_ + "sequence", files.Folder(), 1) &&
                 std::filesystem::exists(root_ + "sequence/frame_00001.fit");
    }
    ~TSirilFolder() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    bool Ready() const { return ready_; }
    std::string Sequence() const { return root_ + "sequence"; }
    const std::string& Log() const { return log_; }

    // Runs the commands in a script from folder on threads threads; true when siril says the
    // script finished well. Its log stays in Log().
    bool Run(const std::string& commands, const std::string& folder, int threads) {
        const std::string script = root_ + "run.ssf", logFile = root_ + "run.log";
        std::ofstream(script) << "requires 1.0.0\nsetcpu " << threads << "\n" << commands << "\n";
        const std::string command = "cd '" + folder + "' && HOME='" + root_ + "home' XDG_CONFIG_HOME='" + root_ +
                                    "home' OMP_NUM_THREADS=" + std::to_string(threads) + " siril-cli -d '" + folder +
                                    "' -s '" + script + "' >'" + logFile + "' 2>&1 </dev/null";
        const int rc = std::system(command.c_str());
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        log_ = text.str();
        return rc == 0 && log_.find("Script execution finished successfully") != std::string::npos;
    }

    // The seconds of siril's own "Execution time" line after the given text, or -1.
    double ExecutionSeconds(const std::string& after) const {
        const size_t at = log_.find(after);
        if (at == std::string::npos) return -1;
        std::smatch match;
        const std::string rest = log_.substr(at);
        if (!std::regex_search(rest, match, std::regex(R"(Execution time: ([0-9.]+) (ms|s))"))) return -1;
        return std::stod(match[1]) / (match[2] == "ms" ? 1000 : 1);
    }

private:
    std::string root_, log_;
    bool ready_ = false;
};

// The folder, or null with the benchmark skipped when siril-cli is missing or failed to link.
TSirilFolder* SirilFolderOrSkip(benchmark::State& state) {
    if (std::system("command -v siril-cli >/dev/null 2>&1") != 0) {
        state.SkipWithError("siril-cli is not installed (Debian package siril)");
        return nullptr;
    }
    static std::unique_ptr<TSirilFolder> folder = std::make_unique<TSirilFolder>(Files());
    if (folder->Ready()) return folder.get();
    state.SkipWithError("siril-cli could not make the sequence of the frames");
    return nullptr;
}

// The whole process: start, reading the 20 files, the stack and writing its result. Counters:
// "stack_s", siril's own time for the stack command; "mean_diff", the mean distance of its result
// from ours in counts (its 32-bit result holds counts / 65535).
void BM_SirilStack(benchmark::State& state) {
    TSirilFolder* siril = SirilFolderOrSkip(state);
    if (siril == nullptr) return;
    const TQImage& ours = OurResult();
    const int threads = static_cast<int>(state.range(0));
    const std::string result = siril->Sequence() + "/result.fit";
    for (auto _ : state) {
        std::filesystem::remove(result);
        if (!siril->Run("stack frame_ rej s 3 3 -nonorm -out=result", siril->Sequence(), threads)) {
            state.SkipWithError("siril-cli failed to stack the frames");
            return;
        }
    }
    state.counters["stack_s"] = siril->ExecutionSeconds("Stacked sequence successfully");
    TQImage image;
    LoadImageFile(result, nullptr, image);
    if (!(image.StatusFlags & sfRecognised) || image.GetWidth() != kSide || image.GetHeight() != kSide) {
        state.SkipWithError("siril-cli's result could not be read");
        return;
    }
    const float* theirs = image.Plane1().Data();
    const float* mine = ours.Plane1().Data();
    double sum = 0;
    for (int64_t i = 0; i < kPixels; ++i) sum += std::fabs(theirs[i] * 65535.0 - mine[i]);
    state.counters["mean_diff"] = sum / kPixels;
}
BENCHMARK(BM_SirilStack)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Apply(FastestOfThree);

// What starting siril-cli costs alone, part of every BM_SirilStack time.
void BM_SirilStart(benchmark::State& state) {
    TSirilFolder* siril = SirilFolderOrSkip(state);
    if (siril == nullptr) return;
    for (auto _ : state)
        if (!siril->Run("", siril->Sequence(), 1)) state.SkipWithError("siril-cli failed to start");
}
BENCHMARK(BM_SirilStart)->Apply(FastestOfThree);

} // namespace
