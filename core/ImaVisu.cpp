/*
 * Holds the display transfer functions: it fills the 4096-entry look-up tables and picks display
 * levels and a type from image samples. BuildLut dispatches on the type: linear, power and arc
 * tables are computed directly, equalisation goes through a sampled histogram, and the user curve
 * is drawn as straight segments into a shared table, smoothed there and then copied out. That
 * table and its kernel are unguarded file-level state, so building a curve replaces the one built
 * before. The control-point functions keep the points ordered by x, as the segment drawing needs.
 */
#include "core/ImaVisu.h"

#include "core/ImaBW.h"
#include "core/LibFloatArrays.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// ---- User curve ----

constexpr int kCurveSteps = 4096;
constexpr int kKernelLast = 150;

// One entry more than the steps, so that CurveSegment can store x = 1 at index 4096. Smoothing
// rewrites entries 0 to 4095, and CurveTableValue reads no further than that.
float gCurveTable[kCurveSteps + 1];
float gCurveKernel[kKernelLast + 1];
bool gCurveKernelBuilt = false;

constexpr double kPresetX[9] = {0.682, 0.564, 0.421, 0.499, 0.5, 0.437, 0.375, 0.235, 0.111};
constexpr double kPresetY[9] = {0.033, 0.053, 0.079, 0.32, 0.5, 0.585, 0.657, 0.708, 0.708};

int UsedCurvePoints(const TVisuCurve& curve) {
    const int count = IntClamp(curve.Count, 0, 4);
    int used = 0;
    while (used < count && curve.X[used] >= 0) ++used;
    return used;
}

// A field of three decimal digits, or -1.
int ThreeDigits(std::string_view field) {
    int v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// ---- Gaussian equalisation ----

double NormalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// By bisection: exact to the last bit for the 512 values needed once.
double NormalQuantile(double p) {
    double lo = -40, hi = 40;
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (NormalCdf(mid) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Levels 127.5 + 42.5 z((k + 0.5)/1024), z the standard normal quantile, with the far tails drawn
// in so the darkest and brightest levels stay at 4 and 252 rather than running off the scale. The
// tails are given as distances from mid-grey at k = 0, 1 and 10 and blend into the plain quantile
// by k = 23; the upper half mirrors the lower one.
std::array<uint8_t, 1024> MakeGaussianLevels() {
    constexpr double kMid = 127.5, kSigma = 42.5;
    struct TTailPoint {
        int K;
        double Distance; // 0: the plain quantile
    };
    // Between two entries the ratio of wanted to plain distance is interpolated, not the distance
    // itself, so the tail keeps the quantile's shape. The last entry has ratio 1, which makes the
    // join at k = 23 continuous.
    constexpr TTailPoint kTail[] = {{1, 118.5}, {10, 96.5}, {23, 0}};
    auto quantileDistance = [&](int k) { return -kSigma * NormalQuantile((k + 0.5) / 1024); };
    auto tailRatio = [&](const TTailPoint& t) { return t.Distance > 0 ? t.Distance / quantileDistance(t.K) : 1.0; };
    std::array<uint8_t, 1024> levels{};
    for (int k = 0; k < 512; ++k) {
        // k = 0 lies outside the tail table and is set directly: 127.5 - 124 = 3.5 rounds half to
        // even to 4, and 251.5 to 252.
        double distance = k == 0 ? 124.0 : quantileDistance(k);
        for (std::size_t t = 0; t + 1 < std::size(kTail); ++t) {
            const TTailPoint& a = kTail[t];
            const TTailPoint& b = kTail[t + 1];
            if (k < a.K || k > b.K) continue;
            const double ra = tailRatio(a), rb = tailRatio(b);
            distance *= ra + (rb - ra) * (k - a.K) / (b.K - a.K);
            break;
        }
        levels[k] = static_cast<uint8_t>(RoundHalfEven(kMid - distance));
        levels[1023 - k] = static_cast<uint8_t>(RoundHalfEven(kMid + distance));
    }
    return levels;
}

// ---- Automatic levels ----

constexpr int kAutoSamples = 9000;

// The sample at a fraction of the sorted order, without interpolation: 100 samples and 0.995 give
// index 99. The vector must not be empty and the fraction must be below 1, or the index runs past
// the end.
double SortedAt(const std::vector<float>& s, double fraction) {
    return s[static_cast<std::size_t>(std::floor(s.size() * fraction))];
}

// 1 when the brightest samples lie together (a few stars or one bright object) up to 4 when they are
// scattered over the image.
int BrightSpread(const std::vector<float>& sorted, const std::vector<int64_t>& positions, int width) {
    const int m = static_cast<int>(sorted.size());
    const int pairs = IntMin(IntMax(1, static_cast<int>(m * 0.01)), m - 1);
    if (pairs < 1) return 1;
    double sum = 0;
    for (int j = m - 1 - pairs; j < m - 1; ++j) sum += DoubleSqr(static_cast<double>(positions[j + 1] - positions[j]));
    // The root mean square distance between neighbours in brightness, in twentieths of an image
    // row: 300 pixels at a width of 2000 give 3.
    const double spread = RoundHalfEven(std::sqrt(sum / pairs) / width * 20);
    return static_cast<int>(DoubleClamp(spread, 1, 4));
}

} // namespace

void ResetCurve(TVisuCurve& curve) { curve = TVisuCurve{}; }

void AddCurvePoint(TVisuCurve& curve) {
    if (curve.Count <= 0 || curve.Count > 4) {
        ResetCurve(curve);
        return;
    }
    if (curve.Count == 4) return;
    const int i = curve.Count++;
    // RemoveCurvePoint lowers Count without clearing the slot, so a positive x here belongs to the
    // removed point, which is taken back by the new Count alone.
    if (curve.X[i] > 0) return;
    curve.X[i] = (curve.X[i - 1] + 1) / 2;
    curve.Y[i] = (curve.Y[i - 1] + 1) / 2;
}

void RemoveCurvePoint(TVisuCurve& curve) {
    if (curve.Count > 1) --curve.Count;
}

void MoveCurvePoint(TVisuCurve& curve, int i, double x, double y) {
    if (i < 0 || i > 3) return;
    const float cx = static_cast<float>(DoubleClamp(x, 0.001, 0.999));
    curve.X[i] = cx;
    curve.Y[i] = static_cast<float>(DoubleClamp(y, 0.001, 0.999));
    // Slots never used (x < 0) stay unused.
    for (int j = i + 1; j < 4; ++j)
        if (curve.X[j] >= 0 && curve.X[j] < cx) curve.X[j] = cx;
    for (int j = 0; j < i; ++j)
        if (curve.X[j] > cx) curve.X[j] = cx;
}

TVisuCurve CurvePreset(int preset) {
    TVisuCurve curve;
    double x, y;
    if (preset >= 20) {
        x = kPresetX[0];
        y = kPresetY[0];
    } else if (preset <= -20) {
        x = kPresetX[8];
        y = kPresetY[8];
    } else {
        // Maps presets 20..-20 to table positions 0..8: preset 10 gives b = 2 and the point
        // (0.421, 0.079), preset 0 gives b = 4 and (0.5, 0.5). The branches above keep i + 1
        // inside the table.
        const double b = (20.0 - preset) / 40 * 8;
        const int i = static_cast<int>(b);
        const double f = b - i;
        x = kPresetX[i] + (kPresetX[i + 1] - kPresetX[i]) * f;
        y = kPresetY[i] + (kPresetY[i + 1] - kPresetY[i]) * f;
    }
    curve.X[0] = static_cast<float>(x);
    curve.Y[0] = static_cast<float>(y);
    return curve;
}

std::string FormatCurve(const TVisuCurve& curve) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        int x = 0, y = 0;
        // Unused points stay 000000, which ParseCurve takes as the end of the list. The default
        // curve becomes 300649 followed by eighteen zeros.
        if (i < curve.Count && curve.X[i] >= 0) {
            x = static_cast<int>(RoundHalfEven(DoubleMin(curve.X[i], 1) * 999));
            y = static_cast<int>(RoundHalfEven(DoubleClamp(curve.Y[i], 0, 1) * 999));
        }
        char pair[8];
        std::snprintf(pair, sizeof pair, "%.3d%.3d", x, y);
        text += pair;
    }
    return text;
}

void ParseCurve(std::string_view text, TVisuCurve& curve) {
    ResetCurve(curve);
    if (text.size() != 24) return;
    for (int i = 0; i < 4; ++i) {
        const int x = ThreeDigits(text.substr(i * 6, 3));
        const int y = IntMax(ThreeDigits(text.substr(i * 6 + 3, 3)), 0);
        // Points read so far are kept. If the first pair already stops the loop, the reset curve
        // with its one default point remains.
        if (x < 0 || (x == 0 && y == 0)) break;
        curve.X[i] = static_cast<float>(x / 999.0);
        curve.Y[i] = static_cast<float>(y / 999.0);
        curve.Count = i + 1;
    }
}

void CurveSegment(double x0, double y0, double x1, double y1) {
    x0 = DoubleClamp(x0, 0, 1);
    y0 = DoubleClamp(y0, 0, 1);
    x1 = DoubleClamp(x1, 0, 1);
    y1 = DoubleClamp(y1, 0, 1);
    x1 = DoubleMax(x1, x0 + 0.000001);
    for (int j = static_cast<int>(RoundHalfEven(x0 * kCurveSteps)); j <= kCurveSteps; ++j) {
        const double x = static_cast<double>(j) / kCurveSteps;
        // Entries beyond x1 are left to the next segment, so the segments of a curve must be drawn
        // in order of x up to x = 1, or entries of the previous curve would remain.
        if (x > x1) break;
        gCurveTable[j] = static_cast<float>(y0 + (y1 - y0) * (x - x0) / (x1 - x0));
    }
}

void BuildCurveKernel() {
    double sum = 0;
    for (int i = 0; i <= kKernelLast; ++i) {
        double k = std::exp(-static_cast<double>(i) * i / 3200);
        if (k < 0.000001) k = 0;
        gCurveKernel[i] = static_cast<float>(k);
        // Side entries count twice because SmoothCurveTable applies each to one value below and
        // one above; after the division the weights add up to 1.
        sum += i == 0 ? k : 2 * k;
    }
    for (float& k : gCurveKernel) k = static_cast<float>(k / sum);
    gCurveKernelBuilt = true;
}

void SmoothCurveTable(double widthFactor) {
    if (!gCurveKernelBuilt) BuildCurveKernel();
    // Reflections about (0, 0) and (1, 1) keep the smoothed curve anchored at both ends.
    auto at = [](int p) -> double {
        if (p < 0) return -gCurveTable[IntMin(-p, kCurveSteps - 1)];
        if (p > kCurveSteps - 1) return 2 - gCurveTable[IntMax(2 * kCurveSteps - 1 - p, 0)];
        return gCurveTable[p];
    };
    // A second buffer is needed because the sums for later entries still read the unsmoothed
    // values of earlier ones.
    static float smoothed[kCurveSteps];
    for (int j = 0; j < kCurveSteps; ++j) {
        // e is 1 in the middle of the range and 0 at x = 0, so for factor 1 the spacing of the
        // kernel samples falls from 20 table entries to about 3.3. Smoothing is widest in the
        // middle and narrow where the curve meets its ends.
        const double e = 1 - DoubleSqr(2 * std::fabs(0.5 - static_cast<double>(j) / kCurveSteps));
        const double step = (e + 0.2) * 20 * widthFactor / 1.2;
        double v = gCurveKernel[0] * gCurveTable[j];
        for (int i = 1; i <= kKernelLast; ++i) {
            const int below = static_cast<int>(RoundHalfEven(j - i * step));
            const int above = static_cast<int>(RoundHalfEven(j + i * step));
            v += gCurveKernel[i] * (at(below) + at(above));
        }
        smoothed[j] = static_cast<float>(v);
    }
    std::copy(std::begin(smoothed), std::end(smoothed), gCurveTable);
}

void BuildCurveTable(const TVisuCurve& curve) {
    const int used = UsedCurvePoints(curve);
    double x = 0, y = 0;
    for (int i = 0; i < used; ++i) {
        CurveSegment(x, y, curve.X[i], curve.Y[i]);
        x = curve.X[i];
        y = curve.Y[i];
    }
    CurveSegment(x, y, 1, 1);
    const int count = IntClamp(curve.Count, 1, 4);
    // More points get narrower smoothing, so that they blur less into each other: factor 1 for one
    // or two points, 0.6 for three and about 0.46 for four.
    const double widthFactor = count <= 2 ? 1.0 : (count == 3 ? 0.6 : 0.6 * std::sqrt(0.6));
    SmoothCurveTable(widthFactor);
}

float CurveTableValue(int i) { return SingleClamp(gCurveTable[IntClamp(i, 0, kCurveSteps - 1)], 0, 1); }

void BuildCurveLut(const TVisuCurve& curve, float* floatTable, uint8_t* byteTable) {
    BuildCurveTable(curve);
    for (int i = 0; i < kVisuLutSize; ++i) {
        floatTable[i] = 255 * CurveTableValue(i);
        byteTable[i] = static_cast<uint8_t>(RoundHalfEven(floatTable[i]));
    }
}

void CalcVisuScale(float& scale, float& low, float& high) {
    if (static_cast<double>(low) + 1e-9 >= high) {
        high = low + 1;
        scale = kVisuLutLast;
        return;
    }
    scale = static_cast<float>(DoubleMin(kVisuLutLast / (static_cast<double>(high) - low), 1000000));
}

uint8_t GaussianLevel(int k) {
    static const std::array<uint8_t, 1024> levels = MakeGaussianLevels();
    return levels[IntClamp(k, 0, 1023)];
}

TQVisu::TQVisu() { BuildLut(nullptr, dtLinear, 0, 255); }

void TQVisu::Assign(TQVisu& target) const {
    std::copy(std::begin(byteTable_), std::end(byteTable_), target.byteTable_);
    std::copy(std::begin(floatTable_), std::end(floatTable_), target.floatTable_);
    target.Curve = Curve;
}

void TQVisu::AssignPalette(TQVisu& target) const { palette_.Assign(target.palette_); }

void TQVisu::SetTableEnds() {
    byteTable_[0] = 0;
    floatTable_[0] = 0;
    byteTable_[kVisuLutLast] = 255;
    floatTable_[kVisuLutLast] = 255;
}

void TQVisu::BuildLut(const TBWImage* plane, int type, float low, float high) {
    SetTableEnds();
    if (type == dtLinear) {
        for (int i = 1; i < kVisuLutLast; ++i) {
            floatTable_[i] = static_cast<float>(i * 255.0 / kVisuLutLast);
            // Dividing by 16 gives each of the 256 levels 16 entries. The byte can differ from the
            // rounded float: entry 15 holds 0.93 there but level 0 here.
            byteTable_[i] = static_cast<uint8_t>(i / 16);
        }
    } else if (type == dtEqualize || type == dtGaussEqualize) {
        BuildEqualizeLut(plane, type == dtGaussEqualize, low, high);
    } else if (type == dtUserCurve) {
        BuildCurveLut(Curve, floatTable_, byteTable_);
    } else {
        const int t = IntClamp(type, -20, 20);
        auto store = [this](int i, double level) {
            floatTable_[i] = static_cast<float>(level);
            byteTable_[i] = static_cast<uint8_t>(RoundHalfEven(level));
        };
        if (t > 0) {
            // The level is 255 * (i / 4095)^p. Type 10 gives p = 1, a straight line; lower types
            // brighten and higher ones darken. Type 20 gives p = 4, which takes the middle of the
            // range down to about 16.
            const double p = DoubleSqr(t / 10.0);
            const double lnLast = std::log(static_cast<double>(kVisuLutLast));
            for (int i = 1; i < kVisuLutLast; ++i) store(i, 255 * std::exp((std::log(i) - lnLast) * p));
        } else {
            // The table follows the unit circle from a degrees before its 135 degree point to a
            // degrees past it. Type -20 gives a = 44 and the arc from 179 to 91 degrees, steep at
            // first and flat at the top; type -1 gives a = 2, nearly straight. Type 0 is handled
            // as linear above, since ds would be 0 here.
            const double a = RoundHalfEven(-2.2 * t) * kDegree;
            const double start = 0.75 * std::numbers::pi + a, end = 0.75 * std::numbers::pi - a;
            const double u0 = std::cos(start), du = std::cos(end) - u0;
            const double s0 = std::sin(start), ds = std::sin(end) - s0;
            for (int i = 1; i < kVisuLutLast; ++i) {
                const double u = u0 + static_cast<double>(i) / kVisuLutLast * du;
                store(i, DoubleClamp(255 * (std::sqrt(1 - u * u) - s0) / ds, 0, 255));
            }
        }
    }
    // The curve's own ends are only close to 0 and 1; renderers rely on the exact ends.
    SetTableEnds();
}

void TQVisu::BuildEqualizeLut(const TBWImage* plane, bool gaussian, float low, float high) {
    if (!plane || !plane->IsAllocated()) return;
    std::vector<int32_t> bins(kVisuLutSize);
    plane->SampledHistogram(bins, kVisuLutSize, 20000, low, high, false);
    std::vector<int64_t> cumulative(kVisuLutSize);
    int64_t total = 0;
    // The running share of samples becomes the level: a step with half of them at or below it gets
    // 127.5, or GaussianLevel(512) = 128 in the Gaussian form.
    for (int i = 0; i < kVisuLutSize; ++i) cumulative[i] = total += bins[i];
    if (total == 0) return;
    for (int i = 1; i < kVisuLutLast; ++i) {
        const double fraction = static_cast<double>(cumulative[i]) / total;
        floatTable_[i] = gaussian ? GaussianLevel(static_cast<int>(RoundHalfEven(fraction * 1023)))
                                  : static_cast<float>(fraction * 255);
        byteTable_[i] = static_cast<uint8_t>(RoundHalfEven(floatTable_[i]));
    }
}

void TQVisu::CalcAutoLevels(const TBWImage* plane1, const TBWImage* plane2, const TBWImage* plane3, float& low,
                            float& high, int& type) const {
    type = dtLinear;
    const int64_t n = plane1 && plane1->IsAllocated() ? plane1->Count() : 0;
    if (n <= 1) {
        low = high = n == 1 ? plane1->Data()[0] : 0;
        return;
    }
    const int width = plane1->Width(), height = plane1->Height();
    const bool colour = plane2 && plane3 && plane2->SameSize(*plane1) && plane3->SameSize(*plane1) &&
                        plane2->IsAllocated() && plane3->IsAllocated();
    // The outer 3 pixels of each side often hold readout or stacking edges.
    auto inside = [](int64_t i, int size) { return size <= 10 || (i > 2 && i < size - 3); };

    const int64_t samples = std::min<int64_t>(n, kAutoSamples);
    std::vector<float> values;
    std::vector<int64_t> positions;
    values.reserve(samples);
    positions.reserve(samples);
    double sum = 0;
    for (int64_t k = 0; k < samples; ++k) {
        const int64_t index = static_cast<int64_t>(RoundHalfEven(static_cast<double>(k) * n / samples));
        if (!inside(index % width, width) || !inside(index / width, height)) continue;
        float v = plane1->Data()[index];
        if (colour) {
            const float r = plane2->Data()[index], b = plane3->Data()[index];
            const double mean = (static_cast<double>(v) + r + b) / 3;
            // A pixel brighter than the mean of the samples so far is represented by its strongest
            // plane, so a star bright in one plane is not averaged down. The first sample has
            // nothing to compare with.
            const bool bright = !values.empty() && mean > sum / values.size();
            v = bright ? std::max({v, r, b}) : static_cast<float>(mean);
        }
        // Unusable values would make both levels unusable.
        if (!std::isfinite(v)) continue;
        sum += v;
        values.push_back(v);
        positions.push_back(index);
    }
    if (values.empty()) {
        low = high = 0;
        return;
    }
    const int m = static_cast<int>(values.size());
    // Starts as the identity, so that after the sort order[i] names the sample value i came from
    // and positions can be put in the same order.
    std::vector<int32_t> order(m);
    for (int i = 0; i < m; ++i) order[i] = i;
    QuickSortFloatsIndexed(values, order, 0, m - 1);
    std::vector<int64_t> sortedPositions(m);
    for (int i = 0; i < m; ++i) sortedPositions[i] = positions[order[i]];
    const std::vector<float>& s = values;

    const int spread = BrightSpread(s, sortedPositions, width);
    // The middle third of the samples, widened by its own width (at least 1) on both sides but not
    // past the extremes, is the base range: 100 and 110 give 90 to 120.
    const double q1 = SortedAt(s, 0.333), q2 = SortedAt(s, 0.666);
    const double w = DoubleMax(q2 - q1, 1);
    const double low0 = DoubleMax(q1 - w, s.front());
    const double high0 = DoubleMin(q2 + w, s.back());
    // The type follows how far the 99.5 percent sample exceeds the base range: 400 against high0 =
    // 100 gives u = 3, lowered to 2 for spread 2 and to 1 for spread 1. With high0 near 0 the
    // ratio means nothing and the type stays linear.
    if (std::fabs(high0) > 1e-6) {
        int u = static_cast<int>(DoubleClamp(RoundHalfEven(SortedAt(s, 0.995) / high0 - 1), 0, 5));
        if (spread <= 2 && u > 0) --u;
        if (spread == 1 && u > 0) --u;
        type = -u;
    }
    low = static_cast<float>((low0 + SortedAt(s, 0.05)) / 2);
    // The closer together the brightest samples lie, the nearer high moves to the top: weight 9/10
    // on the 99.9 percent sample, then 5/6 on the 99.7 and 3/4 on the 99.5 percent one.
    if (spread == 1)
        high = static_cast<float>((9 * SortedAt(s, 0.999) + high0) / 10);
    else if (spread == 2)
        high = static_cast<float>((high0 + 5 * SortedAt(s, 0.997)) / 6);
    else
        high = static_cast<float>((high0 + 3 * SortedAt(s, 0.995)) / 4);
}
