// Defect maps (a plane used as a list of pixel positions) and the test for a colour-filter pattern.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace {

constexpr float kMarkers[3] = {-1234567, 1234567, -1234567};
constexpr int kFirstEntry = 4;
constexpr int kTile = 32;
// A tile with this many positive pixels holds a real object: only its brightest pixels are taken.
constexpr int kObjectPixels = 50;
constexpr int kObjectEntries = 5;

int64_t Capacity(const TBWImage& map) {
    return map.Count() - kFirstEntry;
}

// The number of entries cell 3 announces, within the map's room.
int64_t EntryCount(const TBWImage& map) {
    const double n = std::nearbyint(static_cast<double>(map.Data()[3]));
    if (!(n > 0)) return 0;
    return n < static_cast<double>(Capacity(map)) ? static_cast<int64_t>(n) : Capacity(map);
}

float MeanOf4(float a, float b, float c, float d) {
    return (a + b + c + d) * 0.25f;
}

} // namespace

std::unique_ptr<TBWImage> CreateDefectMap() {
    auto map = std::make_unique<TBWImage>();
    map->SetSize(kDefectMapSide, kDefectMapSide);
    if (!map->IsAllocated()) return nullptr;
    map->Fill(0);
    std::copy(std::begin(kMarkers), std::end(kMarkers), map->Data());
    return map;
}

bool IsDefectMap(const TBWImage& plane) {
    return plane.IsAllocated() && plane.Count() > kFirstEntry &&
           std::equal(std::begin(kMarkers), std::end(kMarkers), plane.Data());
}

void BuildDefectMap(const TBWImage& source, TBWImage& map) {
    if (!IsDefectMap(map) || !source.IsAllocated()) return;
    int64_t n = EntryCount(map);
    const int64_t capacity = Capacity(map);
    float* cells = map.Data();
    struct TCandidate {
        float value;
        uint32_t entry;
    };
    std::vector<TCandidate> candidates;
    for (int ty = 0; ty < source.Height(); ty += kTile)
        for (int tx = 0; tx < source.Width(); tx += kTile) {
            candidates.clear();
            for (int y = ty; y < ty + kTile; ++y)
                for (int x = tx; x < tx + kTile; ++x) {
                    const float v = source.GetPixel(x, y);
                    // Positions must fit the 16-bit halves of an entry.
                    if (v > 0 && x < 65536 && y < 65536)
                        candidates.push_back(
                            {v, (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x)});
                }
            if (static_cast<int>(candidates.size()) >= kObjectPixels) {
                std::stable_sort(candidates.begin(), candidates.end(),
                                 [](const TCandidate& a, const TCandidate& b) { return a.value > b.value; });
                candidates.resize(kObjectEntries);
            }
            for (const TCandidate& c : candidates)
                if (n < capacity) cells[kFirstEntry + n++] = std::bit_cast<float>(c.entry);
        }
    cells[3] = static_cast<float>(n);
}

void ApplyDefectMap(TQImage& image, const TBWImage& mapOrSource) {
    std::unique_ptr<TBWImage> built;
    const TBWImage* map = &mapOrSource;
    if (!IsDefectMap(mapOrSource)) {
        built = CreateDefectMap();
        if (!built) return;
        BuildDefectMap(mapOrSource, *built);
        map = built.get();
    }
    const int64_t n = EntryCount(*map);
    const float w = 0.5f * BayerPatternStrength(image.Plane1());
    const int width = image.GetWidth(), height = image.GetHeight();
    static constexpr float kCross[9] = {0, 0.25f, 0, 0.25f, 0, 0.25f, 0, 0.25f, 0};
    // The second pass sees the first one's repairs, which heals clusters.
    for (int pass = 0; pass < 2; ++pass)
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t entry = std::bit_cast<uint32_t>(map->Data()[kFirstEntry + i]);
            const int x = static_cast<int>(entry & 0xFFFF), y = static_cast<int>(entry >> 16);
            if (x >= width || y >= height) continue;
            if (image.IsColor()) {
                for (int p = 1; p <= 3; ++p) {
                    TBWImage& plane = *image.Plane(p);
                    *plane.PixelAddr(x, y) = plane.Kernel3x3At(x, y, kCross);
                }
                continue;
            }
            TBWImage& plane = image.Plane1();
            const auto at = [&](int dx, int dy) { return plane.GetPixelMirrored(x + dx, y + dy); };
            const float a = MeanOf4(at(-2, 0), at(2, 0), at(0, -2), at(0, 2));
            const float g = std::min(std::max(at(-1, 0), at(1, 0)), std::max(at(0, -1), at(0, 1)));
            *plane.PixelAddr(x, y) = w * a + (1 - w) * g;
        }
}

float BayerPatternStrength(const TBWImage& plane) {
    if (!plane.IsAllocated() || plane.Width() < 2 || plane.Height() < 2) return 0;
    constexpr int kSamples = 4999;
    std::array<float, kSamples> samples;
    uint32_t seed = 762343;
    for (float& sample : samples) {
        const int x = LcgRandom(plane.Width() - 1, seed);
        const int y = LcgRandom(plane.Height() - 1, seed);
        float d1 = std::fabs(*plane.PixelAddr(x, y) - *plane.PixelAddr(x + 1, y + 1));
        float d2 = std::fabs(*plane.PixelAddr(x + 1, y) - *plane.PixelAddr(x, y + 1));
        if ((x ^ y) & 1) std::swap(d1, d2);
        sample = d1 / (d2 + 1e-6f);
    }
    float m = QuickSelectMedian(samples, kSamples);
    if (m < 1) m = 1 / (m + 1e-6f);
    return std::clamp((m - 1.1f) * 10, 0.0f, 1.0f);
}
