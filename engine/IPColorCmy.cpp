// Synthesis for complementary-colour sensors (cyan, magenta, yellow and green cells), the
// background equalising of the planes and the luminance taken back from the raw frame.
#include "engine/IPColor.h"

#include "core/ImaColor.h"
#include "engine/IPCosmetic.h"
#include "engine/IPGauss.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a complementary-colour mosaic into red, green and blue planes, either from three-sample
// cells or from 2 x 2 cells. Both syntheses run the same chain: fill the planes, shift by half a
// pixel, repeat the edges, level the backgrounds, add the anti-alias term, smooth, and take the
// luminance back from the raw frame. The order matters, because the last of these steps keeps just
// the colour ratios that the earlier ones leave. The filtered variant runs the chain on a
// half-height frame and expands the result before the luminance step.
int PositiveMod(int v, int m) { return ((v % m) + m) % m; }

// Each row's last column := the one before it, the last row := the one below it, and with
// firstColumn also column 0 := column 1: the cells the synthesis does not reach.
void RepeatEdges(TQImage& image, bool firstColumn) {
    const int width = image.GetWidth(), height = image.GetHeight();
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        TBWImage& plane = *image.Plane(p);
        // The row is copied before the column loop, which also covers the last row, so the top
        // corner is repeated from both directions.
        if (height >= 2) std::copy_n(plane.PixelAddr(0, height - 2), width, plane.PixelAddr(0, height - 1));
        if (width < 2) continue;
        for (int y = 0; y < height; ++y) {
            float* row = plane.PixelAddr(0, y);
            row[width - 1] = row[width - 2];
            if (firstColumn) row[0] = row[1];
        }
    }
}

// Adds k |p(x + o) - p(x + o - 2) / 2 - p(x + o + 2) / 2| to the three colours for x in first..last.
void AddAntiAlias(TQImage& image, const TBWImage& frame, float antiAlias, int offset, int first, int last) {
    // An antiAlias of 0.25 gives k = 2.5; 1 and above give 10, and negative values switch the step
    // off.
    const float k = std::clamp(antiAlias * 10, 0.0f, 10.0f);
    if (k == 0) return;
    // Keeps x + offset + 2 inside the row. The lower side rests on the caller: first + offset must
    // be at least 2.
    last = std::min(last, frame.Width() - 3 - offset);
    for (int y = 0; y < std::min(frame.Height(), image.GetHeight()); ++y) {
        const float* p = frame.PixelAddr(0, y);
        float* planes[3] = {image.Plane1().PixelAddr(0, y), image.RedPlane().PixelAddr(0, y),
                            image.BluePlane().PixelAddr(0, y)};
        for (int x = first; x <= last; ++x) {
            // Neighbours two columns away belong to the same filter column, so a plain mosaic of
            // 100, 200, 100, 200 adds nothing, while 100, 140, 100 at that spacing adds 40 k. The
            // equal term pulls the colours towards grey: 100, 50, 50 plus 100 becomes 200, 150,
            // 150, and LuminanceFromRaw later resets the brightness.
            const float term = k * std::fabs(p[x + offset] - p[x + offset - 2] / 2 - p[x + offset + 2] / 2);
            for (float* plane : planes) plane[x] += term;
        }
    }
}

// Smoothing runs in either case; lowPass just selects the larger parameter.
void Smooth(TQImage& image, bool lowPass) { GaussFilterWithoutMask(image, image, lowPass ? 1.1 : 0.7, 0); }

} // namespace

void CmyCellColour(int cellCase, float p0, float p1, float p2, float& red, float& green, float& blue) {
    // Swapping p0 and p1 turns case 0 into 4, 1 into 5, 2 into 7 and 3 into 6, so a changed
    // formula needs its partner changed too. In case 0, samples 300, 100, 200 give red 200, green
    // 100, blue 180.
    switch (cellCase) {
    case 0: red = p0 + p1 - p2, green = p1, blue = 1.8f * (p2 - p1); break;
    case 1: red = p2 - p0, green = p0, blue = 1.8f * (p0 + p1 - p2); break;
    case 2: red = p1 - p2, green = p2, blue = 1.8f * (p0 - p2); break;
    case 3: red = (p2 + p0 - p1) / 2, green = (p0 + p1 - p2) / 2, blue = 0.9f * (p2 + p1 - p0); break;
    case 4: red = p1 + p0 - p2, green = p0, blue = 1.8f * (p2 - p0); break;
    case 5: red = p2 - p1, green = p1, blue = 1.8f * (p1 + p0 - p2); break;
    case 6: red = (p2 + p1 - p0) / 2, green = (p1 + p0 - p2) / 2, blue = 0.9f * (p2 + p0 - p1); break;
    default: red = p0 - p2, green = p2, blue = 1.8f * (p1 - p2); break;
    }
    red = std::max(red, 0.0f);
    blue = std::clamp(blue, 0.0f, 65535.0f);
    // In these two cases green is a difference and can fall below zero; in the others it is a
    // sample taken as it is.
    if (cellCase == 3 || cellCase == 6) green = std::max(green, 0.0f);
}

void CmySynthesis1x1(TQImage& image, const TBWImage& raw, int xPhase, float antiAlias, int yPhase, bool deinterlace,
                     bool lowPass, bool highPass) {
    if (!image.IsColor() || !image.Plane1().SameSize(raw) || !raw.IsAllocated()) return;
    const int width = raw.Width(), height = raw.Height();
    // The loop stops one row and one column short, so those cells keep this zero until
    // RepeatEdges.
    image.Fill(0);
    for (int y = 0; y + 1 < height; ++y) {
        const float* row = raw.PixelAddr(0, y);
        const float* above = raw.PixelAddr(0, y + 1);
        // PositiveMod keeps negative phases in range: yPhase -1 at row 0 gives 3, hence cases 6
        // and 7.
        const int rowCase = 2 * PositiveMod(yPhase + y, 4);
        float* g = image.Plane1().PixelAddr(0, y);
        float* r = image.RedPlane().PixelAddr(0, y);
        float* b = image.BluePlane().PixelAddr(0, y);
        for (int x = 0; x + 1 < width; ++x)
            CmyCellColour(rowCase + PositiveMod(xPhase + x, 2), row[x], row[x + 1], above[x], r[x], g[x], b[x]);
    }
    image.ShiftHalfPixel(true);
    RepeatEdges(image, true);
    // Comes after the edges are repeated, so that the unreached zero cells do not enter the
    // medians. The negative reference picks the largest level, so planes are raised and not
    // lowered.
    EqualizeBackgrounds(image, -1);
    AddAntiAlias(image, raw, antiAlias, 0, 2, width - 3);
    Smooth(image, lowPass);
    // Smoothing blurred the brightness as well; this puts the raw frame's detail back and leaves
    // just the colour smoothed.
    LuminanceFromRaw(image, raw, highPass);
    if (deinterlace) AverageRowPairs(image);
}

void CmySynthesis2x2(TQImage& image, const TBWImage& raw, int xPhase, float antiAlias, int yPhase, bool lowPass,
                     bool highPass, bool deinterlace, bool filtered) {
    if (!image.IsColor() || !image.Plane1().SameSize(raw) || !raw.IsAllocated()) return;
    const int width = raw.Width();
    TBWImage half;
    TQImage halfImage;
    const TBWImage* frame = &raw;
    TQImage* work = &image;
    if (filtered) {
        const int offset = PositiveMod(yPhase, 2);
        // An odd phase starts the pairs at row 1: a raw height of 101 then gives 50 pairs. Fewer
        // than two pairs leave the image untouched, as a cell needs two rows.
        const int rows = (raw.Height() - offset) / 2;
        if (rows < 2) return;
        half.SetSize(width, rows);
        halfImage.SetImageSize(width, rows, true);
        if (!half.IsAllocated() || halfImage.OutOfMemory) return;
        for (int r = 0; r < rows; ++r) {
            const float* a = raw.PixelAddr(0, 2 * r + offset);
            const float* b = raw.PixelAddr(0, 2 * r + offset + 1);
            float* out = half.PixelAddr(0, r);
            for (int x = 0; x < width; ++x) out[x] = (a[x] + b[x]) / 2;
        }
        // From here the phase counts pair rows instead of raw rows.
        yPhase /= 2;
        frame = &half;
        work = &halfImage;
    }
    work->Fill(0);
    for (int y = 1; y < frame->Height(); ++y) {
        const float* lower = frame->PixelAddr(0, y - 1);
        const float* upper = frame->PixelAddr(0, y);
        // The row and column swaps make A, B, C and D land on the same filter positions whatever
        // the parity. With xPhase 0 and x = 3, left is 4 and right is 3, so A and C come from the
        // even column.
        const bool swapRows = PositiveMod(y + yPhase, 2) == 1;
        float* g = work->Plane1().PixelAddr(0, y);
        float* r = work->RedPlane().PixelAddr(0, y);
        float* b = work->BluePlane().PixelAddr(0, y);
        for (int x = 0; x + 1 < width; ++x) {
            const bool swapColumns = PositiveMod(x + xPhase, 2) == 1;
            const int left = swapColumns ? x + 1 : x, right = swapColumns ? x : x + 1;
            const float* rowA = swapRows ? upper : lower;
            const float* rowC = swapRows ? lower : upper;
            const float A = rowA[left], B = rowA[right], C = rowC[left], D = rowC[right];
            // Each colour is a weighted sum of two three-sample estimates. Four equal samples of
            // 1000 give red about -1.1, which is clamped to 0, green about 606 and blue about 499.
            const float red =
                0.38022813f * (-1.344f * A + 1.072f * B + 0.27f * C) + 0.38182512f * (-0.27f * D - 1.065f * A + 1.334f * B);
            const float green = 0.77041602f * (0.602f * D + 0.702f * A - 0.909f * C) +
                                0.37495312f * (2.66f * D - 1.404f * B - 0.452f * C);
            const float blue = 0.38022813f * (-1.597f * A - 2.463f * B + 4.703f * C) +
                               0.76335877f * (-2.351f * D + 1.59f * A + 1.095f * B);
            r[x] = std::max(red, 0.0f);
            g[x] = std::max(green, 0.0f);
            b[x] = std::max(blue, 0.0f);
        }
        // Fills the last column before the half-pixel shift, so the shift does not meet the fill
        // zeros there.
        if (width >= 2) g[width - 1] = g[width - 2], r[width - 1] = r[width - 2], b[width - 1] = b[width - 2];
    }
    work->ShiftHalfPixel(false);
    RepeatEdges(*work, false);
    EqualizeBackgrounds(*work, -1);
    // Offset 1 with x from 1 to width - 4 reads columns 0 to width - 1.
    AddAntiAlias(*work, *frame, antiAlias, 1, 1, width - 4);
    Smooth(*work, lowPass);
    if (filtered) {
        const int rows = halfImage.GetHeight();
        // Each half-height row serves two image rows. The minimum guards the end: 50 rows for a
        // height of 101 would otherwise be read at index 50.
        for (int p = 1; p <= 3; ++p)
            for (int y = 0; y < image.GetHeight(); ++y)
                std::copy_n(halfImage.Plane(p)->PixelAddr(0, std::min(y / 2, rows - 1)), width,
                            image.Plane(p)->PixelAddr(0, y));
    }
    // Uses raw and not the averaged frame, which returns the row detail lost in the pair means.
    LuminanceFromRaw(image, raw, highPass);
    if (filtered && deinterlace) AverageRowPairs(image);
}

void EqualizeBackgrounds(TQImage& image, int reference) {
    if (!image.IsColor()) return;
    TBWImage* planes[3] = {&image.Plane1(), &image.RedPlane(), &image.BluePlane()};
    float levels[3];
    for (int i = 0; i < 3; ++i) levels[i] = planes[i]->BackgroundMedian();
    // A fixed reference can also lower a plane. Green 100, red 120, blue 90 with reference 0 move
    // red by -20 and blue by +10; with -1 green rises by 20 and blue by 30.
    float common = reference == 1 ? levels[1] : reference == 2 ? levels[2] : levels[0];
    if (reference < 0) common = std::max({levels[0], levels[1], levels[2]});
    for (int i = 0; i < 3; ++i)
        if (common != levels[i]) planes[i]->AddValue(common - levels[i]);
}

void LuminanceFromRaw(TQImage& image, const TBWImage& raw, bool sharpen) {
    if (!image.IsColor() || !image.Plane1().SameSize(raw) || !raw.IsAllocated()) return;
    const int width = raw.Width();
    for (int y = 0; y < raw.Height(); ++y) {
        float* g = image.Plane1().PixelAddr(0, y);
        float* r = image.RedPlane().PixelAddr(0, y);
        float* b = image.BluePlane().PixelAddr(0, y);
        const float* row = raw.PixelAddr(0, y);
        for (int x = 0; x < width; ++x) {
            // Columns x - 1 to x + 2 are read, so the first column and the last two go through the
            // mirrored access.
            const bool inside = x >= 1 && x + 2 < width;
            auto at = [&](int i) { return inside ? row[i] : raw.GetPixelMirrored(i, y); };
            float p = (at(x) + at(x + 1)) / 2;
            // The weights sum to 1, so flat areas keep their level; a mean of 200 between outer
            // samples of 100 becomes 225.
            if (sharpen) p = (5 * p - (at(x - 1) + at(x + 2)) / 2) / 4;
            const float l = 0.3f * r[x] + 0.59f * g[x] + 0.11f * b[x];
            // Below 1 the ratio would be unstable or change sign, so the pixel turns grey.
            // Otherwise 200, 100, 100 has l = 130, and p = 260 doubles it to 400, 200, 200.
            if (l >= 1) {
                const float k = p / l;
                r[x] *= k;
                g[x] *= k;
                b[x] *= k;
            } else {
                r[x] = g[x] = b[x] = p;
            }
        }
    }
}
