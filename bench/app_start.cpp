// A start with a file named on the command line: from the launch of the program (offscreen, in a
// home and runtime folder of its own) until its first window shows and until the image window has
// painted the picture, as the program's own start log tells; beside it the floor, the same file
// read alone in this process. The file: 4096 x 4096, 16-bit. Last argument: processors the
// program may use.
#include "BenchThreads.h"
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaReaders.h"
#include "core/LibFolders.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 4096;

int64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The picture and a home for the program's runs, in a private folder of the benchmark.
class TStartFiles {
public:
    TStartFiles() {
        folder_ = MakePrivateFolder(std::filesystem::temp_directory_path().string(), "velmorix-start-bench-");
        TFitsStrings header;
        for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
                                 "NAXIS1  =                 4096", "NAXIS2  =                 4096",
                                 "BZERO   =                32768", "BSCALE  =                    1"})
            header.Add(card);
        std::string data(static_cast<size_t>(kSide) * kSide * 2, '\0');
        uint32_t seed = 17;
        for (size_t i = 0; i < data.size(); i += 2) {
            seed = seed * 1664525u + 1013904223u;
            const int stored = 1000 + static_cast<int>(seed >> 26) - 32768;
            data[i] = static_cast<char>(stored >> 8);
            data[i + 1] = static_cast<char>(stored & 255);
        }
        data.resize((data.size() + 2879) / 2880 * 2880, '\0');
        picture_ = folder_ + "m42.fits";
        std::ofstream(picture_, std::ios::binary) << FitsHeaderBlocks(header) << data;
    }
    ~TStartFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Picture() const { return picture_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_, picture_;
};

const TStartFiles& Files() {
    static TStartFiles files;
    return files;
}

// The steps the program's start log holds, in nanoseconds on the monotonic clock.
std::map<std::string, int64_t> ReadStartLog(const std::string& name) {
    std::map<std::string, int64_t> steps;
    std::ifstream in(name);
    std::string step;
    int64_t at = 0;
    while (in >> step >> at) steps[step] = at;
    return steps;
}

// Starts the program on the picture with the first `processors` processors, waits for its picture
// and ends it; the times of its window and its picture after the launch, in seconds, or false.
bool StartOnce(int processors, double& window, double& picture) {
    static int run = 0;
    const TStartFiles& files = Files();
    const std::string home = files.Folder() + "home" + std::to_string(run++) + "/";
    const std::string runtime = home + "run/";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string log = home + "start.log";
    const int64_t launch = MonotonicNow();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < processors; ++c) CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
        setenv("VELMORIX_START_LOG", log.c_str(), 1);
        // The remote-control block of the run's own, never that of a program the user runs.
        setenv("VELMORIX_TEST_LINK_BLOCK", ("VXSTART" + std::to_string(getpid())).c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(VELMORIX_PROGRAM, VELMORIX_PROGRAM, files.Picture().c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::map<std::string, int64_t> steps;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!steps.contains("picture") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        steps = ReadStartLog(log);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!steps.contains("picture") || !steps.contains("window")) return false;
    window = static_cast<double>(steps["window"] - launch) / 1e9;
    picture = static_cast<double>(steps["picture"] - launch) / 1e9;
    return true;
}

void BM_StartWithFile(benchmark::State& state) {
    const int processors = static_cast<int>(state.range(0));
    if (processors > static_cast<int>(std::thread::hardware_concurrency())) {
        state.SkipWithError("fewer processors than asked for");
        return;
    }
    double window = 0, picture = 0;
    for (auto _ : state) {
        if (!StartOnce(processors, window, picture)) {
            state.SkipWithError("the program did not paint the picture");
            return;
        }
        state.SetIterationTime(picture);
    }
    state.counters["window_ms"] = window * 1000;
    state.counters["after_window_ms"] = (picture - window) * 1000;
}
BENCHMARK(BM_StartWithFile)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the file read into an image in this process.
void BM_ReadAlone(benchmark::State& state) {
    const TStartFiles& files = Files();
    TBenchThreads threads(state, 0);
    for (auto _ : state) {
        TQImage image;
        LoadImageFile(files.Picture(), nullptr, image);
        if (!(image.StatusFlags & sfRecognised)) {
            state.SkipWithError("the file was not read");
            return;
        }
        benchmark::DoNotOptimize(image.Plane1().Data()[0]);
    }
}
BENCHMARK(BM_ReadAlone)->ArgName("threads")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
