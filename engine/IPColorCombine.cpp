// Colour from several images: trichromy with per-channel alignment, the clamp of its range,
// luminance combination through a Lab-like space, and the hue and saturation adjustment.
#include "engine/IPColor.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace {

// Builds and adjusts colour images from several sources: aligned monochrome channels, a luminance
// image with a bitmap's colour, or a colour image whose hue and saturation change. The per-pixel
// work sits in helpers, and the rotation, luminance and hue loops split the rows into bands that
// write separate target rows. In the trichromy a source that is null or of another size counts as
// missing and its plane becomes 0. The saturation step has a vector and a scalar form that must
// stay equal in operations and order, because one row can use both.
const TQImage* SameSizeOrNull(const TQImage* source, const TQImage& target) {
    return source != nullptr && source->Plane1().SameSize(target.Plane1()) ? source : nullptr;
}

void CopyOrClear(TBWImage& plane, const TQImage* source) {
    if (source) source->Plane1().CopyDataTo(plane);
    else plane.Fill(0);
}

// The plane moved by (dx, dy) and turned by rotation, its background filling what comes in.
void AlignPlane(TBWImage& plane, double dx, double dy, double rotation, bool rotate) {
    // The median is taken before the plane moves, so the filled-in border cannot influence it.
    const float background = plane.BackgroundMedian();
    if (rotate) {
        // RotateAndShiftBW refuses to work in place, so it reads from a clone. If the clone fails,
        // the plane stays unaligned.
        std::unique_ptr<TBWImage> scratch = plane.Clone();
        if (!scratch) return;
        scratch->SetOutsideValue(background);
        RotateAndShiftBW(plane, *scratch, dx, dy, rotation);
        return;
    }
    // Shift works on the plane itself, so its own outside value is saved and put back afterwards.
    const float outside = plane.OutsideValue();
    plane.SetOutsideValue(background);
    plane.Shift(false, dx, dy);
    plane.SetOutsideValue(outside);
}

// Widens the range it is given instead of starting afresh, so calls can be chained over several
// images.
void PlaneRange(const TQImage& image, float& low, float& high) {
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        const TBWImage& plane = *image.Plane(p);
        const auto [min, max] = std::minmax_element(plane.Data(), plane.Data() + plane.Count());
        // For an empty plane min and max point at the end, so this test must come before they are
        // read.
        if (plane.Count() == 0) continue;
        low = std::min(low, *min);
        high = std::max(high, *max);
    }
}

// The Lab companding function and its inverse.
float LabF(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116; }
// The switch point 0.206893 is the cube root of LabF's 0.008856, so both functions change branch
// at the same place; change them together.
float LabInverse(float f) { return f >= 0.206893f ? f * f * f : (f - 16.0f / 116) / 7.787f; }

// The colour of the bitmap pixel at the luminance v (low < v < high), scaled back to low..high.
void LabColour(uint32_t rgb, float v, float low, float high, float& red, float& green, float& blue) {
    const float r8 = static_cast<float>((rgb >> 16) & 0xFF), g8 = static_cast<float>((rgb >> 8) & 0xFF),
                b8 = static_cast<float>(rgb & 0xFF);
    // Each row of weights sums to 1, so a grey bitmap pixel gives x = y = z and therefore a = b =
    // 0.
    const float x = (0.453f * r8 + 0.36f * g8 + 0.187f * b8) / 255;
    const float y = (0.222f * r8 + 0.707f * g8 + 0.071f * b8) / 255;
    const float z = (0.018f * r8 + 0.119f * g8 + 0.863f * b8) / 255;
    const float a = LabF(x) - LabF(y), b = LabF(y) - LabF(z);
    // The caller's low < v < high guarantees a nonzero divisor. With the range 0 to 1000, v = 500
    // gives 0.5.
    const float yLum = std::clamp(255 * (v - low) / (high - low), 0.0f, 255.0f) / 255;
    const float fy = LabF(yLum);
    const float xl = LabInverse(fy + a), zl = LabInverse(fy - b);
    const float scale = (high - low) / 255;
    // These rows also sum to 1 within rounding, so a grey pixel returns v itself in the three
    // channels. Strong colours are clamped to low..high and may then miss the luminance.
    auto channel = [&](float cx, float cy, float cz) {
        return low + std::clamp(255 * (cx * xl + cy * yLum + cz * zl), 0.0f, 255.0f) * scale;
    };
    red = channel(2.91212f, -1.39595f, -0.51617f);
    green = channel(-0.92107f, 1.87581f, 0.0452578f);
    blue = channel(0.0662678f, -0.229541f, 1.16327f);
}

// Saturation (k, with positive results kept at 0 and above) and hue turn of one pixel.
void AdjustPixel(float k, bool clampNegative, float hueSixths, float& r, float& g, float& b) {
    // The weights sum to 1, so the stretch leaves l unchanged until something is clamped. With k =
    // 1, 200, 100, 100 has l = 130 and becomes 270, 70, 70; k = -1 gives grey.
    const float l = 0.3f * r + 0.59f * g + 0.11f * b;
    r += k * (r - l);
    g += k * (g - l);
    b += k * (b - l);
    if (clampNegative) r = std::max(r, 0.0f), g = std::max(g, 0.0f), b = std::max(b, 0.0f);
    if (hueSixths == 0) return;
    const float M = std::max({r, g, b}), m = std::min({r, g, b});
    // Equal channels have no hue and would divide by zero below.
    if (M == m || M <= 0) return;
    // The hue is counted in sixths of a turn: red at 0, green at 2, blue at 4. It can start at -1,
    // which the wrap below brings to 5.
    float h = r == M ? (g - b) / (M - m) : g == M ? (b - r) / (M - m) + 2 : (r - g) / (M - m) + 4;
    h += hueSixths;
    h -= 6 * std::floor(h / 6);
    // A tiny negative hue can round to exactly 6 in the wrap; the cap keeps the sector at 5 or
    // less.
    h = std::clamp(h, 0.0f, 5.9999938f);
    const int sector = static_cast<int>(std::floor(h));
    // Limiting the range to M keeps low at 0 or above: M = 100 and m = -20 give range 100 and low
    // 0.
    const float t = h - sector, range = std::min(M - m, M), low = M - range;
    // Rebuilds the pixel with maximum M and minimum low. Colour 200, 100, 100 turned by 2 sixths
    // has h = 2 and t = 0, and becomes 100, 200, 100.
    switch (sector) {
    case 0: r = M, g = M - (1 - t) * range, b = low; break;
    case 1: r = M - t * range, g = M, b = low; break;
    case 2: g = M, b = M - (1 - t) * range, r = low; break;
    case 3: g = M - t * range, b = M, r = low; break;
    case 4: r = M - (1 - t) * range, b = M, g = low; break;
    default: r = M, b = M - t * range, g = low; break;
    }
}

// The saturation step and the sky blend of a row without hue turn, four pixels at a time with
// the scalar operations in the same order; returns the first column it did not do.
struct TSaturationRow {
    const float *Sg, *Sr, *Sb;
    float *Tg, *Tr, *Tb;
};

int SaturateRowSSE(const TSaturationRow& row, int width, float k, bool clampNegative, bool sky, float skyLower,
                   float skyUpper, float skySpan) {
    const __m128 kk = _mm_set1_ps(k), zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 cr = _mm_set1_ps(0.3f), cg = _mm_set1_ps(0.59f), cb = _mm_set1_ps(0.11f);
    const __m128 lower = _mm_set1_ps(skyLower), upper = _mm_set1_ps(skyUpper), span = _mm_set1_ps(skySpan);
    int x = 0;
    // A width of 10 is done up to column 8; the caller's scalar loop finishes the rest.
    for (; x + 4 <= width; x += 4) {
        const __m128 g = _mm_loadu_ps(row.Sg + x), r = _mm_loadu_ps(row.Sr + x), b = _mm_loadu_ps(row.Sb + x);
        const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cr, r), _mm_mul_ps(cg, g)), _mm_mul_ps(cb, b));
        __m128 r2 = _mm_add_ps(r, _mm_mul_ps(kk, _mm_sub_ps(r, l)));
        __m128 g2 = _mm_add_ps(g, _mm_mul_ps(kk, _mm_sub_ps(g, l)));
        __m128 b2 = _mm_add_ps(b, _mm_mul_ps(kk, _mm_sub_ps(b, l)));
        // The operand order matters: with zero first, a NaN or a negative zero passes through just
        // as it does in the scalar std::max.
        if (clampNegative) r2 = _mm_max_ps(zero, r2), g2 = _mm_max_ps(zero, g2), b2 = _mm_max_ps(zero, b2);
        if (sky) {
            const __m128 blend = _mm_cmplt_ps(g, upper);
            // Source green decides the weight, and lanes at or below the lower level are forced to
            // 0.
            const __m128 w = _mm_andnot_ps(_mm_cmple_ps(g, lower), _mm_div_ps(_mm_sub_ps(g, lower), span));
            const __m128 v = _mm_sub_ps(one, w);
            auto mix = [&](__m128 adjusted, __m128 source) {
                const __m128 mixed = _mm_add_ps(_mm_mul_ps(w, adjusted), _mm_mul_ps(v, source));
                // Lanes at or above the upper level take the adjusted value without going through
                // the mix.
                return _mm_or_ps(_mm_and_ps(blend, mixed), _mm_andnot_ps(blend, adjusted));
            };
            r2 = mix(r2, r), g2 = mix(g2, g), b2 = mix(b2, b);
        }
        _mm_storeu_ps(row.Tr + x, r2);
        _mm_storeu_ps(row.Tg + x, g2);
        _mm_storeu_ps(row.Tb + x, b2);
    }
    return x;
}

} // namespace

void RotateAndShiftBW(TBWImage& target, const TBWImage& source, double dx, double dy, double rotation) {
    const int width = source.Width(), height = source.Height();
    // Working in place is refused because the reads reach into rows that may already be
    // overwritten.
    if (!target.SameSize(source) || !source.IsAllocated() || &target == &source) return;
    const double cx = width / 2.0, cy = height / 2.0;
    const double a = rotation * 0.8 / std::sqrt(cx * cx + cy * cy);
    const double c = std::cos(a), s = std::sin(a);
    ParallelForBands(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* row = target.PixelAddr(0, y);
            // Works backwards, from the target pixel to its source point, so no target pixel is
            // left unset. Without rotation and with dx = 3, column 10 reads column 7, so the
            // content moves to higher x.
            for (int x = 0; x < width; ++x)
                row[x] = source.GetBilinear(cx + c * (x - cx) + s * (y - cy) - dx, cy - s * (x - cx) + c * (y - cy) - dy);
        }
    });
}

void TrichromyCombine(TQImage& target, const TQImage* red, const TQImage* green, const TQImage* blue, float dxR,
                      float dyR, float rotR, float dxB, float dyB, float rotB, bool cmy) {
    if (!target.IsColor()) return;
    red = SameSizeOrNull(red, target);
    green = SameSizeOrNull(green, target);
    blue = SameSizeOrNull(blue, target);
    CopyOrClear(target.RedPlane(), red);
    CopyOrClear(target.Plane1(), green);
    CopyOrClear(target.BluePlane(), blue);
    // One flag serves both planes: if either channel turns, red and blue both go through
    // RotateAndShiftBW, even the one with rotation 0.
    const bool rotate = rotR != 0 || rotB != 0;
    AlignPlane(target.RedPlane(), dxR, dyR, rotR, rotate);
    AlignPlane(target.BluePlane(), dxB, dyB, rotB, rotate);
    // The conversion below mixes values at the same index, so it has to follow the alignment.
    if (!cmy) return;
    float* pr = target.RedPlane().Data();
    float* pg = target.Plane1().Data();
    float* pb = target.BluePlane().Data();
    for (int64_t i = 0, n = target.GetPixelCount(); i < n; ++i) {
        // Copied first, because the three planes are overwritten in turn. Values 100, 200, 250
        // give red 350, green 150, blue 50.
        const float c = pr[i], m = pg[i], y = pb[i];
        pr[i] = std::max(m + y - c, 0.0f);
        pg[i] = std::max(y + c - m, 0.0f);
        pb[i] = std::max(m + c - y, 0.0f);
    }
}

void ClampTrichromyRange(const TQImage* red, const TQImage* green, const TQImage* blue, TQImage& target) {
    // Starting low at 0 means the lower limit is never above 0; an infinite high marks that no
    // samples were seen.
    float low = 0, high = -INFINITY;
    for (const TQImage* source : {red, green, blue})
        if (source) PlaneRange(*source, low, high);
    if (high == -INFINITY) return;
    // A maximum of 1000 gives k = 10 and a limit of 1023, while 1024 gives 2047. The floor of 2
    // keeps the logarithm at 1 or more, and the std::max below keeps a high such as 1023.5.
    const int k = static_cast<int>(std::trunc(std::log2(std::max(high, 2.0f)))) + 1;
    high = std::max(high, static_cast<float>(std::ldexp(1.0, k) - 1));
    target.Clip(low, high);
}

void LumCombine(TQImage& target, const TQImage& luminance, const TBitmap& colour, float low, float high) {
    if (!target.SameSizeAs(luminance, false)) return;
    // With two monochrome images there is no colour to carry, so the bitmap is not consulted.
    if (!target.IsColor() && !luminance.IsColor()) {
        luminance.Plane1().CopyDataTo(target.Plane1());
        return;
    }
    if (!target.IsColor() || colour.Width() != target.GetWidth() || colour.Height() != target.GetHeight() ||
        colour.Format() != TPixelFormat::pf32bit)
        return;
    const int width = target.GetWidth();
    ParallelForBands(target.GetHeight(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* g = target.Plane1().PixelAddr(0, y);
            float* r = target.RedPlane().PixelAddr(0, y);
            float* b = target.BluePlane().PixelAddr(0, y);
            for (int x = 0; x < width; ++x) {
                const float v = luminance.IsColor() ? luminance.GetLuminance(x, y) : *luminance.Plane1().PixelAddr(x, y);
                // Values at or beyond the limits stay grey and unscaled. This also protects the
                // division in LabColour, since low = high sends any number here.
                if (v <= low || v >= high) r[x] = g[x] = b[x] = v;
                else LabColour(colour.GetPixel(x, y), v, low, high, r[x], g[x], b[x]);
            }
        }
    });
}

void HueSaturateFilter(TQImage& target, const TQImage& source, bool protectSky, float hue, float saturation,
                       float skyLower, float skyUpper) {
    if (!target.IsColor() || !source.IsColor() || !target.SameSizeAs(source, true)) return;
    TPlaneRect bounds;
    target.Plane1().GetMaskBounds(bounds);
    if (bounds.Empty()) return;
    // Positive saturation counts double: 0.5 gives k = 1, while -1 gives k = -1, full grey.
    const float k = saturation > 0 ? 2 * saturation : saturation;
    // Equal sky levels would make the span zero, so they switch the protection off.
    const bool sky = protectSky && skyUpper != skyLower;
    const float skySpan = std::fabs(skyUpper - skyLower);
    // The vector row has no hue step, so any turn takes the scalar path.
    const bool sse = hue == 0 && target.IsLargeImage() && UseSSE();
    // Bottom and Top are both inclusive, hence the + 1; band indices count from Bottom.
    ParallelForBands(bounds.Top - bounds.Bottom + 1, [&](int begin, int end) {
        for (int y = bounds.Bottom + begin; y < bounds.Bottom + end; ++y) {
            const float* sg = source.Plane1().PixelAddr(0, y);
            const float* sr = source.RedPlane().PixelAddr(0, y);
            const float* sb = source.BluePlane().PixelAddr(0, y);
            float* tg = target.Plane1().PixelAddr(0, y);
            float* tr = target.RedPlane().PixelAddr(0, y);
            float* tb = target.BluePlane().PixelAddr(0, y);
            const int first = sse ? SaturateRowSSE({sg, sr, sb, tg, tr, tb}, target.GetWidth(), k, saturation > 0,
                                                   sky, skyLower, skyUpper, skySpan)
                                  : 0;
            for (int x = first; x < target.GetWidth(); ++x) {
                float r = sr[x], g = sg[x], b = sb[x];
                AdjustPixel(k, saturation > 0, 6 * hue, r, g, b);
                // Source green decides, not the adjusted one. With levels 100 and 300, green 150
                // gives w = 0.25, a quarter of the adjustment.
                if (sky && sg[x] < skyUpper) {
                    const float w = sg[x] <= skyLower ? 0 : (sg[x] - skyLower) / skySpan;
                    r = w * r + (1 - w) * sr[x];
                    g = w * g + (1 - w) * sg[x];
                    b = w * b + (1 - w) * sb[x];
                }
                tr[x] = r, tg[x] = g, tb[x] = b;
            }
        }
    });
    // The loops fill whole rows within the bounds regardless of the mask's shape, so the mask
    // takes effect here, after them.
    target.MaskBlendRows(source, 0);
}
