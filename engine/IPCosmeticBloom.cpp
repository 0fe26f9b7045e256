// Blooming: the streak of a listed star, walked line by line from the star and bridged between the
// sky on its two sides, the star's core redrawn round from its measured profile; and saturated
// pixels without a star list.
#include "engine/IPCosmetic.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibRandom.h"
#include "engine/IPCompose.h"
#include "engine/IPCosmeticPlanes.h"
#include "engine/IPRepair.h"
#include "engine/StarList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kProfileLast = 50;

// The plane seen in scan coordinates: a line runs across the streak, pos is the place along it.
// Vertical streaks have rows as lines; horizontal ones columns.
class TScanPlane {
public:
    TScanPlane(TBWImage& target, const TBWImage& source, bool vertical)
        : target_(target), source_(source), vertical_(vertical) {}

    int Lines() const { return vertical_ ? source_.Height() : source_.Width(); }
    int Length() const { return vertical_ ? source_.Width() : source_.Height(); }
    int X(int pos, int line) const { return vertical_ ? pos : line; }
    int Y(int pos, int line) const { return vertical_ ? line : pos; }
    float Get(int pos, int line) const { return source_.GetPixel(X(pos, line), Y(pos, line)); }
    float Bilinear(double pos, double line) const {
        return vertical_ ? source_.GetBilinear(pos, line) : source_.GetBilinear(line, pos);
    }
    float Current(int pos, int line) const { return target_.GetPixel(X(pos, line), Y(pos, line)); }
    void Set(int pos, int line, float v) { target_.SetPixel(X(pos, line), Y(pos, line), v); }
    const TBWImage& Source() const { return source_; }

private:
    TBWImage& target_;
    const TBWImage& source_;
    bool vertical_;
};

struct TRun {
    int First;
    int Last;
    bool Found;
};

// The saturated run on a line from the tracked position p, which moves to its brightest neighbour.
TRun FindRun(const TScanPlane& scan, int line, int& p, float threshold) {
    int best = p - 1;
    for (int q = p; q <= p + 1; ++q)
        if (scan.Get(q, line) > scan.Get(best, line)) best = q;
    if (scan.Get(best, line) < threshold) return {p, p, false};
    p = best;
    TRun run{p, p, true};
    while (run.First > 0 && scan.Get(run.First - 1, line) >= threshold) --run.First;
    while (run.Last < scan.Length() - 1 && scan.Get(run.Last + 1, line) >= threshold) ++run.Last;
    return run;
}

// The size of the star from the run on its own line.
struct TStarSize {
    int W;
    int S; // radius of the redrawn core
    int H; // inner radius of the noise ring and of the centring samples
};

TStarSize SizeFromRun(const TRun& run) {
    const int w = run.Last - run.First;
    return {w, IntClamp(static_cast<int>(RoundHalfEven(1.6 * w)) + 2, 3, 48), w / 2 + 1};
}

// The move towards the side counted more often.
double Shift(int plus, int minus) {
    if (plus > minus) return 1 - static_cast<double>(minus) / plus;
    if (minus > plus) return -(1 - static_cast<double>(plus) / minus);
    return 0;
}

void RefineCentre(const TScanPlane& scan, const TStarSize& size, double& cx, double& cy) {
    for (int pass = 0; pass < 3; ++pass) {
        int plus = 1, minus = 1;
        for (int d = size.H; d <= size.S; ++d) {
            const float a = scan.Bilinear(cx + d, cy), b = scan.Bilinear(cx + d - 1, cy);
            const float c = scan.Bilinear(cx - d, cy), e = scan.Bilinear(cx - d + 1, cy);
            if (a > c && a > (c + e) / 2) ++plus;
            else if (c > a && c > (a + b) / 2) ++minus;
            else ++plus, ++minus;
        }
        cx += Shift(plus, minus);
        int up = 1, down = 1;
        for (int d = size.H; d <= size.S; ++d) {
            auto pair = [&](double line) { return scan.Bilinear(cx - d, line) + scan.Bilinear(cx + d, line); };
            const float u = pair(cy + 1), m = pair(cy), l = pair(cy - 1);
            if (u > l && u > m) ++up;
            else if (l > u && l > m) ++down;
            else if (m > u && m > l) ++up, ++down;
        }
        cy += Shift(up, down);
    }
}

// Clipped means on circles about the centre, sampled in the two cones across the streak.
std::array<float, kProfileLast + 1> MeasureProfile(const TScanPlane& scan, double cx, double cy) {
    std::array<float, kProfileLast + 1> profile{};
    std::array<float, 22> samples{};
    for (int r = 0; r <= kProfileLast; ++r) {
        int n = 0;
        for (int t = -40; t <= 60; t += 10) {
            float s, c;
            SinCosSingle(static_cast<float>(t * kDegree), s, c);
            samples[n++] = scan.Bilinear(cx + r * c, cy + r * s);
            samples[n++] = scan.Bilinear(cx - r * c, cy - r * s);
        }
        double spread;
        profile[r] = static_cast<float>(ClippedMean(samples, n, spread));
    }
    return profile;
}

} // namespace

void DebloomStarBW(TBWImage& target, const TBWImage& source, int x, int y, float threshold, bool vertical) {
    if (!PlanesFit(target, source)) return;
    if (threshold < 0) threshold = source.GetPixel(x, y);
    float low, median;
    GetPercentileRange(source, low, median, 0.2, 0.5);
    if (threshold < median) return;

    TScanPlane scan(target, source, vertical);
    const int starLine = vertical ? y : x;
    int p = vertical ? x : y;
    double cx = p, cy = starLine;
    TStarSize size = SizeFromRun(FindRun(scan, starLine, p, threshold));
    RefineCentre(scan, size, cx, cy);
    const std::array<float, kProfileLast + 1> profile = MeasureProfile(scan, cx, cy);
    auto profileAt = [&](double r) { return InterpolateTable(profile, kProfileLast, r); };
    TRandomStream random(StreamSeed());

    auto repairLine = [&](int line) {
        const TRun run = FindRun(scan, line, p, threshold);
        const float noise =
            NoiseFromPixelPairs(source, scan.X(p, line), scan.Y(p, line), size.W + 10, size.H);
        const int k = std::abs(line - starLine) < 2 * size.S ? 3 : 5;
        const float left = SquareMedianAt(source, scan.X(run.First - 3, line), scan.Y(run.First - 3, line), k);
        const float right = SquareMedianAt(source, scan.X(run.Last + 3, line), scan.Y(run.Last + 3, line), k);
        for (int i = run.First - 1; i <= run.Last + 1; ++i) {
            const float f = static_cast<float>(std::abs(i - (run.Last + 1))) / (run.Last - run.First + 2);
            float value = f * left + (1 - f) * right + random.Normal(0.95f * noise);
            const double r = DoubleDistance(i, line, cx, cy);
            if (r < size.S) {
                float q = profileAt(r);
                if (r > 0.9 * size.S) {
                    const float t = static_cast<float>((r / size.S - 0.9) / 0.1);
                    q = (1 - t) * q + t * value;
                }
                value = SingleMax(q, value);
            }
            scan.Set(i, line, value);
        }
        return run.Found;
    };

    for (int line = starLine + 1; line < scan.Lines(); ++line)
        if (!repairLine(line)) break;
    size = SizeFromRun(FindRun(scan, starLine, p, threshold));
    for (int line = starLine; line >= 0; --line)
        if (!repairLine(line)) break;

    // The core redrawn round from the profile, merging into the repaired pixels near the rim.
    for (int line = static_cast<int>(cy) - size.S - 1; line <= static_cast<int>(cy) + size.S + 1; ++line)
        for (int i = static_cast<int>(cx) - size.S - 1; i <= static_cast<int>(cx) + size.S + 1; ++i) {
            const double r = DoubleDistance(i, line, cx, cy);
            if (r > size.S || i < 0 || line < 0 || i >= scan.Length() || line >= scan.Lines()) continue;
            const float keep = r <= 0.8 * size.S ? 0.0f : static_cast<float>((r / size.S - 0.8) / 0.2);
            scan.Set(i, line, keep * scan.Current(i, line) + (1 - keep) * profileAt(r));
        }
}

void DebloomStars(TQImage& target, const TQImage& source, const TStarList& stars, float threshold,
                  bool vertical) {
    for (int i = 0; i < stars.Count(); ++i) {
        const TStarItem& star = stars[i];
        ForPlanePairs(target, source, [&](TBWImage& t, const TBWImage& s) {
            DebloomStarBW(t, s, star.X, star.Y, threshold, vertical);
        });
    }
}

void DebloomSaturatedBW(TBWImage& target, const TBWImage& source, float level) {
    if (!PlanesFit(target, source)) return;
    std::vector<float> samples(1000);
    const int n = SampleSorted(source, samples, 1000);
    if (n < 50) return;
    const float q = samples[static_cast<std::size_t>(0.95 * n)];
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const float v = *source.PixelAddr(x, y);
            if (!(v >= q)) continue;
            std::array<float, 4> a = {source.GetPixelMirrored(x - 1, y), source.GetPixelMirrored(x + 1, y),
                                      source.GetPixelMirrored(x, y - 1), source.GetPixelMirrored(x, y + 1)};
            std::sort(a.begin(), a.end());
            if (v >= level) {
                *target.PixelAddr(x, y) = a[1] >= q ? a[0] : a[1];
                continue;
            }
            const bool farSaturated =
                source.GetPixelMirrored(x - 2, y) >= level || source.GetPixelMirrored(x + 2, y) >= level ||
                source.GetPixelMirrored(x, y - 2) >= level || source.GetPixelMirrored(x, y + 2) >= level;
            if (a[3] >= level && (a[2] >= level || farSaturated)) *target.PixelAddr(x, y) = a[1] >= level ? a[0] : a[1];
        }
}

void DebloomSaturated(TQImage& target, const TQImage& source, float level) {
    ForPlanePairs(target, source, [&](TBWImage& t, const TBWImage& s) { DebloomSaturatedBW(t, s, level); });
}
