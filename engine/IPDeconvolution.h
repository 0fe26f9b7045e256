#pragma once
// The iterative deconvolutions of an image by a 15 x 15 point-spread function (maximum entropy,
// Richardson-Lucy, Van Cittert) and the return of pixels observed below a level. Every convolution
// is Conv15Filter without a level; the estimate is the image itself, so a stopped run leaves the
// estimate of its last finished iteration.
#include <cstdint>
#include <functional>
#include <span>

class TQImage;

enum class TDeconvolutionMethod : int { MaximumEntropy = 0, RichardsonLucy = 1, VanCittert = 2 };

// The point-spread function and its 180-degree turn, 225 values and tap masks each, row 0 at the
// bottom.
struct TPsfKernel {
    std::span<const float> Kernel;
    std::span<const uint8_t> Used;
    std::span<const float> Rotated;
    std::span<const uint8_t> UsedRotated;
};

// What a run asks and tells between its steps; any of them may be empty.
struct TDeconvolutionSteps {
    // Before each iteration (0-based); false ends the run there.
    std::function<bool(int iteration)> Continue;
    // The gauge: position out of maximum (2 steps per iteration, 1 for Van Cittert).
    std::function<void(int position, int maximum)> Progress;
    // After each finished iteration.
    std::function<void(int iteration)> Finished;
};

enum class TDeconvolutionEnd { Finished, Stopped, Failed };

// iterations runs of the method on image, which holds the observed pixels on entry; observed keeps
// them (same size and colour). Failed, with the image possibly half-written, when the sizes or the
// kernel do not fit, memory runs out (a message says so) or a convolution is stopped.
TDeconvolutionEnd Deconvolve(TDeconvolutionMethod method, TQImage& image, const TQImage& observed,
                             const TPsfKernel& psf, int iterations, const TDeconvolutionSteps& steps);

// Maximum-entropy steps, per plane (red and blue on two extra threads when the image uses them):
// logs += ln(max(e, observed / max(e, blurred))), e = 1e-9;
void StepMELog(TQImage& logs, const TQImage& blurred, const TQImage& observed);
// each pixel p := exp(min(p, 40)), then each plane scaled to its sum (first, red, blue).
void StepMEExp(TQImage& estimate, double sum1, double sum2, double sum3);

// Every pixel whose observed value lies below the level gets that value back.
void RestoreBelowLevel(TQImage& image, const TQImage& observed, float level);
