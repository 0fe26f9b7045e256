#include "core/ImaRenderSampled.h"

#include "core/ImaColor.h"
#include "core/ImaRender.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cstring>

namespace {

// One band's gathered samples and, for a smoothed view, the colours of its four sample sets.
struct TBandScratch {
    std::vector<float> Green, Red, Blue;
    std::vector<uint32_t> Corners[3];
};

struct TRowRenderer {
    const TRenderJob& Base;
    TRenderRoutine Routine;
    bool Colour;
    int ImageWidth;

    // The colours of the samples at columns of plane row into out.
    void Render(int row, const std::vector<int>& columns, TBandScratch& scratch, uint32_t* out) const {
        const size_t count = columns.size();
        const int64_t offset = int64_t{row} * ImageWidth;
        // At one to one the samples are the row's own pixels, read in place.
        const bool inPlace = columns.back() - columns.front() == static_cast<int>(count) - 1 &&
                             std::adjacent_find(columns.begin(), columns.end(), [](int a, int b) { return b != a + 1; }) ==
                                 columns.end();
        const auto gather = [&](const float* plane, std::vector<float>& into) {
            const float* source = plane + offset;
            if (inPlace) return source + columns.front();
            into.resize(count);
            for (size_t i = 0; i < count; ++i) into[i] = source[columns[i]];
            return static_cast<const float*>(into.data());
        };
        TRenderJob job = Base;
        job.Green = gather(Base.Green, scratch.Green);
        if (Colour) {
            job.Red = gather(Base.Red, scratch.Red);
            job.Blue = gather(Base.Blue, scratch.Blue);
        }
        job.Count = static_cast<int64_t>(count);
        job.Output = out;
        Routine(job);
    }
};

// The mean of two 0x00RRGGBB colours channel by channel, rounded down.
uint32_t HalfSum(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEu) >> 1); }

} // namespace

void RenderSampledView(const TQImage& image, const TSampleGrid& grid, uint32_t* pixels, std::ptrdiff_t stride) {
    const int rows = static_cast<int>(grid.Rows.size());
    const size_t columns = grid.Columns.size();
    if (rows == 0 || columns == 0 || !image.Plane1().IsAllocated()) return;
    TRenderJob base;
    const TRowRenderer renderer{base, DisplayRenderJob(image, UseSSE(), base), image.IsColor(), image.GetWidth()};
    const bool smoothed = grid.Smoothed();
    const int64_t shown = int64_t{rows} * static_cast<int64_t>(columns);
    ParallelForBands(
        rows,
        [&](int begin, int end) {
            TBandScratch scratch;
            for (int r = begin; r < end; ++r) {
                uint32_t* out = pixels + r * stride;
                if (!smoothed) {
                    // A magnified view repeats its rows.
                    if (r > begin && grid.Rows[r] == grid.Rows[r - 1])
                        std::memcpy(out, out - stride, columns * sizeof(uint32_t));
                    else
                        renderer.Render(grid.Rows[r], grid.Columns, scratch, out);
                    continue;
                }
                for (std::vector<uint32_t>& corner : scratch.Corners) corner.resize(columns);
                renderer.Render(grid.Rows[r], grid.Columns, scratch, out);
                renderer.Render(grid.Rows[r], grid.Columns2, scratch, scratch.Corners[0].data());
                renderer.Render(grid.Rows2[r], grid.Columns, scratch, scratch.Corners[1].data());
                renderer.Render(grid.Rows2[r], grid.Columns2, scratch, scratch.Corners[2].data());
                for (size_t i = 0; i < columns; ++i)
                    out[i] = HalfSum(HalfSum(out[i], scratch.Corners[0][i]), HalfSum(scratch.Corners[1][i], scratch.Corners[2][i]));
            }
        },
        ThreadsForBytes(shown * (smoothed ? 128 : 32)));
}
