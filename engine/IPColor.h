#pragma once
// Colour module: colour images from the raw plane of a one-shot colour sensor (Bayer demosaic at
// full and half resolution, synthesis for cyan-magenta-yellow-green sensors), white balance,
// trichromy from three monochrome images, luminance combination (LRGB), hue and saturation.
//
// Raw planes are read with row 0 first, x the column; reads past the raw plane's edges are
// mirrored. Bayer patterns name where blue and red sit in each 2 x 2 cell (green at the other two):
//   0: blue at even x, even y; red at odd x, odd y     1: blue odd, odd;  red even, even
//   2: blue at even x, odd y;  red at odd x, even y    3: blue odd, even; red even, odd
// Demosaic modes: 0 binning 2x2, 1 bilinear, 2 two gradients, 3 four gradients (1 to 3 full size),
// 4 green, 5 red, 6 blue, 7 grey (monochrome half size).
// Results do not depend on the thread count nor on the SSE switch.
#include <cstdint>

class TBWImage;
class TQImage;
class TBitmap;
class TFitsStrings;

// Demosaic into image, sized by AllocateDemosaicImage: modes 1 to 3 at full size when the image's
// first plane has raw's size, every other case as DemosaicHalf (modes 1 to 3 then as mode 0).
void DemosaicImage(TQImage& image, const TBWImage& raw, int pattern, int mode);
// Full-resolution demosaic of a raw plane of image's size, methods 1 to 3 as modes 1 to 3. Nothing
// for a monochrome image, another size or a method outside 1..3.
void GRGBSynth1x1(TQImage& image, const TBWImage& raw, int pattern, int method);
// One output pixel per 2 x 2 cell; nothing unless raw is at least twice the image's size.
void DemosaicHalf(TQImage& image, const TBWImage& raw, int pattern, int mode);
// Modes 1 to 3 keep the size, others halve it; modes 4 to 7 are monochrome.
void AllocateDemosaicImage(TQImage& image, int width, int height, int mode);
// Whether a demosaic mode makes a colour image, and the size it makes from a raw size.
bool DemosaicIsColour(int mode);
void DemosaicSize(int mode, int rawWidth, int rawHeight, int& width, int& height);
// Removes the cards that describe a colour-filter mosaic (BAYERPAT, XBAYROFF, YBAYROFF) from the
// header of a demosaiced result, so that nothing demosaics it again; every other card stays.
void DeleteBayerKeys(TFitsStrings& header);

// Red, green, blue of one cyan-magenta-yellow-green cell with samples P0 = raw(x, y),
// P1 = raw(x+1, y), P2 = raw(x, y+1) and case 2 ((yPhase + y) mod 4) + ((xPhase + x) mod 2).
void CmyCellColour(int cellCase, float p0, float p1, float p2, float& red, float& green, float& blue);
// Complementary-colour synthesis at full resolution; image has raw's size and is colour.
void CmySynthesis1x1(TQImage& image, const TBWImage& raw, int xPhase, float antiAlias, int yPhase, bool deinterlace,
                     bool lowPass, bool highPass);
// The same from 2 x 2 cells; filtered works on a frame of row-pair means ("1x1 filtered").
void CmySynthesis2x2(TQImage& image, const TBWImage& raw, int xPhase, float antiAlias, int yPhase, bool lowPass,
                     bool highPass, bool deinterlace, bool filtered);
// Raises the background levels of the three planes to red's (1), blue's (2), green's (0 and other
// positive values) or, for a negative reference, the largest. Colour images only.
void EqualizeBackgrounds(TQImage& image, int reference);
// Each pixel's luminance becomes the raw plane's local level, its colour ratios kept.
void LuminanceFromRaw(TQImage& image, const TBWImage& raw, bool sharpen);

// Levels subtracted first (biases), multipliers, and the mean bias added back.
struct TWhiteBalanceData {
    float MulR = 1;
    float MulG = 1;
    float MulB = 1;
    float BiasR = 0;
    float BiasG = 0;
    float BiasB = 0;
    float MeanBias = 0;
};

void SetWhiteBalanceMul(TWhiteBalanceData& data, float mulRed, float mulGreen, float mulBlue);
void SetWhiteBalanceBias(TWhiteBalanceData& data, float biasRed, float biasGreen, float biasBlue);
void ResetWhiteBalance(TWhiteBalanceData& data);
// Black level of a plane from 30000 sorted samples.
float PlaneBlackLevel(const TBWImage& plane);
// Methods 0 RGB, 1 average, 2 minimum, 3 none, 4 user defined; others leave data alone.
void ComputeWhiteBalanceBias(const TQImage& image, int method, TWhiteBalanceData& data);
// Methods 0 average, 1 adaptive, 2 histogram, 3 white point, 4 none, 5 user defined.
void ComputeWhiteBalanceMul(const TQImage& image, int method, TWhiteBalanceData& data);
// Bias, then multipliers from source; target := (source - bias) * multiplier + MeanBias per plane.
void WhiteBalanceImage(TQImage& target, const TQImage& source, int mulMethod, int biasMethod,
                       TWhiteBalanceData& data);

// target(x, y) := bilinear source at the point rotated about the centre and shifted back by
// (dx, dy); rotation is the displacement in pixels at 80 % of the half diagonal.
void RotateAndShiftBW(TBWImage& target, const TBWImage& source, double dx, double dy, double rotation);
// Colour target from three monochrome images (each may be null), red and blue aligned on green;
// with cmy the three are cyan, magenta and yellow.
void TrichromyCombine(TQImage& target, const TQImage* red, const TQImage* green, const TQImage* blue, float dxR,
                      float dyR, float rotR, float dxB, float dyB, float rotB, bool cmy);
// Clamps target to [min(0, smallest minimum), largest maximum raised to 2^k - 1].
void ClampTrichromyRange(const TQImage* red, const TQImage* green, const TQImage* blue, TQImage& target);
// Luminance with the colour of a 32-bit rendering of the colour image, in a Lab-like space.
void LumCombine(TQImage& target, const TQImage& luminance, const TBitmap& colour, float low, float high);
// Saturation as a fraction, hue in turns; the sky (by green level) protected between two levels.
void HueSaturateFilter(TQImage& target, const TQImage& source, bool protectSky, float hue, float saturation,
                       float skyLower, float skyUpper);
