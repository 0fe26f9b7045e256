#pragma once
// The rules of the mask smoothing dialog: its two slider maps and the computation from the backup
// mask onto the prepared view bitmap.
class TBitmap;
class TQMask;

// Smoothing 0..100 on a slider of 0..1000, fine steps at the low end.
double SmoothFromPosition(int position);
int SmoothPosition(double value);

// Truncation 0..0.9999 on a logarithmic slider of 0..5000 (10^-5 .. 1).
double TruncateFromPosition(int position);
int TruncatePosition(double value);

// Each 32-bit pixel's B, G, R becomes the luminance (2G + R + B) in its top ten bits, the low 22
// bits zero, for the grey mask painted over it.
void PrepareLuminance(TBitmap& bitmap);

// mask := backup smoothed with sigma 0.6 x smooth, values at or below round(truncate x 65535)
// cleared, painted over the prepared view. Throws "Mask Gauss Size" when the sizes differ.
void ComputeSmoothedMask(const TQMask& backup, TQMask& mask, double smooth, double truncate, TBitmap& view);
