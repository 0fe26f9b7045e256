#include "engine/StarDetect.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/StarFinder.h"
#include "engine/StarShape.h"

namespace {
bool Given(double v) { return v != kNotGiven; }

// Apertures are stored in a byte; larger values are held at 255 rather than wrapped.
uint8_t ApertureValue(int32_t v) { return static_cast<uint8_t>(IntClamp(v, 0, 255)); }

struct TRefusals {
    int Elongated = 0;
    int TooSmall = 0;
    int TooLarge = 0;
    int Saturated = 0;

    int Code() const {
        int most = 5, code = 6;
        const int counts[4] = {Elongated, TooSmall, TooLarge, Saturated};
        for (int i = 0; i < 4; ++i) {
            if (counts[i] > most) {
                most = counts[i];
                code = i + 1;
            }
        }
        return code;
    }
};
} // namespace

int DetectionLevelFactor(double detectSN) {
    if (detectSN <= 4) return 3;
    if (detectSN <= 6) return 4;
    if (detectSN <= 8) return 6;
    if (detectSN <= 10) return 8;
    if (detectSN <= 15) return 11;
    if (detectSN <= 20) return 15;
    return 20;
}

int FindStars(const TQImage& image, TStarList& list, int n, double minFwhm, double maxFwhm, double detectSN,
              double saturation, double roundness, int32_t r1, int32_t r2, int32_t r3, bool centroid) {
    const double w = image.GetWidth() / 1000.0;
    if (!Given(minFwhm)) minFwhm = w / 10 + 1.2;
    if (!Given(maxFwhm)) maxFwhm = 2 * w + 6;
    if (!Given(detectSN)) detectSN = 5;
    if (!Given(saturation)) saturation = 1e20;
    if (!Given(roundness) || roundness < 0.1) roundness = 2;
    if (roundness < 1) roundness = 1 / roundness;
    if (r1 == kNotGiven) {
        r1 = w > 3 ? 11 : w > 2.2 ? 9 : w > 1.5 ? 7 : 5;
        r2 = 1;
        r3 = static_cast<int32_t>(RoundHalfEven(9 + w));
    }
    const uint8_t aperture1 = ApertureValue(r1), aperture2 = ApertureValue(r2), aperture3 = ApertureValue(r3);

    list.Clear();
    TStarFinder finder;
    finder.Detect(image, n, DetectionLevelFactor(detectSN));
    TRefusals refused;
    for (int i = 0; i < finder.Count(); ++i) {
        const TStarPeak& peak = finder.Peak(i);
        if (image.GetLuminance(peak.X, peak.Y) >= saturation) {
            ++refused.Saturated;
            continue;
        }
        float background = 0, noise = 0, fwhmX = 0, fwhmY = 0;
        LocalStarBackground(image, peak.X, peak.Y, background, noise);
        ComputeStarFwhm(image, peak.X, peak.Y, background, fwhmX, fwhmY);
        if (fwhmX < minFwhm || fwhmY < minFwhm) {
            ++refused.TooSmall;
            continue;
        }
        if (fwhmX > maxFwhm || fwhmY > maxFwhm) {
            ++refused.TooLarge;
            continue;
        }
        const double ratio = (fwhmX + 0.1) / (fwhmY + 0.1);
        if (ratio < 1 / roundness || ratio > roundness) {
            ++refused.Elongated;
            continue;
        }
        list.AddStar(peak.X, peak.Y, kNotGiven, aperture1, aperture2, aperture3);
        TStarItem& star = list[list.Count() - 1];
        star.FwhmX = fwhmX;
        star.FwhmY = fwhmY;
        star.Sky = background;
        star.Adu = peak.Flux;
        if (aperture1 % 2 == 0) AdjustStarCenterPixel(image, star.X, star.Y);
        double centroidFlux = 0;
        if (centroid) {
            centroidFlux = CentroidInCircle(image, aperture1 / 2, aperture1 / 2, 2.0 * noise + background, aperture1 / 2.0,
                                            star.X, star.Y, star.Xc, star.Yc);
            star.Adu = centroidFlux;
        }
        if ((!centroid || centroidFlux > 0) && list.Count() > 2 * n && list.Count() > 100) break;
    }
    return n >= 3 ? 0 : refused.Code();
}

std::unique_ptr<TStarList> FindBrightStarsLimited(const TQImage& image, int n, double saturation, double minFwhm,
                                                  double maxFwhm) {
    auto list = std::make_unique<TStarList>();
    FindStars(image, *list, n, minFwhm, maxFwhm, 12, saturation, 3.5, kNotGiven, kNotGiven, kNotGiven, true);
    list->SortByFlux();
    list->SetCount(n);
    return list;
}

std::unique_ptr<TStarList> FindBrightestStars(const TQImage& image, int n) {
    return FindBrightStarsLimited(image, n, kNotGiven, kNotGiven, kNotGiven);
}
