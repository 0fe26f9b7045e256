#include "dialogs/measure/CentreRules.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "engine/Astrometry.h"
#include "views/DocumentServices.h"

#include <cctype>

bool ParseCentreText(const std::string& text, TObjectLookup* lookup, double& ra, double& dec) {
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    std::string name = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    name += ' ';
    double r = 0, d = 0;
    const bool isName = name.find_first_of("IMNU") == 0;
    const bool read = isName ? lookup != nullptr && lookup->FindObjectByName(name, r, d) : ParseRaDec(text, r, d);
    if (!read) return false;
    ra = r;
    dec = d;
    return true;
}

double FieldArcmin(double focalMm, double widthMm) { return RoundHalfEven(widthMm / focalMm * 3438 * 10) / 10; }

bool FovFromHeader(const TFitsStrings& header, double& focalMm, double& widthMm) {
    bool hasFocal = false, hasScale = false, hasPixel = false, hasWidth = false;
    double focal = GetFitsReal(header, "FOCALLEN", hasFocal);
    const double scale = GetFitsReal(header, "PLTSCALE", hasScale);
    if (!(hasFocal && focal > 0) && hasScale && scale > 0) {
        focal = 206265 / scale;
        hasFocal = true;
    }
    const double width = GetFitsReal(header, "XPIXSZ", hasPixel) * GetFitsReal(header, "NAXIS1", hasWidth) / 1000;
    const bool focalRead = hasFocal && focal >= 10 && focal <= 100000;
    const bool widthRead = hasPixel && hasWidth && width >= 1 && width <= 100;
    if (focalRead) focalMm = focal;
    if (widthRead) widthMm = width;
    return focalRead || widthRead;
}

int StarCountStep(int count) { return count < 10 ? 1 : (count % 2 != 0 ? 1 : 2); }

bool ImageFieldArcmin(const TQImage& image, double& fieldArcmin) {
    if (image.AstroValid) {
        // From the left edge to the right one through the middle row; pixel centres lie on whole numbers.
        const double y = (image.GetHeight() - 1) / 2.0;
        double raA = 0, decA = 0, raB = 0, decB = 0;
        image.PixelToSky(-0.5, y, raA, decA);
        image.PixelToSky(image.GetWidth() - 0.5, y, raB, decB);
        fieldArcmin = AngularDistance(raA * kDegree, raB * kDegree, decA * kDegree, decB * kDegree) / kDegree * 60;
        return true;
    }
    double focal = 0, width = 0;
    FovFromHeader(image.Header(), focal, width);
    if (focal <= 0 || width <= 0) return false;
    fieldArcmin = FieldArcmin(focal, width);
    return true;
}
