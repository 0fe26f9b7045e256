/*
 * Computes the size of a two-image mosaic, builds the feather ramps and fills the planes. The
 * ramps belong to the second image and are indexed by its own pixel positions, so they must be
 * made from that image before mixing. Mixing clears the result, copies the first image and then
 * blends the second over it, with 0 standing for a pixel not yet covered. The astrometric data is
 * moved by a separate call.
 */
#include "engine/IPMosaic.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <utility>

namespace {
// With length 100 and b = 10, position 5 gets 0.5, positions 10 .. 89 get 1, and position 99 gets
// 0 again.
void MakeRamp(TBWImage& ramp, int length, int b) {
    ramp.FreeData();
    ramp.SetSize(length, 4);
    if (!ramp.IsAllocated()) return;
    b = std::max(b, 0);
    for (int i = 0; i < length; ++i) {
        const int edge = std::min(i, length - 1 - i);
        // The edge itself has weight 0 even without a ramp.
        const float w = edge == 0 ? 0.0f : (edge >= b ? 1.0f : static_cast<float>(edge) / b);
        for (int row = 0; row < 4; ++row) *ramp.PixelAddr(i, row) = w;
    }
}

float RampAt(const TBWImage& ramp, int i) { return ramp.GetPixel(i, 0); }
} // namespace

void MoveSolutionIntoMosaic(TQImage& mosaic, int32_t x, int32_t y) {
    if (mosaic.AstroValid) mosaic.TransformSolution(0, -x, -y);
    TFitsStrings& header = mosaic.Header();
    // Only cards already in the header are changed; a missing key is not created.
    const auto shift = [&](const char* key, double by) {
        bool exists = false;
        const double value = GetFitsReal(header, key, exists);
        if (exists) SetFitsReal(header, key, value + by, true);
    };
    shift("CRPIX1", x);
    shift("CRPIX2", y);
    // A solution stored as its own polynomial cards is the solution itself.
    for (const auto& [key, index] : {std::pair{"APOLY4", 4}, std::pair{"APOLY7", 7}}) {
        bool exists = false;
        GetFitsReal(header, key, exists);
        // Written after TransformSolution above, so that the cards take the coefficients of the
        // moved solution.
        if (exists && mosaic.AstroValid) SetFitsReal(header, key, mosaic.Solution[index], true);
    }
}

void MosaicSize(const TQImage& a, const TQImage& b, int32_t xA, int32_t yA, int32_t xB, int32_t yB, int32_t& width,
                int32_t& height) {
    // Both extents are measured from the common reference point. Two images 100 wide with xA = 80
    // and xB = 20 span -80 .. 20 and -20 .. 80, which gives 80 + 80 = 160.
    width = std::max(a.GetWidth() - xA, b.GetWidth() - xB) - std::min(-xA, -xB);
    height = std::max(a.GetHeight() - yA, b.GetHeight() - yB) - std::min(-yA, -yB);
}

void MakeMosaicFeatherRamps(const TQImage& b, TBWImage& widthRamp, TBWImage& heightRamp, int32_t rampHeight,
                            int32_t rampWidth) {
    MakeRamp(widthRamp, b.GetWidth(), rampWidth);
    MakeRamp(heightRamp, b.GetHeight(), rampHeight);
}

void PlacePlaneBW(TBWImage& result, const TBWImage& source, const TBWImage& widthRamp, bool blend, float k, float g,
                  int32_t y, int32_t x, const TBWImage& heightRamp) {
    if (result.Width() < source.Width() || result.Height() < source.Height()) return;
    if (x >= result.Width() || y >= result.Height()) return;
    // The skipped part must be taken before x and y are clamped: x = -5 skips five source columns
    // and starts at result column 0.
    const int skipX = std::max(-x, 0), skipY = std::max(-y, 0);
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int columns = std::min(source.Width() - skipX, result.Width() - x);
    const int rows = std::min(source.Height() - skipY, result.Height() - y);
    if (columns <= 0 || rows <= 0) return;
    for (int j = 0; j < rows; ++j) {
        const int sj = skipY + j;
        const float* in = source.PixelAddr(skipX, sj);
        float* out = result.PixelAddr(x, y + j);
        if (!blend) {
            std::copy(in, in + columns, out);
            continue;
        }
        // The ramp is read at the source row, not the result row, so a clipped source keeps its
        // fade in place.
        const float wy = RampAt(heightRamp, sj);
        for (int i = 0; i < columns; ++i) {
            const float t = k + g * in[i];
            const float w = RampAt(widthRamp, skipX + i) * wy;
            // An empty pixel takes t in full, as there is nothing to fade into. Otherwise, 100 in
            // the result, t = 200 and w = 0.25 give 125.
            out[i] = out[i] == 0 ? t : (1 - w) * out[i] + w * t;
        }
    }
}

void MixMosaicBW(TBWImage& result, const TBWImage& a, const TBWImage& b, float k, float g, int32_t xB, int32_t yB,
                 int32_t xA, int32_t yA, const TBWImage& heightRamp, const TBWImage& widthRamp) {
    result.Fill(0);
    // Without blend, k, g and the ramps have no effect. This image must go first, because the
    // blend below reads what it left in the result.
    PlacePlaneBW(result, a, widthRamp, false, k, g, yA, xA, heightRamp);
    PlacePlaneBW(result, b, widthRamp, true, k, g, yB, xB, heightRamp);
}

void MixMosaic(TQImage& result, const TQImage& a, const TQImage& b, float k, float g, int32_t xB, int32_t yB,
               int32_t xA, int32_t yA, const TBWImage& heightRamp, const TBWImage& widthRamp) {
    const bool colour = result.IsColor() && a.IsColor() && b.IsColor();
    TSyncRGB rgb(result.UseThreads());
    rgb.Run(colour, [&](int plane) {
        MixMosaicBW(*result.Plane(plane), *a.Plane(plane), *b.Plane(plane), k, g, xB, yB, xA, yA, heightRamp,
                    widthRamp);
    });
}
