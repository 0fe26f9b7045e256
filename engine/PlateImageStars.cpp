#include "engine/PlateImageStars.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/StarBatch.h"
#include "engine/StarList.h"
#include "engine/StarShape.h"

#include <algorithm>
#include <memory>

namespace {
constexpr double kWidestFwhm = 0.02; // of the image's longer side

struct TRankedStar {
    double X = 0, Y = 0;
    int FlatTop = 0; // pixels of its flat top, 0 for none
    double Flux = 0;
};

std::vector<TRankedStar> Ranked(const TQImage& image, const TStarList& list) {
    std::vector<TRankedStar> stars;
    for (int i = 0; i < list.Count(); ++i) {
        const TStarItem& s = list[i];
        TRankedStar r;
        r.X = s.Xc > 0 || s.Yc > 0 ? s.Xc : s.X;
        r.Y = s.Xc > 0 || s.Yc > 0 ? s.Yc : s.Y;
        r.Flux = s.Adu;
        double cx = 0, cy = 0;
        if (FindFlatTop(image, static_cast<int32_t>(SafeRound(r.X)), static_cast<int32_t>(SafeRound(r.Y)), cx, cy,
                        r.FlatTop))
            r.FlatTop = std::max(r.FlatTop, 1);
        else
            r.FlatTop = 0;
        stars.push_back(r);
    }
    std::stable_sort(stars.begin(), stars.end(), [](const TRankedStar& a, const TRankedStar& b) {
        return a.FlatTop != b.FlatTop ? a.FlatTop > b.FlatTop : a.Flux > b.Flux;
    });
    return stars;
}
} // namespace

TPlanePoint TPlateImage::Turned(double x, double y) const {
    const double dy = (y - Height / 2.0) / PixelRatio;
    return {-(x - Width / 2.0), Flipped ? -dy : dy};
}

void TPlateImage::Pixel(TPlanePoint q, double& x, double& y) const {
    x = Width / 2.0 - q.real();
    y = Height / 2.0 + (Flipped ? -q.imag() : q.imag()) * PixelRatio;
}

bool TPlateImage::Inside(TPlanePoint q) const {
    double x = 0, y = 0;
    Pixel(q, x, y);
    return x >= 0 && y >= 0 && x <= Width - 1 && y <= Height - 1;
}

TPlateImage PlateImageStars(const TQImage& image, int wanted, const TStarList* found, double pixelRatio, bool flipped) {
    TPlateImage result;
    result.Width = image.GetWidth();
    result.Height = image.GetHeight();
    result.PixelRatio = pixelRatio;
    result.Flipped = flipped;
    // A plate's brightest stars are wide saturated discs, wider than the detector takes by default.
    const double side = std::max(result.Width, result.Height);
    const double widest = std::max(kWidestFwhm * side, 2 * side / 1000 + 6);
    const std::unique_ptr<TStarList> measured = FindAndMeasureStars(image, wanted, widest);
    result.Measured = measured ? measured->Count() : 0;
    result.Found = found ? found->Count() : 0;
    const TStarList* source = result.Found > result.Measured ? found : measured.get();
    if (!source) return result;
    const std::vector<TRankedStar> ranked = Ranked(image, *source);
    for (const TRankedStar& s : ranked)
        if (static_cast<int>(result.Stars.size()) < wanted) result.Stars.push_back(result.Turned(s.X, s.Y));
    return result;
}
