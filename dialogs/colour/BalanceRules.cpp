#include "dialogs/colour/BalanceRules.h"

#include "core/ImaBW.h"
#include "core/ImaMask.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "core/LibBitmap.h"
#include "views/FormHistoRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {
constexpr int kVisuLowest = -900, kVisuHighest = 0;
} // namespace

std::string BalanceEditText(int track) {
    const int value = static_cast<int>(std::nearbyint(track / 5.0)) - 100;
    return (value >= 0 ? "+" : "") + std::to_string(value);
}

bool BalanceTrackOfText(const std::string& text, int& track) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return false;
    track = std::clamp(value, -100, 100) * 5 + kBalanceNeutral;
    return true;
}

double BalanceGain(int contrast) {
    const double x = (contrast - kBalanceNeutral) / double(kBalanceNeutral);
    const double t = (x + 3 * x * x * x) / 4 + 1;
    // tan 45 degrees is a hair below 1 in binary: the neutral track must leave the plane alone.
    return contrast == kBalanceNeutral ? 1.0 : std::tan((1 + 44 * t) * kDegree);
}

double BalanceOffset(int brightness, double low, double high) {
    const double y = (brightness - kBalanceNeutral) / double(kBalanceNeutral);
    return (high - low) * (y + y * y * y) / 2;
}

void ApplyBalanceChannel(TBWImage& plane, TBWImage& backup, bool fillBackup, double gain, double low, double offset) {
    if (!plane.IsAllocated() || !backup.IsAllocated() || !plane.SameSize(backup)) return;
    const int w = plane.Width();
    const float g = static_cast<float>(gain), l = static_cast<float>(low), base = static_cast<float>(low + offset);
    const TQMask* mask = plane.GetActiveMask();
    const uint16_t* selection = mask != nullptr ? mask->Values() : nullptr;
    // One pass for the change and the blend: the pass is bound by memory, not by its arithmetic.
    ParallelForBands(
        plane.Height(),
        [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                float* target = plane.PixelAddr(0, y);
                float* source = backup.PixelAddr(0, y);
                if (fillBackup) std::copy_n(target, w, source);
                if (selection == nullptr) {
                    for (int x = 0; x < w; ++x) target[x] = (source[x] - l) * g + base;
                    continue;
                }
                const uint16_t* m = selection + static_cast<int64_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    const float weight = m[x] / 65535.0f;
                    target[x] = ((source[x] - l) * g + base) * weight + source[x] * (1 - weight);
                }
            }
        },
        ThreadsForBytes(plane.Count() * ((selection != nullptr ? 10 : 8) + (fillBackup ? 4 : 0))));
}

double DisplayTrackLevel(int track, double low0, double high0) {
    const double e = std::max(0.0, 2 * (high0 - low0));
    const double u = -track / 450.0 - 1;
    const double s = 0.55 * u + 0.45 * u * u * u;
    return low0 - e + (s + 1) / 2 * (high0 - low0 + 2 * e);
}

void CoupleDisplayTracks(bool maxMoved, int& maxTrack, int& minTrack) {
    if (maxMoved) minTrack = std::max(minTrack, maxTrack);
    else maxTrack = std::min(maxTrack, minTrack);
}

void WheelDisplayTracks(int notches, bool middle, bool ctrl, int& maxTrack, int& minTrack) {
    const int step = ctrl ? 2 : 10;
    int& track = middle ? minTrack : maxTrack;
    track = std::clamp(track + (middle ? step : -step) * notches, kVisuLowest, kVisuHighest);
}

std::vector<TScaleTick> BalanceScale(const THistoWindow& window, int width) { return ScaleTicks(window, width, 3); }

void DrawBalanceBackground(TBitmap& panel, const std::vector<TScaleTick>& ticks) {
    DrawPanelBackground(panel, 0x686868, 0x010101, ticks, 0x707070);
}

void DrawBalanceBars(TBitmap& panel, const std::vector<int32_t> (&counts)[3], int64_t pixelCount) {
    const int h = panel.Height();
    const int bases[3] = {h / 3, 2 * h / 3, h};
    const std::size_t columns = std::min({counts[0].size(), counts[1].size(), counts[2].size()});
    for (std::size_t i = 0; i < columns; ++i) {
        const int64_t r = counts[0][i], g = counts[1][i], b = counts[2][i], total = r + g + b;
        const uint32_t colours[3] = {HistogramBarColor(r, -1, -1, total), HistogramBarColor(-1, g, -1, total),
                                     HistogramBarColor(-1, -1, b, total)};
        const int64_t values[3] = {r, g, b};
        for (int c = 0; c < 3; ++c)
            DrawBar(panel, static_cast<int>(i) + 1, bases[c], HistogramBarHeight(values[c], pixelCount, h, true),
                    colours[c]);
    }
}
