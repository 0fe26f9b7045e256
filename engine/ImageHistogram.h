#pragma once
// The histogram of an image as the histogram window shows and exports it, and the display levels
// as a transfer-function file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TQImage;

inline constexpr int kMaxHistogramBins = 2049;

// Three planes of counts (green or the only plane, red, blue); two spare entries past the last
// bin are the counter's working room.
struct TImageHistograms {
    std::array<int32_t, kMaxHistogramBins + 2> First{};
    std::array<int32_t, kMaxHistogramBins + 2> Second{};
    std::array<int32_t, kMaxHistogramBins + 2> Third{};
    int BinCount = 1;
};

// Counts every plane over low..high into binCount bins (kept in 10..2049). The red and blue
// planes of a colour image go to two workers when the image permits threads; the planes of a
// monochrome image leave Second and Third at 0.
void CountImageHistograms(TQImage& image, int binCount, double low, double high, TImageHistograms& histograms);

// "ADU - Count", then "value count" for every integer value 0..1000000 that occurs in the first
// plane (green for colour), a value v counting as round-half-even(v) when -0.5 < v < 1000000.5;
// lines end in CR LF.
std::string HistogramText(const TQImage& image);

// The transfer-function file: a title line, then "low high type".
std::string TransferFunctionText(float low, float high, int type);
// Any first line, then three numbers separated by blanks or line breaks. False for a missing or
// unreadable number, one that is not finite or a type beyond 32 bits.
bool ParseTransferFunction(std::string_view text, double& low, double& high, int& type);
