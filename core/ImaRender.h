#pragma once
// Turning float planes into 0x00RRGGBB pixels through the display range and look-up tables.
// Each row routine renders the pixels of one job in the planes' own order (image row 0 first),
// which is the memory order of a bottom-up bitmap. The SSE routines give exactly the levels of the
// scalar ones, including for NaN and infinite values.
#include "core/ImaVisu.h"

#include <cmath>
#include <cstdint>

class TQImage;

// One record per thread; the caller owns it.
struct TRenderJob {
    int64_t Count = 0;
    // Set to 1 by the SSE colour routines as their last action.
    int32_t Done = 0;
    float Scale = 0, Low = 0, High = 0;
    // 4096 bytes; for the per-channel routines three banks of 4096 in plane order green, red, blue.
    const uint8_t* Table = nullptr;
    uint32_t* Output = nullptr;
    // Planes 2, 1 and 3; a monochrome image fills only Green, with plane 1.
    const float* Red = nullptr;
    const float* Green = nullptr;
    const float* Blue = nullptr;
    const uint32_t* Palette = nullptr;
    // Per-channel routines only: the ranges of red and blue (Scale, Low and High are green's).
    float ScaleRed = 0, LowRed = 0, HighRed = 0;
    float ScaleBlue = 0, LowBlue = 0, HighBlue = 0;
};

// The look-up step of a value: 0 unless v exceeds low (so NaN gives 0), the last step at or above
// high, else round((v - low) * scale) kept inside the table.
inline int DisplayStep(float v, float low, float high, float scale) {
    if (!(v > low)) return 0;
    if (v >= high) return kVisuLutLast;
    float t = (v - low) * scale;
    t = t > 0 ? t : 0;
    t = t < kVisuLutLast ? t : static_cast<float>(kVisuLutLast);
    return static_cast<int>(std::nearbyint(t));
}

void RenderColorRows(TRenderJob& job, bool invert);
void RenderColorRowsSSE(TRenderJob& job);
void RenderColorRowsSSEInv(TRenderJob& job);
void RenderMonoRows(TRenderJob& job, bool usePalette);
void RenderMonoRowsSSE(TRenderJob& job);
void RenderMonoRowsSSEPal(TRenderJob& job);
// The SSE routines' pixels, eight at a time; only where the processor has AVX2.
void RenderMonoRowsAVX2(TRenderJob& job);
void RenderMonoRowsAVX2Pal(TRenderJob& job);
void RenderRGBLevelsRows(TRenderJob& job);
void RenderRGBLevelsRowsSSE(TRenderJob& job);

// The first count div 2 pixels.
void HalveRenderJob(TRenderJob& job);
// For a copy taken before halving: the remaining pixels.
void SecondHalfRenderJob(TRenderJob& job);
using TRenderRoutine = void (*)(TRenderJob&);
// Fills job with the image's display range, tables and planes (not Count nor Output) and gives the
// routine that renders it: the vector one when vector is set and the processor has it.
TRenderRoutine DisplayRenderJob(const TQImage& image, bool vector, TRenderJob& job);

// Renders job with routine; with split, in parts of a few thousand pixels on the pool's threads.
void RunRenderJob(TRenderJob& job, bool split, void (*routine)(TRenderJob&));

// Colour of one pixel from its plane values (red and blue unused for a monochrome image) for a
// caller's scale: the packed palette colour of a monochrome image; for a colour image the levels as
// 0x00RRGGBB, the negative under palette type 1.
uint32_t DisplayColour(const TQImage& image, double scale, float green, float red, float blue);

inline void ClampByte(int& v) { v = v < 0 ? 0 : (v > 255 ? 255 : v); }
// Adds to the channels of 0x00RRGGBB, each kept to 0..255.
void AddRGB(uint32_t& colour, int dr, int dg, int db);
