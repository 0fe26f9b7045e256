/*
 * Measures reading an MPCORB element file and computing positions for its objects, with pyephem as
 * the peer. A generated file is made on first use and shared by the benchmarks; the calculation
 * also shares one table loaded from it, while the reading benchmark fills a new table in each
 * iteration. The peer runs as a Python child process on the first lines of the same file. Both
 * calculations report seconds per object, so runs over different numbers of objects can be
 * compared.
 */
#include "atlas/uKepler.h"
#include "atlas/uMinorPlanets.h"
#include "core/LibThreads.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>

namespace {

constexpr int kObjects = 1000000;
constexpr int kPeerObjects = 20000;
constexpr double kDate = 2460310.5;

// A folder of the run holding one generated MPCORB.DAT of kObjects lines (about 200 MB).
class TGeneratedElements {
public:
    TGeneratedElements() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern + "/";
        path = folder_ + "MPCORB.DAT";
        std::mt19937 random(2460310);
        std::uniform_real_distribution<double> unit(0, 1);
        std::ofstream out(path, std::ios::binary);
        char line[256];
        for (int k = 0; k < kObjects; ++k) {
            const double a = 1.5 + 4 * unit(random);
            // About one object in fifty gets a high eccentricity, 0.6 to 0.9; the others stay
            // below 0.35.
            const double e = unit(random) < 0.02 ? 0.6 + 0.3 * unit(random) : 0.35 * unit(random);
            // The column widths matter: the pyephem script cuts its fields at fixed offsets, such
            // as H at 8 to 12 and the semi-major axis at 92 to 102, so a changed width must be
            // changed there too. The daily motion follows from the axis by Kepler's third law: a =
            // 4 gives 0.9856076686 / 8 = 0.1232010 degrees.
            std::snprintf(line, sizeof line,
                          "%c%04d   %5.2f  0.15 K2421 %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f  0 E2024-A00  "
                          "  99   5 2000-2024 0.50 M-v 3Ek MPCLINUX   0000     (%6d) Generated%-9d 20240101\n",
                          'A' + k / 10000 % 26, k % 10000, 10 + 8 * unit(random), 360 * unit(random),
                          360 * unit(random), 360 * unit(random), 30 * unit(random), e, 0.9856076686 / (a * std::sqrt(a)),
                          a, k % 1000000, k);
            out << line;
        }
        bytes = static_cast<double>(out.tellp());
    }
    // Also takes away the peer's script, which is written beside the element file. The error code
    // keeps a failed removal from throwing out of the destructor.
    ~TGeneratedElements() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string path;
    double bytes = 0;

private:
    std::string folder_;
};

const TGeneratedElements& Elements() {
    static const TGeneratedElements elements;
    return elements;
}

// Loaded once and never deleted. The first call may generate the whole element file, so callers
// fetch the table before their timed loop.
TMinorPlanets& Table() {
    static TMinorPlanets* table = [] {
        BuildKeplerTable();
        auto* t = new TMinorPlanets;
        t->ReadMpcOrb(Elements().path);
        t->SetJulianDate(kDate);
        return t;
    }();
    return *table;
}

} // namespace

// Positions and magnitudes of a million objects for one date; the argument is the thread count.
static void BM_CalculateAll(benchmark::State& state) {
    TMinorPlanets& table = Table();
    SetThreadCountOverride(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        table.CalculateAll();
        benchmark::DoNotOptimize(table.Item(0)->RA);
    }
    // The override outlives this function, so it is set back to 0 to keep this run's count from
    // carrying into later benchmarks.
    SetThreadCountOverride(0);
    // The inverted rate gives seconds per object: a pass of 100 ms over 1000000 objects shows as
    // 1e-7.
    state.counters["per_object"] = benchmark::Counter(
        table.Count(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculateAll)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the generated 200 MB element file into a fresh table.
static void BM_ReadMpcOrb(benchmark::State& state) {
    const TGeneratedElements& elements = Elements();
    for (auto _ : state) {
        TMinorPlanets table;
        table.ReadMpcOrb(elements.path);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * elements.bytes));
}
BENCHMARK(BM_ReadMpcOrb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer on the same elements: pyephem (Debian's python3-ephem), astrometric positions and
// magnitudes of the first kPeerObjects objects for the same date, timed inside Python.
static void BM_PyephemPeer(benchmark::State& state) {
    // The epoch 2024/2/1 is the packed K2421 of the generated lines. PyEphem counts days from
    // Julian date 2415020, so kDate is passed as 45290.5. Parsing is done before the clock starts.
    const std::string script =
        "import sys, time\n"
        "try:\n import ephem\nexcept ImportError:\n print(-1); sys.exit()\n"
        "bodies = []\n"
        "for line in open(sys.argv[1]):\n"
        " if len(bodies) == " + std::to_string(kPeerObjects) + ": break\n"
        " b = ephem.EllipticalBody()\n"
        " b._H, b._G = float(line[8:13]), float(line[14:19])\n"
        " b._M, b._om, b._Om, b._inc = float(line[26:35]), float(line[37:46]), float(line[48:57]), float(line[59:68])\n"
        " b._e, b._a = float(line[70:79]), float(line[92:103])\n"
        " b._epoch_M = ephem.Date('2024/2/1'); b._epoch = ephem.Date('2000/1/1.5')\n"
        " bodies.append(b)\n"
        "date = ephem.Date(" + std::to_string(kDate - 2415020) + ")\n"
        "start = time.perf_counter()\n"
        // pyephem computes on first access: read what the table gives.
        "for b in bodies: b.compute(date); b.a_ra; b.a_dec; b.mag\n"
        "print((time.perf_counter() - start) / len(bodies) * 1e6)\n";
    const std::string scriptPath = Elements().path + ".py";
    std::ofstream(scriptPath) << script;
    double perBody = -1;
    for (auto _ : state) {
        FILE* pipe = ::popen(("/usr/bin/python3 " + scriptPath + " " + Elements().path + " 2>/dev/null").c_str(), "r");
        if (pipe) {
            // A missing interpreter leaves nothing to read and a missing module prints -1; both
            // end as a negative time and a skipped benchmark.
            if (std::fscanf(pipe, "%lf", &perBody) != 1) perBody = -1;
            ::pclose(pipe);
        }
    }
    if (perBody < 0) {
        state.SkipWithError("python3-ephem is not installed");
        return;
    }
    // The script prints microseconds; this turns them into seconds, the unit of per_object in
    // BM_CalculateAll.
    state.counters["per_object"] = perBody * 1e-6;
}
BENCHMARK(BM_PyephemPeer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
