#include "atlas/uUcacProviders.h"
#include "atlas/uUsnoProviders.h"
#include "tests/atlas/CatalogFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUcac4Stars = 200000;
constexpr int64_t kUcacBytes = int64_t{kUcac4Stars} * 78, kUsnoBytes = int64_t{kUsnoWindow} * 12;

// A private folder with a 200000-star UCAC4 zone (zone 450, at the equator, all moving) and a
// USNO zone of 400000 stars in RA order with its accelerator; gone when the program ends.
class TBenchCatalogues {
public:
    TBenchCatalogues() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-bench-catalogues-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder_ = pattern + "/";
        std::string ucac;
        ucac.reserve(kUcacBytes);
        for (int i = 0; i < kUcac4Stars; ++i)
            ucac += Ucac4Record({int64_t{i} * 6480, 360000 + i % 720000, 1000 - i % 2000, 500 - i % 1000, 9000 + i % 7000});
        std::ofstream(folder_ + "z450", std::ios::binary) << ucac;
        std::vector<double> ras;
        std::string usno;
        for (int i = 0; i < 400000; ++i) {
            ras.push_back(i * 0.0009);
            usno += UsnoRecord(ras.back(), 3, -123456 - i % 1000);
        }
        std::ofstream(folder_ + "zone0900.cat", std::ios::binary) << usno;
        std::ofstream(folder_ + "zone0900.acc") << UsnoAccelerator(ras);
    }
    ~TBenchCatalogues() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

const std::string& Folder() {
    static const TBenchCatalogues catalogues;
    return catalogues.Folder();
}

// Runs a numpy script on the folder and gives its processor seconds per pass, as the loads'
// figures are (both on one thread; wall time on a shared machine measures the neighbours too);
// negative without numpy.
double RunPeer(const std::string& script) {
    const std::string path = Folder() + "peer.py";
    std::ofstream(path) << "import sys, time\ntry:\n    import numpy as np\nexcept ImportError:\n    print(-1); sys.exit()\n"
                        << script
                        << "run()\nstart = time.process_time()\nfor _ in range(30): run()\n"
                           "print((time.process_time() - start) / 30)\n";
    double seconds = -1;
    if (FILE* pipe = ::popen(("/usr/bin/python3 " + path + " " + Folder() + " 2>/dev/null").c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        ::pclose(pipe);
    }
    return seconds;
}

void ReportPeer(benchmark::State& state, double seconds, int64_t bytes) {
    if (seconds < 0) {
        state.SkipWithError("numpy is not installed");
        return;
    }
    state.counters["ms_per_pass"] = seconds * 1e3;
    state.counters["GB_per_s"] = static_cast<double>(bytes) / seconds / 1e9;
}

} // namespace

// One zone of 200000 stars read and moved from 2000 to 2020.
static void BM_Ucac4PlateLoad(benchmark::State& state) {
    const std::string path = Folder() + "z450";
    for (auto _ : state) {
        TUcac4Plate plate;
        if (!plate.Load(path, 0, 2020)) state.SkipWithError("zone missing");
        benchmark::DoNotOptimize(plate[plate.Count() - 1]);
    }
    state.SetBytesProcessed(state.iterations() * kUcacBytes);
}
BENCHMARK(BM_Ucac4PlateLoad)->Unit(benchmark::kMillisecond);

// The peer: np.fromfile of the zone and the same motion, vectorised.
static void BM_NumpyUcac4Peer(benchmark::State& state) {
    double seconds = -1;
    for (auto _ : state)
        seconds = RunPeer(R"(path = sys.argv[1] + 'z450'
dt = np.dtype([('ra', '<i4'), ('spd', '<i4'), ('mag', '<i2'), ('apmag', '<i2'), ('sigmag', 'u1'), ('skip', 'V11'),
               ('pmra', '<i2'), ('pmdec', '<i2'), ('rest', 'V50')])
def run():
    a = np.fromfile(path, dt)
    dec = a['spd'].astype(np.int64) - 324000000
    c = np.cos(np.radians(dec / 3.6e6))
    ra = (a['ra'] + np.rint(2.0 * a['pmra'] / c).astype(np.int64)) % 1296000000
    dec = np.clip(dec + np.rint(2.0 * a['pmdec']).astype(np.int64), -324000000, 324000000)
    mag = np.where(a['mag'] == 20000, 30000, a['mag'])
    return ra, dec, mag
)");
    ReportPeer(state, seconds, kUcacBytes);
}
BENCHMARK(BM_NumpyUcac4Peer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 300000-record window of a USNO zone, positioned through the accelerator.
static void BM_UsnoWindowLoad(benchmark::State& state) {
    const std::string path = Folder() + "zone0900.cat";
    for (auto _ : state) {
        TUsnoAPlate plate;
        if (!plate.Load(path, false, 13, 10) || plate.Count() != kUsnoWindow) state.SkipWithError("window missing");
        benchmark::DoNotOptimize(plate[plate.Count() - 1]);
    }
    state.SetBytesProcessed(state.iterations() * kUsnoBytes);
}
BENCHMARK(BM_UsnoWindowLoad)->Unit(benchmark::kMillisecond);

// The peer: the same window by np.fromfile, swapped to native order.
static void BM_NumpyUsnoPeer(benchmark::State& state) {
    double seconds = -1;
    for (auto _ : state)
        seconds = RunPeer(R"(path = sys.argv[1] + 'zone0900.cat'
def run():
    return np.fromfile(path, '>i4', count=300000 * 3, offset=0).astype('<i4').reshape(-1, 3)
)");
    ReportPeer(state, seconds, kUsnoBytes);
}
BENCHMARK(BM_NumpyUsnoPeer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
