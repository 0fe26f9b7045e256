#include "engine/ImageHistogram.h"

#include "core/ImaColor.h"
#include "core/LibNumText.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr int kTextBins = 1000001;
} // namespace

void CountImageHistograms(TQImage& image, int binCount, double low, double high, TImageHistograms& histograms) {
    histograms.First.fill(0);
    histograms.Second.fill(0);
    histograms.Third.fill(0);
    binCount = std::clamp(binCount, 10, kMaxHistogramBins);
    const bool notIntegral = image.RealFloat;
    const bool sse = UseSSE();
    std::array<int32_t, kMaxHistogramBins + 2>* targets[] = {&histograms.First, &histograms.Second, &histograms.Third};
    TSyncRGB sync(image.UseThreads());
    sync.Run(image.IsColor(), [&](int plane) {
        image.Plane(plane)->Histogram(*targets[plane - 1], binCount, static_cast<float>(low), static_cast<float>(high),
                                      notIntegral, sse);
    });
    histograms.BinCount = binCount;
}

std::string HistogramText(const TQImage& image) {
    std::vector<int64_t> counts(kTextBins, 0);
    const TBWImage& plane = image.Plane1();
    const float* pixels = plane.Data();
    const int64_t n = plane.Count();
    for (int64_t i = 0; i < n; ++i) {
        const float v = pixels[i];
        if (v > -0.5f && v < 1000000.5f) ++counts[static_cast<std::size_t>(std::nearbyint(v))];
    }
    std::string text = "ADU - Count\r\n";
    for (int bin = 0; bin < kTextBins; ++bin)
        if (counts[bin] > 0) text += FormatInt(bin) + " " + FormatInt(counts[bin]) + "\r\n";
    return text;
}

std::string TransferFunctionText(float low, float high, int type) {
    return "Velmorix compressed transfer function\r\n" + FormatGeneral(low, 7) + " " + FormatGeneral(high, 7) + " " +
           FormatInt(type) + "\r\n";
}

bool ParseTransferFunction(std::string_view text, double& low, double& high, int& type) {
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return false;
    std::string_view rest = text.substr(firstEnd + 1);
    double values[3];
    for (double& value : values) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return false;
        const std::size_t end = std::min(rest.find_first_of(" \t\r\n", start), rest.size());
        if (!TryParseDouble(rest.substr(start, end - start), value)) return false;
        rest = rest.substr(end);
    }
    const double rounded = std::nearbyint(values[2]);
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        return false;
    low = values[0];
    high = values[1];
    type = static_cast<int>(rounded);
    return true;
}
