// The adaptive 3 x 3 median and the hot-pixel filters: outlier tests against order statistics of
// a pixel's neighbourhood, run through min/max networks one or four pixels at a time.
#include "engine/IPRepair.h"

#include "core/ImaColor.h"
#include "engine/IPRepairFrame.h"

#include <cmath>

namespace {

// The image routine of the outlier filters: strength <= 0 only copies the pixels into another image.
template <class PlaneFilter>
void OutlierImageFilter(TQImage& target, const TQImage& source, float strength, const PlaneFilter& filter) {
    if (strength <= 0) {
        // When target and source are the same image, its pixels already are the result.
        if (&target != &source) source.CopyPixelsTo(target);
        return;
    }
    const bool fast = source.IsLargeImage() && UseSSE();
    ForPlanesFromCopy(target, source, [&](TBWImage& t, const TBWImage& s) { filter(t, s, fast, strength); });
}

// Runs pixel(lane, rows, i, out) over every column of the region's rows with the rows y - half ..
// y + half of the source at hand.
template <class Pixel>
void RunWindowRows(TBWImage& target, const TBWImage& source, int half, bool fast, bool wholeRows,
                   const Pixel& pixel) {
    RunRegion(target, source, false, 0, [&](TRegionBands& bands, auto& next) {
        // Whole rows are written from column 0, otherwise only the columns of the region's bounds.
        // In both cases i = 0 in the pixel callback means column left.
        const int left = wholeRows ? 0 : bands.Left(), right = wholeRows ? source.Width() - 1 : bands.Right();
        // Declared inside the band callback, so each invocation has its own row buffer. The
        // padding of half columns on both sides lets the callbacks read row - half and row + half
        // at the first and last column without a border test.
        TPaddedRows rows(half, half, left, right);
        for (int first, last; next(first, last);)
            for (int y = first; y <= last; ++y) {
                rows.Load(source, y);
                float* out = target.PixelAddr(left, y);
                ForColumns(right - left + 1, fast, [&](auto lane, int i) { pixel(lane, rows, i, out); });
            }
    });
}

// The first seven exchanges bring the maximum to v[7]; the rest finish the sort of eight values.
inline constexpr int kSort8[19][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {1, 3}, {5, 7}, {3, 7},
                                      {0, 2}, {4, 6}, {1, 2}, {5, 6}, {0, 4}, {1, 5}, {2, 6},
                                      {2, 4}, {3, 5}, {1, 2}, {3, 4}, {5, 6}};
// The early exit in HotPixelPlainFilterBW relies on v[7] after exactly these exchanges, so entries
// must not be moved across this split.
constexpr int kMaxExchanges = 7;

} // namespace

float AdaptiveThresholdFactor(float strength) {
    // The fourth root makes the factor drop quickly at low strengths: strength 6.25 gives s =
    // 0.0625 with root 0.5, hence (8 / 5 + 0.111 - 0.0625) * 3.5, about 5.77.
    const float s = std::clamp(strength, 0.0f, 100.0f) / 100;
    return (8 / (8 * std::pow(s, 0.25f) + 1) + 1.0f / 9 - s) * 3.5f;
}

void MedianAdaptiveFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength) {
    if (!PlanesFit(target, source)) return;
    const float k = AdaptiveThresholdFactor(strength);
    RunWindowRows(target, source, 1, fastPath, true,
                  [&](auto lane, const TPaddedRows& rows, int i, float* out) {
                      using T = decltype(lane);
                      T v[9];
                      Gather3x3(rows, i, v);
                      // The centre is saved first, since the sort moves it to an unknown place.
                      const T c = v[4];
                      Sort9(v);
                      // The spread leaves out the lowest and highest value, so one outlier cannot
                      // widen its own limit. With eight pixels at 100 and a centre of 200 the
                      // spread is 0 and the centre is replaced at any strength.
                      const auto outlier = Absolute(v[4] - c) > Broadcast<T>(k) * (v[7] - v[1]);
                      Store(out + i, Choose(outlier, v[4], c));
                  });
}

void MedianAdaptiveFilter(TQImage& target, const TQImage& source, float strength) {
    OutlierImageFilter(target, source, strength, MedianAdaptiveFilterBW);
}

void HotPixelPlainFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength) {
    if (!PlanesFit(target, source)) return;
    const float k = AdaptiveThresholdFactor(strength);
    // 0 up to strength 95, then rising linearly: 97.5 gives 0.5 and 100 gives 1.
    const float b = std::clamp((strength - 95) / 5, 0.0f, 1.0f);
    RunWindowRows(target, source, 1, fastPath, false,
                  [&](auto lane, const TPaddedRows& rows, int i, float* out) {
                      using T = decltype(lane);
                      T v[9];
                      Gather3x3(rows, i, v);
                      const T c = v[4];
                      v[4] = v[8]; // the eight neighbours in v[0..7]
                      ExchangeRun<kSort8, 0>(v, std::make_index_sequence<kMaxExchanges>());
                      // Four lanes may disagree, so the vector form always finishes the sort; the
                      // c > v[7] test below then gives the same result.
                      if constexpr (kLaneWidth<T> == 1) {
                          // Not above every neighbour: the pixel stays, without finishing the sort.
                          if (!(c > v[7])) {
                              out[i] = c;
                              return;
                          }
                      }
                      ExchangeRun<kSort8, kMaxExchanges>(v, std::make_index_sequence<19 - kMaxExchanges>());
                      const T l = Broadcast<T>(1 - b) * v[7] + Broadcast<T>(b) * v[6];
                      // Sorted neighbours 10 .. 17 at strength 6.25 give l = 17, v[4] = 14, v[1] =
                      // 11 and a limit of about 5.77 * 6 = 34.6. A centre of 60 exceeds 14 by 46
                      // and becomes 17; a centre of 40 stays.
                      const auto hot = (c > v[7]) & (c - v[4] > Broadcast<T>(k) * (l - v[1]));
                      Store(out + i, Choose(hot, l, c));
                  });
}

void HotPixelPlainFilter(TQImage& target, const TQImage& source, float strength) {
    OutlierImageFilter(target, source, strength, HotPixelPlainFilterBW);
}

void HotPixelBayerFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength) {
    // At strength 0 or below the target is left untouched, not filled with a copy.
    if (!PlanesFit(target, source) || strength <= 0) return;
    strength = std::min(strength, 100.0f);
    const float k = AdaptiveThresholdFactor(strength);
    const bool soften = strength >= 95;
    // Runs from 0 at strength 95 to 1 at 100. It is negative below 95, where the blends would
    // extrapolate; soften keeps it from being used there.
    const float f = 1 - (100 - strength) / 5;
    RunWindowRows(target, source, 2, fastPath, false,
                  [&](auto lane, const TPaddedRows& rows, int i, float* out) {
                      using T = decltype(lane);
                      const float* row = rows.Row(0) + i;
                      const T c = Load<T>(row);
                      T s[4] = {Load<T>(row - 2), Load<T>(row + 2), Load<T>(rows.Row(-2) + i),
                                Load<T>(rows.Row(2) + i)};
                      // Five exchanges sort the four same-colour pixels in ascending order.
                      Exchange(s[0], s[1]);
                      Exchange(s[2], s[3]);
                      Exchange(s[0], s[2]);
                      Exchange(s[1], s[3]);
                      Exchange(s[1], s[2]);
                      if (soften) {
                          // At full strength the second highest replaces the highest and, below,
                          // the lowest replaces the second lowest, so one hot pixel among the four
                          // no longer shields the centre.
                          s[3] = Broadcast<T>(f) * s[2] + Broadcast<T>(1 - f) * s[3];
                          s[1] = Broadcast<T>(f) * s[0] + Broadcast<T>(1 - f) * s[1];
                      }
                      // g is high only if both the horizontal and the vertical pair hold a bright
                      // pixel, as within a star. Pairs 10, 500 and 12, 400 give 400, and a centre
                      // must exceed that to be a candidate.
                      const T g = Smaller(Larger(Load<T>(row - 1), Load<T>(row + 1)),
                                          Larger(Load<T>(rows.Row(-1) + i), Load<T>(rows.Row(1) + i)));
                      const auto candidate = (c > s[3]) & (c > g);
                      const T high = Larger(g, s[3]);
                      // With s[1] = 12, s[3] = 16, g = 20 and k = 5.77 the limit is 5.77 * 8,
                      // about 46. A centre of 100 lies 88 above s[1] and takes 20.
                      const auto hot = candidate & (c - s[1] > Broadcast<T>(k) * (high - s[1]));
                      Store(out + i, Choose(hot, high, c));
                  });
}

void HotPixelBayerFilter(TQImage& target, const TQImage& source, float strength) {
    // OutlierImageFilter handles strengths of 0 or below by copying, so the plane routine's early
    // return is not reached from here.
    OutlierImageFilter(target, source, strength, HotPixelBayerFilterBW);
}
