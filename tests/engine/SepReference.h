#pragma once
// The source extraction library as the outside truth of the star tests: its background map taken
// off a copy of the image, then its extraction, windowed positions and aperture sums on that copy.
#include "core/ImaColor.h"

extern "C" {
#include <sep.h>
}

#include <cmath>
#include <vector>

struct TSepSource {
    double X, Y, Flux;
    double Peak; // the highest pixel above the background
    int Pixels;
    int XPeak, YPeak; // where that pixel lies: a blend's barycentre may lie between its stars
};

class TSepFrame {
public:
    explicit TSepFrame(const TQImage& image, int box = 64) : width_(image.GetWidth()), height_(image.GetHeight()) {
        pixels_.resize(static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) pixels_[static_cast<std::size_t>(y) * width_ + x] = image.GetLuminance(x, y);
        sep_image sky = Image();
        sep_bkg* background = nullptr;
        if (sep_background(&sky, box, box, 3, 3, 0, &background) != 0) return;
        background_.resize(pixels_.size());
        sep_bkg_array(background, background_.data(), SEP_TFLOAT);
        sep_bkg_subarray(background, pixels_.data(), SEP_TFLOAT);
        rms_ = sep_bkg_globalrms(background);
        sep_bkg_free(background);
    }

    double GlobalRms() const { return rms_; }
    // The library's background map at a pixel: the sky it takes off before it measures.
    double Background(int x, int y) const {
        return background_.empty() ? 0 : background_[static_cast<std::size_t>(y) * width_ + x];
    }

    // Sources above threshold sigmas over at least minArea pixels, with the usual 3 x 3 filter and deblending.
    std::vector<TSepSource> Extract(double threshold = 1.5, int minArea = 5) const {
        std::vector<float> work = pixels_;
        sep_image sky = Image(work.data());
        const float filter[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        sep_catalog* catalogue = nullptr;
        std::vector<TSepSource> sources;
        if (sep_extract(&sky, static_cast<float>(threshold), SEP_THRESH_REL, minArea, filter, 3, 3, SEP_FILTER_CONV, 32,
                        0.005, 1, 1.0, &catalogue) != 0)
            return sources;
        for (int i = 0; i < catalogue->nobj; ++i)
            sources.push_back({catalogue->x[i], catalogue->y[i], catalogue->flux[i], catalogue->peak[i], catalogue->npix[i],
                               catalogue->xpeak[i], catalogue->ypeak[i]});
        sep_catalog_free(catalogue);
        return sources;
    }

    // The windowed centre of the star near (x, y), its window from the half-light radius as the
    // source extractor sets it; false when the library flags the measurement.
    bool Windowed(double x, double y, double& xw, double& yw) const {
        sep_image sky = Image();
        const double fraction = 0.5;
        double radius = 0;
        short flag = 0;
        if (sep_flux_radius(&sky, x, y, 30, 0, 5, 0, nullptr, &fraction, 1, &radius, &flag) != 0) return false;
        int iterations = 0;
        return sep_windowed(&sky, x, y, 2 / 2.35 * radius, 11, 0, &xw, &yw, &iterations, &flag) == 0;
    }

    // The background-subtracted sum over the pixels whose centres lie within r of (x, y).
    double PixelSum(double x, double y, double r) const {
        sep_image sky = Image();
        double sum = 0, error = 0, area = 0;
        short flag = 0;
        sep_sum_circle(&sky, x, y, r, 0, 1, 0, &sum, &error, &area, &flag);
        return sum;
    }

    // PixelSum less the area times the mean of the annulus rin..rout about the same centre, as the
    // library measures with a local background annulus.
    double PixelSumLessAnnulus(double x, double y, double r, double rin, double rout) const {
        sep_image sky = Image();
        double sum = 0, error = 0, area = 0, ring = 0, ringArea = 0;
        short flag = 0;
        sep_sum_circle(&sky, x, y, r, 0, 1, 0, &sum, &error, &area, &flag);
        sep_sum_circann(&sky, x, y, rin, rout, 0, 1, 0, &ring, &error, &ringArea, &flag);
        return ringArea > 0 ? sum - area * ring / ringArea : sum;
    }

private:
    sep_image Image(float* data = nullptr) const {
        sep_image sky{};
        sky.data = data != nullptr ? data : pixels_.data();
        sky.dtype = SEP_TFLOAT;
        sky.w = width_;
        sky.h = height_;
        sky.noiseval = rms_;
        sky.noise_type = SEP_NOISE_STDDEV;
        return sky;
    }

    int width_, height_;
    double rms_ = 1;
    std::vector<float> pixels_, background_;
};
