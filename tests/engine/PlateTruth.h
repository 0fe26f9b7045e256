#pragma once
// The outside truths of the real frames: a FITS header (NAME.wcs beside the frame) of a TAN
// solution with SIP distortion, read and evaluated here, and the frames themselves as the
// program's readers give them.
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/LibNumeric.h"
#include "engine/Astrometry.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

struct TSipTruth {
    double Crpix1 = 0, Crpix2 = 0, Crval1 = 0, Crval2 = 0;
    double Cd11 = 0, Cd12 = 0, Cd21 = 0, Cd22 = 0;
    std::map<std::pair<int, int>, double> A, B;
    int Width = 0, Height = 0;
    // JPEG and PNG rows are stored top first; the program's row 0 is the bottom one.
    bool TopFirst = false;

    // Right ascension and declination (degrees) of the program's pixel (x, y).
    void PixelToSky(double x, double y, double& ra, double& dec) const {
        const double fy = TopFirst ? Height - 1 - y : y;
        const double u = x + 1 - Crpix1, v = fy + 1 - Crpix2;
        double du = 0, dv = 0;
        for (const auto& [pq, c] : A) du += c * std::pow(u, pq.first) * std::pow(v, pq.second);
        for (const auto& [pq, c] : B) dv += c * std::pow(u, pq.first) * std::pow(v, pq.second);
        const double xi = Cd11 * (u + du) + Cd12 * (v + dv), eta = Cd21 * (u + du) + Cd22 * (v + dv);
        StandardToSky(xi * kDegree, eta * kDegree, Crval1 * kDegree, Crval2 * kDegree, ra, dec);
        ra /= kDegree;
        dec /= kDegree;
    }
    // The program's pixel of a sky position (degrees), by Newton's steps from the centre.
    void SkyToPixel(double ra, double dec, double& x, double& y) const {
        x = Width / 2.0;
        y = Height / 2.0;
        for (int step = 0; step < 20; ++step) {
            double r0 = 0, d0 = 0, r1 = 0, d1 = 0, r2 = 0, d2 = 0;
            PixelToSky(x, y, r0, d0);
            PixelToSky(x + 1, y, r1, d1);
            PixelToSky(x, y + 1, r2, d2);
            const double c = std::cos(d0 * kDegree);
            const auto wrap = [](double d) { return std::remainder(d, 360.0); };
            const double a11 = wrap(r1 - r0) * c, a12 = wrap(r2 - r0) * c, a21 = d1 - d0, a22 = d2 - d0;
            const double bx = wrap(ra - r0) * c, by = dec - d0, det = a11 * a22 - a12 * a21;
            if (det == 0) return;
            x += (a22 * bx - a12 * by) / det;
            y += (a11 * by - a21 * bx) / det;
        }
    }
    // Arc-seconds per pixel.
    double Scale() const { return 3600 * std::sqrt(std::fabs(Cd11 * Cd22 - Cd12 * Cd21)); }
};

// The cards of a FITS header file; false when it cannot be read.
inline bool ReadSipTruth(const std::string& path, bool topFirst, TSipTruth& truth) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::map<std::string, double> cards;
    for (std::size_t at = 0; at + 80 <= text.size(); at += 80) {
        const std::string card = text.substr(at, 80);
        if (card.compare(8, 2, "= ") != 0) continue;
        std::string key = card.substr(0, 8);
        key.erase(key.find_last_not_of(' ') + 1);
        cards[key] = std::strtod(card.c_str() + 10, nullptr);
    }
    if (!cards.contains("CRVAL1") || !cards.contains("CD1_1")) return false;
    truth.Crpix1 = cards["CRPIX1"];
    truth.Crpix2 = cards["CRPIX2"];
    truth.Crval1 = cards["CRVAL1"];
    truth.Crval2 = cards["CRVAL2"];
    truth.Cd11 = cards["CD1_1"];
    truth.Cd12 = cards["CD1_2"];
    truth.Cd21 = cards["CD2_1"];
    truth.Cd22 = cards["CD2_2"];
    truth.Width = static_cast<int>(cards["IMAGEW"]);
    truth.Height = static_cast<int>(cards["IMAGEH"]);
    truth.TopFirst = topFirst;
    for (const auto& [key, value] : cards)
        if (key.size() == 5 && (key[0] == 'A' || key[0] == 'B') && key[1] == '_' && key[3] == '_' &&
            std::isdigit(static_cast<unsigned char>(key[2])) && std::isdigit(static_cast<unsigned char>(key[4])))
            (key[0] == 'A' ? truth.A : truth.B)[{key[2] - '0', key[4] - '0'}] = value;
    return true;
}

// The solution's separation from the truth over a 9 x 9 grid of the image, arc-seconds rms.
inline double SolutionRmsAgainst(const TQImage& image, const TSipTruth& truth) {
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            const double x = (image.GetWidth() - 1) * i / 8.0, y = (image.GetHeight() - 1) * j / 8.0;
            double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
            truth.PixelToSky(x, y, ra1, dec1);
            image.PixelToSky(x, y, ra2, dec2);
            const double d = AngularDistance(ra1 * kDegree, ra2 * kDegree, dec1 * kDegree, dec2 * kDegree) / kDegree * 3600;
            sum += d * d;
            ++n;
        }
    return std::sqrt(sum / n);
}

// A frame of the shared real data, read by the program's readers, with its truth beside it.
inline bool LoadTruthFrame(const std::string& path, TQImage& image, TSipTruth& truth) {
    LoadImageFile(path, nullptr, image);
    if (image.GetWidth() <= 16) return false;
    const std::string extension = std::filesystem::path(path).extension().string();
    const bool topFirst = extension == ".jpg" || extension == ".png";
    return ReadSipTruth(std::filesystem::path(path).replace_extension(".wcs").string(), topFirst, truth);
}
