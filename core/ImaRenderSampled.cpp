#include "core/ImaRenderSampled.h"

#include "core/ImaColor.h"
#include "core/ImaRender.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cstring>

namespace {

// One band's gathered samples and their colours, the four sample sets of a smoothed view apart.
struct TBandScratch {
    std::vector<float> Green, Red, Blue;
    std::vector<uint32_t> Colours[4];
};

// Renders blocks of samples with one call of the routine each: its tables are set up once a call.
struct TBlockRenderer {
    const TRenderJob& Base;
    TRenderRoutine Routine;
    bool Colour;
    int ImageWidth;

    // The colours of the samples at columns of each of the plane rows, row after row, into out.
    void Render(const std::vector<int>& rows, const std::vector<int>& columns, TBandScratch& scratch,
                std::vector<uint32_t>& out) const {
        const size_t count = columns.size(), total = rows.size() * count;
        // At one to one the samples are runs of the rows' own pixels.
        const bool run = columns.back() - columns.front() == static_cast<int>(count) - 1 &&
                         std::adjacent_find(columns.begin(), columns.end(), [](int a, int b) { return b != a + 1; }) ==
                             columns.end();
        const auto gather = [&](const float* plane, std::vector<float>& into) {
            into.resize(total);
            float* to = into.data();
            for (const int row : rows) {
                const float* source = plane + int64_t{row} * ImageWidth;
                if (run)
                    std::memcpy(to, source + columns.front(), count * sizeof(float));
                else
                    for (size_t i = 0; i < count; ++i) to[i] = source[columns[i]];
                to += count;
            }
            return static_cast<const float*>(into.data());
        };
        TRenderJob job = Base;
        job.Green = gather(Base.Green, scratch.Green);
        if (Colour) {
            job.Red = gather(Base.Red, scratch.Red);
            job.Blue = gather(Base.Blue, scratch.Blue);
        }
        out.resize(total);
        job.Count = static_cast<int64_t>(total);
        job.Output = out.data();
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
    const TBlockRenderer renderer{base, DisplayRenderJob(image, UseSSE(), base), image.IsColor(), image.GetWidth()};
    const bool smoothed = grid.Smoothed();
    const int64_t shown = int64_t{rows} * static_cast<int64_t>(columns);
    ParallelForBands(
        rows,
        [&](int begin, int end) {
            TBandScratch scratch;
            if (!smoothed) {
                // A magnified view repeats its rows: each distinct one is rendered once.
                std::vector<int> distinct, index;
                for (int r = begin; r < end; ++r) {
                    if (r == begin || grid.Rows[r] != grid.Rows[r - 1]) distinct.push_back(grid.Rows[r]);
                    index.push_back(static_cast<int>(distinct.size()) - 1);
                }
                renderer.Render(distinct, grid.Columns, scratch, scratch.Colours[0]);
                for (int r = begin; r < end; ++r)
                    std::memcpy(pixels + r * stride, scratch.Colours[0].data() + index[r - begin] * columns,
                                columns * sizeof(uint32_t));
                return;
            }
            const std::vector<int> first(grid.Rows.begin() + begin, grid.Rows.begin() + end);
            const std::vector<int> second(grid.Rows2.begin() + begin, grid.Rows2.begin() + end);
            renderer.Render(first, grid.Columns, scratch, scratch.Colours[0]);
            renderer.Render(first, grid.Columns2, scratch, scratch.Colours[1]);
            renderer.Render(second, grid.Columns, scratch, scratch.Colours[2]);
            renderer.Render(second, grid.Columns2, scratch, scratch.Colours[3]);
            for (int r = begin; r < end; ++r) {
                uint32_t* out = pixels + r * stride;
                const size_t at = static_cast<size_t>(r - begin) * columns;
                for (size_t i = 0; i < columns; ++i)
                    out[i] = HalfSum(HalfSum(scratch.Colours[0][at + i], scratch.Colours[1][at + i]),
                                     HalfSum(scratch.Colours[2][at + i], scratch.Colours[3][at + i]));
            }
        },
        ThreadsForBytes(shown * (smoothed ? 128 : 32)));
}
