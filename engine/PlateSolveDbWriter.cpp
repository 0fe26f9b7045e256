#include "engine/PlateSolveDbWriter.h"

#include "core/LibNumeric.h"
#include "core/LibSafeFile.h"
#include "engine/PlateSolveDb.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kMaxStep = 7;
constexpr int32_t kMaxMagCode = 127;
// Fillers are told apart by their declination alone; they take the faintest code short of 127.
constexpr uint32_t kFillerMagCode = 126;

struct TCodedStar {
    int32_t RaCode;
    uint32_t DecCode;
    uint32_t MagCode;
};

// Filler records from code on until target is at most one step away.
void StepTo(TPlateSolveEncoding& out, int32_t& code, int32_t target) {
    while (target - code > static_cast<int32_t>(kMaxStep)) {
        code += kMaxStep;
        out.Records.push_back(MakePlateRecord(kPlateFillerDecCode, kMaxStep, kFillerMagCode));
        ++out.Fillers;
    }
}
} // namespace

TPlateSolveEncoding EncodePlateSolveDb(std::span<const TPlateSolveSource> stars) {
    TPlateSolveEncoding out;
    std::vector<TCodedStar> coded;
    coded.reserve(stars.size());
    for (const TPlateSolveSource& star : stars) {
        if (!std::isfinite(star.Ra) || !std::isfinite(star.Dec) || !std::isfinite(star.Mag) ||
            std::fabs(star.Dec) > 90) {
            ++out.Invalid;
            continue;
        }
        int64_t magCode = SafeRound(star.Mag * 10) - kMag10OfCodeZero;
        if (magCode > kMaxMagCode) {
            ++out.TooFaint;
            continue;
        }
        if (magCode < 0) {
            magCode = 0;
            ++out.Brightened;
        }
        double ra = star.Ra, dec = star.Dec;
        NormalizeRaDec(ra, dec);
        const int32_t raCode = static_cast<int32_t>(SafeRound(ra * kRaCodesPerDegree)) % kRaCodesFullCircle;
        const auto decCode = static_cast<uint32_t>(SafeRound((dec + 90) * kDecCodesPerDegree));
        coded.push_back({raCode, decCode, static_cast<uint32_t>(magCode)});
    }
    std::stable_sort(coded.begin(), coded.end(),
                     [](const TCodedStar& a, const TCodedStar& b) { return a.RaCode < b.RaCode; });

    out.Records.reserve(coded.size() + kRaCodesFullCircle / kMaxStep + 1);
    int32_t code = 0;
    for (const TCodedStar& star : coded) {
        StepTo(out, code, star.RaCode);
        out.Records.push_back(MakePlateRecord(star.DecCode, static_cast<uint32_t>(star.RaCode - code), star.MagCode));
        code = star.RaCode;
        ++out.Stars;
    }
    // Up to the last zone, so that a query starting anywhere finds its zone's first record.
    StepTo(out, code, kRaCodesFullCircle - 1);
    return out;
}

bool WritePlateSolveDb(const std::string& path, std::span<const uint32_t> records) {
    std::string bytes(4 * records.size(), '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + static_cast<std::size_t>(b)] = static_cast<char>(records[i] >> (8 * b));
    }
    return WriteFileReplacing(path, bytes);
}
