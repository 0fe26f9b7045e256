#pragma once
// Slider positions and edit values of the live filter dialogs, and the ranges they derive from an
// image. Plain functions so the mappings are tested without a window.

// Opacity and other percentages: slider 0..1000, the edit shows (position + 5) div 10.
int PercentOfPosition(int position);
int PositionOfPercent(double value);

// Sigma-like values on a slider 0..1000 with an exponential curve onto 0..top.
double ExpValueOfPosition(int position, double top, double curvature);
int PositionOfExpValue(double value, double top, double curvature);
// The sigma edits step finely below 100 and by 1 from 100 up.
double SigmaIncrement(double sigma, double fineStep);

// Denoise sigma: slider 0..1000 onto 0..10 along a square law, 2 decimals.
double DenoiseSigmaOfPosition(int position);
int PositionOfDenoiseSigma(double value);

// Values shown as the slider position itself.
double PlainOfPosition(int position);
int PositionOfPlain(double value);

// Values shown at a tenth of the slider position (Delta R, angles, DDP sigma).
double TenthOfPosition(int position);
int PositionOfTenth(double value);

// The DDP threshold slider from percentile levels of the first plane: its ends, default and step.
struct TDdpThresholdRange {
    int Min = 0;
    int Max = 0;
    int Default = 0;
    int Increment = 1;
};
TDdpThresholdRange DdpThresholdRange(double p10, double p40, double p95, double dataMax);

// The gradient's offsets from its polar form and back (angles in degrees), rounded as shown.
void GradientOffsets(double radius, double angle, double& dx, double& dy);
void GradientPolar(double dx, double dy, double& radius, double& angle);

// The saturation dialog's sky band from the levels at 10 % and 60 % of the first plane: its ends
// (whole numbers unless the image holds float data) and the span the range slider moves them by.
struct TSkyRange {
    double Low = 0;
    double High = 0;
    double Span = 0;
};
TSkyRange SaturationSkyRange(double p10, double p60, bool floatData);
// An end of the band moved by the range slider (-100..200) in hundredths of the span.
double ShiftedSkyEnd(double stored, int position, double span, bool floatData);
