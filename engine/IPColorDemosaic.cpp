// Bayer demosaic: full resolution with three interpolations, half resolution from 2 x 2 cells.
#include "engine/IPColor.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>

namespace {

// Column and row parity of the blue and red sites of each pattern.
struct TBayerSites {
    int BlueX, BlueY, RedX, RedY;
};

// Only the two low bits of pattern count, so 5 acts as 1. In each case red lies diagonally
// opposite blue (RedX = 1 - BlueX, RedY = 1 - BlueY); SynthRow and DemosaicHalf rely on this to
// find the greens.
TBayerSites SitesOf(int pattern) {
    switch (pattern & 3) {
    case 0: return {0, 0, 1, 1};
    case 1: return {1, 1, 0, 0};
    case 2: return {0, 1, 1, 0};
    default: return {1, 0, 0, 1};
    }
}

// Sorting the two bounds first keeps std::clamp defined when a > b.
float ClampTo(float v, float a, float b) { return std::clamp(v, std::min(a, b), std::max(a, b)); }

float ClampTo4(float v, float a, float b, float c, float d) {
    return std::clamp(v, std::min({a, b, c, d}), std::max({a, b, c, d}));
}

// p(dx, dy) reads the raw plane around the pixel. A green site gets the colours of its row (h)
// and of its column (v); a red or blue site its green and the opposite colour.
template <class Read> void GreenSite(const Read& p, int method, float& h, float& v) {
    const float l = p(-1, 0), r = p(1, 0), d = p(0, -1), u = p(0, 1);
    if (method < 3) {
        h = (l + r) / 2;
        v = (d + u) / 2;
        return;
    }
    const float c = p(0, 0);
    const float gdl = p(-1, -1), gul = p(-1, 1), gdr = p(1, -1), gur = p(1, 1);
    // Each neighbour is shifted by 0.6 of the excess of the centre green over the mean of the two
    // greens beside that neighbour. With l = 100, r = 120, c = 50 and all diagonals 40 this gives
    // (106 + 126) / 2 = 116; the clamp stops overshoot beyond l..r.
    h = ClampTo(((l + 0.6f * (c - (gdl + gul) / 2)) + (r + 0.6f * (c - (gdr + gur) / 2))) / 2, l, r);
    v = ClampTo(((d + 0.6f * (c - (gdl + gdr) / 2)) + (u + 0.6f * (c - (gul + gur) / 2))) / 2, d, u);
}

template <class Read> void ColourSite(const Read& p, int method, float& green, float& other) {
    const float c = p(0, 0);
    const float l = p(-1, 0), r = p(1, 0), d = p(0, -1), u = p(0, 1);
    const float dl = p(-1, -1), dr = p(1, -1), ul = p(-1, 1), ur = p(1, 1);
    const float diagonalSum = dl + dr + ul + ur;
    if (method == 1) {
        green = (l + r + d + u) / 4;
    } else {
        const float l2 = p(-2, 0), r2 = p(2, 0), d2 = p(0, -2), u2 = p(0, 2);
        // The weight falls as the gradient along its direction grows, so green is taken along an
        // edge rather than across it. The 0.001 keeps the divisor above zero on flat ground, where
        // the weight becomes 1000.
        const float wH = 1 / (std::fabs(l - r) + std::fabs(c - l2) + std::fabs(c - r2) + 0.001f);
        const float wV = 1 / (std::fabs(d - u) + std::fabs(c - d2) + std::fabs(c - u2) + 0.001f);
        // The added term is the second difference of the site's own colour; it vanishes on a
        // linear ramp and sharpens peaks.
        const float eH = (l + r) / 2 + 0.3f * (2 * c - l2 - r2);
        const float eV = (d + u) / 2 + 0.3f * (2 * c - d2 - u2);
        green = ClampTo4((wH * eH + wV * eV) / (wH + wV), l, r, d, u);
    }
    if (method < 3) {
        other = diagonalSum / 4;
        return;
    }
    const float mV = (u + d) / 2, mH = (l + r) / 2;
    const float wV = 1 / (std::fabs(u - d) + 0.001f), wH = 1 / (std::fabs(r - l) + 0.001f);
    // The two corrections are equal and opposite, so equal gradients leave the plain diagonal
    // mean. With u = d = 20, l = 0, r = 20 the vertical weight is 1000 against 0.05, and the
    // result is close to diagonalSum / 4 + 6 before the clamp.
    const float vertical = diagonalSum + 1.2f * (2 * mV - l - r);
    const float horizontal = diagonalSum + 1.2f * (2 * mH - d - u);
    other = ClampTo4((wV * vertical + wH * horizontal) / 4 / (wV + wH), dl, dr, ul, ur);
}

// One output pixel from the reads around it.
template <class Read>
void SynthPixel(const Read& p, int method, bool greenSite, bool blueRow, bool blueSite, float& red, float& green,
                float& blue) {
    if (greenSite) {
        float h, v;
        GreenSite(p, method, h, v);
        green = p(0, 0);
        // On a blue row the horizontal neighbours of a green site are blue and the vertical ones
        // red; on a red row it is the reverse.
        red = blueRow ? v : h;
        blue = blueRow ? h : v;
        return;
    }
    float g, other;
    ColourSite(p, method, g, other);
    green = g;
    red = blueSite ? other : p(0, 0);
    blue = blueSite ? p(0, 0) : other;
}

void SynthRow(TQImage& image, const TBWImage& raw, const TBayerSites& sites, int method, int y) {
    const int width = raw.Width(), height = raw.Height();
    float* g = image.Plane1().PixelAddr(0, y);
    float* r = image.RedPlane().PixelAddr(0, y);
    float* b = image.BluePlane().PixelAddr(0, y);
    const bool blueRow = (y & 1) == sites.BlueY;
    const int colourX = blueRow ? sites.BlueX : sites.RedX;
    // Reads reach two pixels out in each direction, so only pixels at least two from every edge
    // may use the direct pointer; the others go through mirrored reads.
    const bool rowInside = y >= 2 && y < height - 2;
    const float* centre = raw.PixelAddr(0, y);
    const int64_t stride = width;
    for (int x = 0; x < width; ++x) {
        const bool greenSite = (x & 1) != colourX;
        if (rowInside && x >= 2 && x < width - 2) {
            const float* c = centre + x;
            auto read = [c, stride](int dx, int dy) { return c[dy * stride + dx]; };
            // blueRow also serves as blueSite: a site that is not green has the colour of its row,
            // and SynthPixel ignores the flag at green sites.
            SynthPixel(read, method, greenSite, blueRow, blueRow, r[x], g[x], b[x]);
        } else {
            auto read = [&raw, x, y](int dx, int dy) { return raw.GetPixelMirrored(x + dx, y + dy); };
            SynthPixel(read, method, greenSite, blueRow, blueRow, r[x], g[x], b[x]);
        }
    }
}

} // namespace

bool DemosaicIsColour(int mode) { return mode < 4 || mode > 7; }

// Halving rounds down, so an odd last raw row or column is dropped: 101 x 75 gives 50 x 37.
void DemosaicSize(int mode, int rawWidth, int rawHeight, int& width, int& height) {
    const bool full = mode >= 1 && mode <= 3;
    width = full ? rawWidth : rawWidth / 2;
    height = full ? rawHeight : rawHeight / 2;
}

void AllocateDemosaicImage(TQImage& image, int width, int height, int mode) {
    int w, h;
    DemosaicSize(mode, width, height, w, h);
    image.Allocate(w, h, DemosaicIsColour(mode));
}

// The image must already be allocated in colour at the raw size; otherwise it is left untouched.
// Each row reads only the raw plane and writes only its own output row, so the bands can run in
// any order.
void GRGBSynth1x1(TQImage& image, const TBWImage& raw, int pattern, int method) {
    if (!image.IsColor() || !image.Plane1().SameSize(raw) || method < 1 || method > 3) return;
    if (!raw.IsAllocated()) return;
    const TBayerSites sites = SitesOf(pattern);
    ParallelForBands(raw.Height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) SynthRow(image, raw, sites, method, y);
    });
}

void DemosaicHalf(TQImage& image, const TBWImage& raw, int pattern, int mode) {
    const int width = image.GetWidth(), height = image.GetHeight();
    if (raw.Width() < 2 * width || raw.Height() < 2 * height || !raw.IsAllocated()) return;
    const TBayerSites sites = SitesOf(pattern);
    const bool colour = image.IsColor();
    for (int y = 0; y < height; ++y) {
        const float* rows[2] = {raw.PixelAddr(0, 2 * y), raw.PixelAddr(0, 2 * y + 1)};
        const float* blueRow = rows[sites.BlueY];
        const float* redRow = rows[sites.RedY];
        float* out1 = image.Plane1().PixelAddr(0, y);
        float* out2 = image.RedPlane().PixelAddr(0, y);
        float* out3 = image.BluePlane().PixelAddr(0, y);
        for (int x = 0; x < width; ++x) {
            const float b = blueRow[2 * x + sites.BlueX];
            const float r = redRow[2 * x + sites.RedX];
            // The green of each row is in the column its colour does not use. For pattern 2 and x
            // = 3, blue is at column 6 of the second row and red at column 7 of the first, so the
            // greens are at columns 7 and 6.
            const float g = (blueRow[2 * x + 1 - sites.BlueX] + redRow[2 * x + 1 - sites.RedX]) / 2;
            if (colour) {
                out1[x] = g;
                out2[x] = r;
                out3[x] = b;
                continue;
            }
            switch (mode) {
            case 5: out1[x] = r; break;
            case 6: out1[x] = b; break;
            // g is already the mean of two greens, so the three colours weigh equally here.
            case 7: out1[x] = (r + g + b) / 3; break;
            default: out1[x] = g; break;
            }
        }
    }
}

void DemosaicImage(TQImage& image, const TBWImage& raw, int pattern, int mode) {
    if (mode >= 1 && mode <= 3 && image.Plane1().SameSize(raw)) {
        GRGBSynth1x1(image, raw, pattern, mode);
        return;
    }
    // A full-resolution mode whose image does not have the raw size falls back to the 2 x 2 cells
    // as mode 0, which writes green alone if the image is monochrome.
    DemosaicHalf(image, raw, pattern, mode >= 1 && mode <= 3 ? 0 : mode);
}

// Once the colours are interpolated, these keys would wrongly describe the pixels as a raw mosaic.
void DeleteBayerKeys(TFitsStrings& header) {
    for (const char* key : {"BAYERPAT", "XBAYROFF", "YBAYROFF"}) DeleteFitsKey(header, key);
}
