#pragma once
// Changing the pixel grid of images: resizing to any size with four interpolation methods (with
// supersampling when shrinking), and binning by 1.5, 2 or 3. Binned values are sums.
#include <cstdint>

class TBWImage;
class TQImage;

// Interpolation types of CopyResizeBW; the supersampling types replace the first three when shrinking.
enum : int32_t {
    rtBilinear = 0,
    rtGauss = 1,
    rtBicubic = 2,
    rtNearest = 3,
    rtSuper3x3 = 4,
    rtSuper5x5 = 5,
};

// Fills the target, already of the new size, from the source. False when the progress callback
// stopped it.
bool CopyResizeBW(TBWImage& target, const TBWImage& source, int32_t type);
// The target (already of the new size and colour mode) from the source: a bilinear halving is
// the exact 2 x 2 mean. The selection follows, and the target gets the source's properties with
// the solution scaled to its size. False when stopped.
bool ResizeImage(TQImage& target, const TQImage& source, int32_t type);

// Modes: 1 to 2/3 of the size, 2 half, 3 a third. Throws std::invalid_argument("Binning mode")
// for any other mode.
void BinPlane(TBWImage& target, const TBWImage& source, int32_t mode);
// Every plane binned into the target (already of the binned size); the selection, properties and
// solution follow. Nothing for a mode outside 1..3.
void BinImage(TQImage& target, const TQImage& source, int32_t mode);
