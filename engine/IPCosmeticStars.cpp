// Listed stars made smaller (eroded inside their discs) or removed (their discs replaced by the
// ring background plus noise). The disc of each star grows with the star until its ring is sky.
#include "engine/IPCosmetic.h"

#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "core/LibRandom.h"
#include "engine/IPCompose.h"
#include "engine/IPCosmeticPlanes.h"
#include "engine/StarList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A star's disc on one plane: its centre, the radius l and its background and noise.
struct TStarDisc {
    int X;
    int Y;
    double Xc;
    double Yc;
    int L;
    float Background;
    float Noise;
};

int BaseSize(const TBWImage& plane) {
    const int m = (plane.Width() + plane.Height()) / 2;
    if (m >= 2000) return 11;
    if (m >= 1400) return 9;
    if (m < 800) return 5;
    return 7;
}

// The measured centroid, or the list position when the star was not measured.
void StarCentre(const TStarItem& star, double& xc, double& yc) {
    const bool measured = star.Xc != 0 || star.Yc != 0;
    xc = measured ? star.Xc : star.X;
    yc = measured ? star.Yc : star.Y;
}

// The disc of the star at the threshold levels above its background: 2 noise for removal, 12 for
// compression (only the bright part is eroded).
TStarDisc MeasureDisc(const TBWImage& plane, const TStarItem& star, float noiseFactor) {
    TStarDisc disc{};
    StarCentre(star, disc.Xc, disc.Yc);
    disc.X = static_cast<int>(RoundHalfEven(disc.Xc));
    disc.Y = static_cast<int>(RoundHalfEven(disc.Yc));
    const int e = BaseSize(plane);
    int f = e;
    for (;;) {
        // The noise is taken on the ring of the background, which moves out as the disc grows:
        // inside the star the wings' slope would pass for noise.
        disc.Noise = NoiseFromPixelPairs(plane, disc.X, disc.Y, 3 * e / 2, f / 2);
        disc.Background = RingBackground(plane, disc.X, disc.Y, 3 * e, f);
        const float t = disc.Background + noiseFactor * disc.Noise;
        auto above = [&](int u) {
            return plane.GetPixel(disc.X - u, disc.Y) >= t && plane.GetPixel(disc.X + u, disc.Y) >= t &&
                   plane.GetPixel(disc.X, disc.Y - u) >= t && plane.GetPixel(disc.X, disc.Y + u) >= t;
        };
        int l = 1;
        while (l < 3 * e && above(l + 1)) ++l;
        disc.L = l + (l + 1) / 4 + 2;
        if (RoundHalfEven(1.5 * f) >= 2 * disc.L + 1 || f > 11) break;
        f = 2 * disc.L + 1;
    }
    return disc;
}

// The smallest neighbours of the erosion, with corners softened towards their two edge neighbours.
class TErosion {
public:
    TErosion(const TBWImage& plane, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) v_[dy + 1][dx + 1] = GetPixelClamped(plane, x + dx, y + dy);
        for (int sy : {-1, 1})
            for (int sx : {-1, 1})
                v_[sy + 1][sx + 1] = 0.45f * v_[sy + 1][sx + 1] + 0.275f * (v_[sy + 1][1] + v_[1][sx + 1]);
    }
    float At(int dx, int dy) const { return v_[dy + 1][dx + 1]; }

    float Isotropic() const {
        float m = v_[0][0];
        for (const auto& row : v_)
            for (float v : row) m = std::min(m, v);
        return m;
    }

    // The pixel and its two opposite neighbours along angle (degrees), between compass directions.
    float Directional(float angle) const {
        // Compass steps of 45 degrees counter-clockwise from the right.
        static constexpr int kSteps[5][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        const float a = std::clamp(angle, 0.0f, 180.0f);
        const int k = std::min(3, static_cast<int>(a / 45));
        const float d = a / 45 - k;
        const float ahead = (1 - d) * At(kSteps[k][0], kSteps[k][1]) + d * At(kSteps[k + 1][0], kSteps[k + 1][1]);
        const float behind =
            (1 - d) * At(-kSteps[k][0], -kSteps[k][1]) + d * At(-kSteps[k + 1][0], -kSteps[k + 1][1]);
        return std::min({At(0, 0), ahead, behind});
    }

private:
    float v_[3][3];
};

void CompressStar(TBWImage& target, const TBWImage& source, const TStarItem& star, float strength,
                  float angle) {
    const TStarDisc disc = MeasureDisc(source, star, 12);
    const int l = disc.L;
    const float factor = strength / 100 * (l > 4 ? 1.0f : l == 4 ? 0.9f : 0.8f);
    const double reach = l + 0.25;
    for (int y = static_cast<int>(RoundHalfEven(disc.Yc - reach)); y <= RoundHalfEven(disc.Yc + reach); ++y)
        for (int x = static_cast<int>(RoundHalfEven(disc.Xc - reach)); x <= RoundHalfEven(disc.Xc + reach); ++x) {
            const double r = DoubleDistance(x, y, disc.Xc, disc.Yc) - 0.5;
            const double a = r <= l - 1 ? DoubleClamp(r + 0.2, 0, 1) : r <= l ? l - r : 0;
            const float w = static_cast<float>(a) * factor;
            if (w <= 0 || x < 0 || y < 0 || x >= source.Width() || y >= source.Height()) continue;
            const TErosion erosion(source, x, y);
            const float eroded = angle < 0 ? erosion.Isotropic() : erosion.Directional(angle);
            *target.PixelAddr(x, y) = eroded * w + (1 - w) * *source.PixelAddr(x, y);
        }
}

void RemoveStar(TBWImage& target, const TBWImage& source, const TStarItem& star, TRandomStream& random) {
    const TStarDisc disc = MeasureDisc(source, star, 2);
    const int l = disc.L;
    for (int dy = -l; dy <= l; ++dy)
        for (int dx = -l; dx <= l; ++dx) {
            const int x = disc.X + dx, y = disc.Y + dy;
            const double r = std::sqrt(dx * dx + dy * dy) - 0.5;
            const float a = static_cast<float>(r <= l - 1 ? 1 : r <= l ? l - r : 0);
            if (a <= 0 || x < 0 || y < 0 || x >= source.Width() || y >= source.Height()) continue;
            *target.PixelAddr(x, y) =
                a * (disc.Background + random.Normal(0.9f * disc.Noise)) + (1 - a) * *source.PixelAddr(x, y);
        }
}

} // namespace

float RingBackground(const TBWImage& plane, int x, int y, int width, int innerSize) {
    const double d = innerSize / 2.0 + 1.25;
    const int64_t inner = static_cast<int64_t>(RoundHalfEven((d - 0.05) * (d - 0.05)));
    const int64_t outer = static_cast<int64_t>(RoundHalfEven((d + width / 2.0) * (d + width / 2.0)));
    const int reach = static_cast<int>(std::ceil(d + width / 2.0));
    std::vector<float> values;
    values.reserve(3000);
    for (int dy = -reach; dy <= reach && values.size() < 3000; ++dy) {
        if ((y + dy) % 2 != 0) continue;
        for (int dx = -reach; dx <= reach && values.size() < 3000; ++dx) {
            const int64_t r2 = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
            if ((x + dx) % 2 == 0 && r2 > inner && r2 <= outer) values.push_back(plane.GetPixelMirrored(x + dx, y + dy));
        }
    }
    if (values.empty()) return plane.GetPixelMirrored(x, y);
    double spread;
    return static_cast<float>(ClippedMean(values, static_cast<int>(values.size()), spread));
}

void CompressStars(TQImage& target, const TQImage& source, const TStarList& stars, float strength, float angle) {
    if (stars.Count() == 0) return;
    ForPlanePairs(target, source, [&](TBWImage& t, const TBWImage& s) {
        for (int i = 0; i < stars.Count(); ++i) CompressStar(t, s, stars[i], strength, angle);
    });
}

void RemoveStars(TQImage& target, const TQImage& source, const TStarList& stars) {
    if (stars.Count() == 0) return;
    TRandomStream random(StreamSeed());
    ForPlanePairs(target, source, [&](TBWImage& t, const TBWImage& s) {
        for (int i = 0; i < stars.Count(); ++i) RemoveStar(t, s, stars[i], random);
    });
}
