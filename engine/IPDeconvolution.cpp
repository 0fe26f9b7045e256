// The iterative deconvolutions. O is the observed image, E the estimate (the image itself), B and C
// the work images; the convolutions keep the selection through the work images' masks.
#include "engine/IPDeconvolution.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "engine/IPConvolve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
constexpr int kTaps = 225;
// No level: every pixel is convolved.
constexpr float kNoLevel = 1e14f;
constexpr float kFloor = 1e-9f;
constexpr float kLargestExponent = 40;

bool Convolve(TQImage& target, const TQImage& source, std::span<const float> kernel, std::span<const uint8_t> used) {
    return Conv15Filter(target, source, kernel, kNoLevel, used);
}

// A work image of the image's size and colour with its selection; its pixels are the image's
// where a selection leaves a convolution's target partly unwritten.
std::unique_ptr<TQImage> WorkImage(const TQImage& image) {
    auto work = std::make_unique<TQImage>();
    work->Allocate(image.GetWidth(), image.GetHeight(), image.IsColor());
    CopyImageMask(image, *work);
    if (image.IsMasked()) image.CopyPixelsTo(*work);
    return work;
}

// body(plane number, plane) on the planes of a colour image through the plane runner.
template <class Body> void ForEachPlane(TQImage& image, const Body& body) {
    TSyncRGB planes(image.UseThreads());
    planes.Run(image.IsColor(), [&](int plane) { body(plane, *image.Plane(plane)); });
}

class TDeconvolutionRun {
public:
    TDeconvolutionRun(TQImage& image, const TQImage& observed, const TPsfKernel& psf, const TDeconvolutionSteps& steps)
        : e_(image), o_(observed), psf_(psf), steps_(steps) {}

    TDeconvolutionEnd RichardsonLucy(int n) {
        const double m1 = o_.Plane1().Mean(), m2 = o_.RedPlane().Mean(), m3 = o_.BluePlane().Mean();
        const std::unique_ptr<TQImage> b = WorkImage(e_), c = WorkImage(e_);
        for (int i = 0; i < n; ++i) {
            if (!Continues(i)) return TDeconvolutionEnd::Stopped;
            Gauge(2 * i + 1, 2 * n);
            if (!Convolve(*b, e_, psf_.Kernel, psf_.Used)) return TDeconvolutionEnd::Failed;
            b->ReverseDivide(o_, m1, m2, m3);
            Gauge(2 * i + 2, 2 * n);
            if (!Convolve(*c, *b, psf_.Rotated, psf_.UsedRotated)) return TDeconvolutionEnd::Failed;
            e_.MultiplyBy(*c, m1, m2, m3);
            Done(i);
        }
        return TDeconvolutionEnd::Finished;
    }

    TDeconvolutionEnd VanCittert(int n) {
        const std::unique_ptr<TQImage> b = WorkImage(e_);
        for (int i = 0; i < n; ++i) {
            if (!Continues(i)) return TDeconvolutionEnd::Stopped;
            Gauge(i + 1, n);
            if (!Convolve(*b, e_, psf_.Kernel, psf_.Used)) return TDeconvolutionEnd::Failed;
            e_.Add(o_);
            e_.Subtract(*b);
            Done(i);
        }
        return TDeconvolutionEnd::Finished;
    }

    TDeconvolutionEnd MaximumEntropy(int n) {
        const double sums[3] = {o_.Plane1().Sum(), o_.RedPlane().Sum(), o_.BluePlane().Sum()};
        const std::unique_ptr<TQImage> logs = WorkImage(e_), b = WorkImage(e_);
        logs->Fill(0);
        e_.Fill(1);
        for (int p = 1; p <= e_.PlaneCount(); ++p) e_.Plane(p)->MulValue(static_cast<float>(1 / sums[p - 1]));
        TDeconvolutionEnd end = TDeconvolutionEnd::Finished;
        for (int i = 0; i < n; ++i) {
            if (!Continues(i)) {
                end = TDeconvolutionEnd::Stopped;
                break;
            }
            Gauge(2 * i + 1, 2 * n);
            if (!Convolve(*b, e_, psf_.Kernel, psf_.Used)) return TDeconvolutionEnd::Failed;
            StepMELog(*logs, *b, o_);
            Gauge(2 * i + 2, 2 * n);
            if (!Convolve(e_, *logs, psf_.Rotated, psf_.UsedRotated)) return TDeconvolutionEnd::Failed;
            StepMEExp(e_, sums[0], sums[1], sums[2]);
            Done(i);
        }
        e_.ReplaceBelow(0, 0);
        return end;
    }

private:
    bool Continues(int i) const { return !steps_.Continue || steps_.Continue(i); }
    void Gauge(int position, int maximum) const {
        if (steps_.Progress) steps_.Progress(position, maximum);
    }
    void Done(int i) const {
        if (steps_.Finished) steps_.Finished(i);
    }

    TQImage& e_;
    const TQImage& o_;
    const TPsfKernel& psf_;
    const TDeconvolutionSteps& steps_;
};

bool KernelFits(const TPsfKernel& psf) {
    return psf.Kernel.size() >= kTaps && psf.Used.size() >= kTaps && psf.Rotated.size() >= kTaps &&
           psf.UsedRotated.size() >= kTaps;
}
} // namespace

TDeconvolutionEnd Deconvolve(TDeconvolutionMethod method, TQImage& image, const TQImage& observed,
                             const TPsfKernel& psf, int iterations, const TDeconvolutionSteps& steps) {
    if (!image.SameSizeAs(observed, true) || !KernelFits(psf)) return TDeconvolutionEnd::Failed;
    try {
        TDeconvolutionRun run(image, observed, psf, steps);
        switch (method) {
        case TDeconvolutionMethod::MaximumEntropy: return run.MaximumEntropy(iterations);
        case TDeconvolutionMethod::RichardsonLucy: return run.RichardsonLucy(iterations);
        case TDeconvolutionMethod::VanCittert: return run.VanCittert(iterations);
        }
    } catch (const EImageOutOfMemory& failure) {
        ShowErrorMessage(TranslateString("Deconvolution"), failure.what());
    }
    return TDeconvolutionEnd::Failed;
}

void StepMELog(TQImage& logs, const TQImage& blurred, const TQImage& observed) {
    ForEachPlane(logs, [&](int plane, TBWImage& l) {
        const TBWImage& b = *blurred.Plane(plane);
        const TBWImage& o = *observed.Plane(plane);
        const int width = l.Width();
        ParallelForBands(l.Height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float* lr = l.PixelAddr(0, y);
                const float* br = b.PixelAddr(0, y);
                const float* orow = o.PixelAddr(0, y);
                for (int x = 0; x < width; ++x)
                    lr[x] += std::log(std::max(kFloor, orow[x] / std::max(kFloor, br[x])));
            }
        });
    });
}

void StepMEExp(TQImage& estimate, double sum1, double sum2, double sum3) {
    ForEachPlane(estimate, [&](int plane, TBWImage& e) {
        const int width = e.Width();
        std::vector<double> rowSums(static_cast<size_t>(e.Height()));
        ParallelForBands(e.Height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float* row = e.PixelAddr(0, y);
                double s = 0;
                for (int x = 0; x < width; ++x) {
                    row[x] = std::exp(std::min(row[x], kLargestExponent));
                    s += row[x];
                }
                rowSums[y] = s;
            }
        });
        // Row sums in row order: the same total for every thread count.
        double total = 0;
        for (double s : rowSums) total += s;
        const double wanted = plane == 1 ? sum1 : plane == 2 ? sum2 : sum3;
        if (total > 0) e.MulValue(static_cast<float>(wanted / total));
    });
}

void RestoreBelowLevel(TQImage& image, const TQImage& observed, float level) {
    if (!image.SameSizeAs(observed, true)) return;
    for (int p = 1; p <= image.PlaneCount(); ++p) {
        float* target = image.Plane(p)->Data();
        const float* source = observed.Plane(p)->Data();
        for (int64_t i = 0, n = image.GetPixelCount(); i < n; ++i)
            if (source[i] < level) target[i] = source[i];
    }
}
