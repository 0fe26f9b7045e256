#pragma once
// A read-mostly view over one float plane of a host image (row-major, not owned), with the
// neighbourhood statistics that find and judge stars.
#include <cstdint>

class TBWImageView {
public:
    TBWImageView();
    // Sizes below 1 become 1.
    void Attach(int width, int height, float* pixels);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return width_ * height_; }
    // Increases with every view made in the run.
    int Identity() const { return identity_; }

    // The outside value (0) beyond the plane.
    float Pixel(int x, int y) const;
    void SetPixel(int x, int y, float value);
    // Negative coordinates mirrored; those beyond the last index reflect as 2 × size − c − 2.
    float MirroredPixel(int x, int y) const;
    // The three smallest of the 2 × 2 block at (x, y), summed: a lone hot pixel drops out.
    float SmoothedPixel(int x, int y) const;
    void CopyRow(int x, int y, int n, int destinationStart, float* destination) const;
    // The median of the size × size box around (x, y); size 1 the pixel, beyond 99 zero.
    float MedianValue(int x, int y, int size) const;
    void SumAndSigma(double& sum, double& sigma) const;
    // Values beyond 1e25 in magnitude (and not-a-number) become 0 first.
    void MinMaxClean(float& minimum, float& maximum);
    void MinMax(float& minimum, float& maximum) const;
    float MedianEstimate() const;
    void LocalBackground(int x, int y, int inner, int box, bool evenOnly, float& median, float& noise) const;

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_ && pixels_ != nullptr; }
    float At(int x, int y) const { return pixels_[x + static_cast<int64_t>(y) * width_]; }
    int width_ = 16, height_ = 16, identity_ = 0;
    float* pixels_ = nullptr;
};
