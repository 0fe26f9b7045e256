/*
 * Builds the status bar texts for an image and for the pixel or star under the mouse, and sends
 * them to the main window. The text builders only read the image and an optional star, where a
 * null star means the plain pixel. The two Write functions collect those inputs from the document
 * and pass the results on through one helper, as kind 1 for the left label and kind 2 for the
 * right one.
 */
#include "views/MainChildStatus.h"

#include "core/ImaColor.h"
#include "core/ImaWcsSky.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibStrings.h"
#include "engine/Astrometry.h"
#include "engine/SkyFormat.h"
#include "engine/StarList.h"
#include "views/VelmoDocument.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees per radian times 60 minutes per degree.
constexpr double kRadianToArcMinute = 57.29577951308232 * 60;

// Translated at its first use and kept for the run.
const std::string& WordValue() {
    static const std::string word = TranslateString("Value");
    return word;
}

// An angle that is infinite or not a number shows as 0 instead of spoiling the text.
double FieldArcMinutes(double radians) {
    const double minutes = radians * kRadianToArcMinute;
    return std::isfinite(minutes) ? minutes : 0;
}

// Gives the position twice, first in degrees and then in hours or degrees with minutes and
// seconds.
std::string SkyTexts(double ra, double dec) {
    return " = " + FormatDegrees(ra) + " " + FormatSignedDegrees(dec) + "   " + FormatRaHms3(ra) + " " +
           FormatDecDms2(dec);
}

// An image whose header has galactic or ecliptic axes shows their longitude and latitude too.
std::string FrameTexts(const TQImage& image, double ra, double dec) {
    const TSkyFrame frame = HeaderSkyFrame(image.Header());
    if (frame == TSkyFrame::Equatorial) return {};
    double lon = 0, lat = 0;
    EquatorialToFrame(frame, ra, dec, lon, lat);
    return "   " + TranslateString(frame == TSkyFrame::Galactic ? "l b" : "Ecl. lon lat") + " = " + FormatDegrees(lon) +
           " " + FormatSignedDegrees(lat);
}

void Show(const TVelmoDocument& document, const std::string& text, int kind) {
    // Without a main window the text is dropped.
    if (TMainWindowHooks* main = document.MainForm()) main->ShowStatusMessage(text, kind, false);
}

} // namespace

int64_t StatusRamMegabytes(int64_t width, int64_t height, bool colour) {
    // Counts 12 bytes per pixel for colour and 4 otherwise. The added 700001 makes the division
    // round up from a remainder of 299999 on: a colour image of 1000 x 1000 gives 12, a mono one
    // of 1024 x 1024 gives 4194304 + 700001 and so 4.
    return (width * height * (colour ? 12 : 4) + 700001) / 1000000;
}

std::string StatsRightText(const TQImage& image, bool withField) {
    std::string text = "Dim.X = " + FormatInt(image.GetWidth()) + "    Dim.Y = " + FormatInt(image.GetHeight()) +
                       "    RAM = " +
                       FormatInt(StatusRamMegabytes(image.GetWidth(), image.GetHeight(), image.IsColor())) + " Mb";
    if (withField)
        text += "      " + TranslateString("Field") + " = " +
                FormatFixedWidth(FieldArcMinutes(FieldWidthAngle(image)), 1, 3) + "' x " +
                FormatFixedWidth(FieldArcMinutes(FieldHeightAngle(image)), 1, 3) + "'";
    return text;
}

std::string PixelRightText(const TQImage& image, int x, int y, const TStarItem* star, bool photometryEnabled) {
    std::string text;
    // The star's values go in front of the pixel's. The magnitude needs both photometry switched
    // on and a value in the star; ADU and FWHM appear for any star passed in.
    if (star) {
        if (photometryEnabled && star->HasMag) text += "Mag = " + FormatFixedWidth(star->Mag, 2, -5) + " ";
        text += "  ADU = " + FormatGeneral(star->Adu, 9) + "   FWHM = " + FormatFixedWidth(star->FwhmX, 1, 3) + " " +
                FormatFixedWidth(star->FwhmY, 1, 3) + "        ";
    }
    text += "X = " + FormatInt(x) + "   Y = " + FormatInt(y) + "   " + WordValue() + " = " +
            FormatValue(image.GetLuminance(x, y));
    // For a colour image the single value is still the luminance, and the three channels follow in
    // brackets.
    if (image.IsColor()) {
        float red = 0, green = 0, blue = 0;
        image.GetPixelRGB(x, y, red, green, blue);
        text += "  [R = " + FormatValue(red) + "  G = " + FormatValue(green) + "  B = " + FormatValue(blue) + "]";
    }
    return text;
}

std::string PixelLeftText(const TQImage& image, int x, int y, const TStarItem* star, bool astrometryEnabled) {
    if (!star) {
        // With neither a star nor astrometry there is no position to give, so the left text is
        // empty.
        if (!astrometryEnabled) return {};
        double ra = 0, dec = 0;
        image.PixelToSky(x, y, ra, dec);
        return TranslateString("RA DEC") + SkyTexts(ra, dec) + FrameTexts(image, ra, dec);
    }
    const std::string word = TranslateString("Star");
    // A star without sky coordinates, or with astrometry switched off, falls back to its centroid
    // in pixels.
    if (astrometryEnabled && star->HasCoords)
        return word + SkyTexts(star->Ra, star->Dec) + FrameTexts(image, star->Ra, star->Dec);
    return word + "  cx,cy = " + FormatFixedWidth(star->Xc, 2, 4) + " , " + FormatFixedWidth(star->Yc, 2, 4);
}

void WriteStatsInMainPanel(const TVelmoDocument& document) {
    Show(document, document.SelectionStatusText(), 1);
    Show(document, StatsRightText(document.Image(), document.AstrometryEnabled()), 2);
}

void WriteXYToPanels(const TVelmoDocument& document, int x, int y, bool starFlag, bool gestureRunning) {
    // The zoom window passes its own coordinates: keep them on the image.
    x = std::clamp(x, 0, std::max(document.Width() - 1, 0));
    y = std::clamp(y, 0, std::max(document.Height() - 1, 0));
    const TStarItem* star = nullptr;
    if (starFlag && !gestureRunning) {
        // A negative index means no star within reach, and the pixel alone is described. The
        // pointer refers into the document's star list and is used only until this call ends.
        const int index = document.Stars().FindNear(x, y, 3);
        if (index >= 0) star = &document.Stars()[index];
    }
    Show(document, PixelRightText(document.Image(), x, y, star, document.PhotometryEnabled()), 2);
    // During a gesture PBoxMouseMove writes the dragger's own text to the left label, which a
    // position text would overwrite.
    if (gestureRunning) return;
    Show(document, PixelLeftText(document.Image(), x, y, star, document.AstrometryEnabled()), 1);
}
