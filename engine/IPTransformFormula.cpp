// The formula filters: each worker compiles its own copy of the formula and computes whole rows.
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibStrings.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "engine/mth_comp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
// The error text that the workers share: one writer at a time, any of the texts may remain.
class TFormulaError {
public:
    explicit TFormulaError(std::string& text) : text_(text) {}
    void Set(const char* message) {
        std::lock_guard lock(lock_);
        text_ = message;
    }

private:
    std::mutex lock_;
    // Refers to the caller's string, which must outlive the workers.
    std::string& text_;
};

struct TFormulaStatistics {
    float VMin, VMax, VBkg, VisMin, VisMax;
};

void BindStatistics(TMathCompiler& c, const TFormulaStatistics& s) {
    c.VMin = s.VMin;
    c.VMax = s.VMax;
    c.VBkg = s.VBkg;
    c.VisMin = s.VisMin;
    c.VisMax = s.VisMax;
}

// Distance from the middle, which lies between two pixels for an even size: size 4 gives -1.5,
// -0.5, 0.5, 1.5.
float CentreOffset(int i, int size) { return static_cast<float>(i - (size - 1) / 2.0); }

// Rows first..last handed out to the workers. Each compiles the formula into a compiler of its
// own; each row draws from a stream of its own, so rnd gives the same pixels for a seed at any
// thread count. bind sets what stays the same for every row, row(c, y) computes one row and
// answers whether the worker goes on.
template <class Bind, class Row>
void RunFormulaRows(const std::string& formula, int first, int last, TFormulaError& error, const Bind& bind,
                    const Row& row) {
    // Never more workers than rows, but at least one, so that even an empty range compiles the
    // formula and reports a syntax error.
    const int workers = std::clamp(last - first + 1, 1, std::max(1, ThreadCount()));
    // Drawn once, before the workers start, because the streams of all rows derive from it.
    const uint64_t seed = StreamSeed();
    // The shared row counter: fetch_add gives a row to exactly one worker, and a slow row holds up
    // only the worker that took it.
    std::atomic<int> next{first};
    ParallelFor(workers, [&](int) {
        TMathCompiler compiler;
        if (!compiler.Compile(formula)) {
            error.Set("Syntax");
            return;
        }
        bind(compiler);
        for (int y = next.fetch_add(1); y <= last; y = next.fetch_add(1)) {
            // Must come before the row is computed. Without it the random numbers would depend on
            // which rows this worker had done before.
            compiler.SeedRandom(DerivedSeed(seed, static_cast<uint64_t>(y)));
            // Ends this worker only; the others go on until their own row call answers false or
            // the rows run out.
            if (!row(compiler, y)) return;
        }
    });
}

uint16_t MaskLevel(double result) {
    // Rounds 0..1 to the 16-bit levels: 0.5 gives 32767.5 and so 32768. The limits are tested on
    // the double, since converting a value out of range to uint16_t is undefined.
    const double level = std::nearbyint(result * 65535);
    // NaN falls through both tests to 0.
    return level >= 65535 ? 65535 : level > 0 ? static_cast<uint16_t>(level) : 0;
}
} // namespace

// Computes the rows and columns within the target's mask bounds from the source, then blends with
// the source by the mask. On a syntax error or a stop errorText is set, rows already computed stay
// in the target, and the blend still runs.
void FormulaFilterBW(TBWImage& target, const TBWImage& source, const std::string& formula, float vmin, float vmax,
                     float vbkg, float vismin, float vismax, std::string& errorText) {
    // This formula returns the pixel itself, so a plain copy saves compiling and running it.
    if (TrimText(formula) == "v") {
        source.CopyDataTo(target);
        return;
    }
    TPlaneRect rect;
    target.GetMaskBounds(rect);
    const int width = target.Width(), height = target.Height();
    const TFormulaStatistics statistics{vmin, vmax, vbkg, vismin, vismax};
    TFormulaError error(errorText);
    // Bottom is the smaller row number and Top the larger, both included.
    RunFormulaRows(
        formula, rect.Bottom, rect.Top, error,
        [&](TMathCompiler& c) {
            c.Image = &source;
            c.M = 0;
            c.DimX = width;
            c.DimY = height;
            BindStatistics(c, statistics);
            UpdateProgress(height, 0);
        },
        [&](TMathCompiler& c, int y) {
            c.Y = y;
            c.Yc = CentreOffset(y, height);
            float* row = target.PixelAddr(0, y);
            for (int x = rect.Left; x <= rect.Right; ++x) {
                c.X = x;
                c.Xc = CentreOffset(x, width);
                c.R = c.A = 0;
                c.V = source.GetPixel(x, y);
                c.Execute();
                row[x] = static_cast<float>(c.GetResult());
            }
            // The progress hook answers false when the run is to end. The row just computed is
            // already stored by then.
            if (UpdateProgress(height, y)) return true;
            error.Set("Stop");
            return false;
        });
    target.MaskBlendRows(source, 0);
}

void FormulaFilter(TQImage& target, const TQImage& source, const std::string& text, std::string& errorText) {
    errorText.clear();
    std::string red, green, blue;
    SplitColorFormula(text, red, green, blue);
    auto run = [&](TBWImage& t, const TBWImage& s, const std::string& formula) {
        // The first error ends the work: planes not yet begun keep their contents and the text is
        // not overwritten.
        if (errorText.empty())
            FormulaFilterBW(t, s, formula, source.Minimum, source.Maximum, source.Background, source.DisplayLow,
                            source.DisplayHigh, errorText);
    };
    run(target.Plane1(), source.Plane1(), green);
    if (target.IsColor()) {
        run(target.RedPlane(), source.RedPlane(), red);
        run(target.BluePlane(), source.BluePlane(), blue);
    }
    UpdateProgress(1, 1);
}

// Computes a whole mask from the formula, with the image's first plane and the old mask as inputs.
// There is no progress call here, so a syntax error is the one failure that reaches errorText.
void MaskFormulaFilter(TQMask& target, const TQMask& source, const TQImage& image, std::string& errorText,
                       const std::string& formula) {
    errorText.clear();
    const int width = target.Width(), height = target.Height();
    // Has to precede the call of Values(), whose pointer the rows are computed from.
    if (width > 0 && height > 0) target.Allocate();
    const TBWImage& plane = image.Plane1();
    const TFormulaStatistics statistics{image.Minimum, image.Maximum, image.Background, image.DisplayLow,
                                        image.DisplayHigh};
    uint16_t* values = target.Values();
    TFormulaError error(errorText);
    RunFormulaRows(
        formula, 0, height - 1, error,
        [&](TMathCompiler& c) {
            c.Image = &plane;
            c.Mask = source.IsAllocated() ? &source : nullptr;
            c.DimX = width;
            c.DimY = height;
            BindStatistics(c, statistics);
        },
        [&](TMathCompiler& c, int y) {
            c.Y = y;
            c.Yc = CentreOffset(y, height);
            // Widened to 64 bits before the product, which could overflow an int for a large mask.
            uint16_t* row = values + static_cast<int64_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                c.X = x;
                c.Xc = CentreOffset(x, width);
                c.R = c.A = 0;
                c.V = plane.GetPixel(x, y);
                // Levels 0..65535 enter the formula as 0..1, and MaskLevel takes the result back
                // the same way.
                c.M = source.GetValueSafe(x, y) / 65535.0f;
                c.Execute();
                row[x] = MaskLevel(c.GetResult());
            }
            return true;
        });
    // The levels were written through the raw pointer, so the bounds are worked out afresh.
    if (values) target.UpdateBounds();
}
