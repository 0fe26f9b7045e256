// The script's image functions: the host's active image window through the host callback, its
// pixels, header, statistics and astrometry, and the survey image of a field.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibNumeric.h"
#include "plugin/picamdesk/image/uBWIma.h"
#include "plugin/picamdesk/host/uCcdActive.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/remote/uVelmorixLink.h"
#include "plugin/script/uScriptFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

intptr_t ImageTextArgument(const TFParam& p, int i) { return reinterpret_cast<intptr_t>(ArgText(p, i).c_str()); }

// The host's answer to a request on the active image with a text.
void ImageTextRequest(TFParam& p, int code) {
    if (p.signature != sfS) return;
    ResultNumber(p, 0);
    if (const intptr_t image = RequireImage(p))
        ResultNumber(p, static_cast<double>(CallHost(code, image, ImageTextArgument(p, 0), 0)));
}

void ImageOpen(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNumber(p, CallHost(HOST_OPEN_FILE, ImageTextArgument(p, 0), 0, 0) != 0 ? 1 : 0);
}

void ImageClose(TFParam& p) {
    if (p.signature != sfNone) return;
    const intptr_t image = CallHost(HOST_FIND_IMAGE, HOST_FIND_ACTIVE, 0, 0);
    ResultNumber(p, image == 0 ? 0 : static_cast<double>(CallHost(HOST_CLOSE_IMAGE, image, 0, 0)));
}

void ImageSave(TFParam& p) { ImageTextRequest(p, HOST_SAVE_IMAGE); }

void ImageSaveView(TFParam& p) {
    if (p.signature != sfS) return;
    if (CallHost(HOST_VERSION, 0, 0, 0) <= 500) ResultFail(p, "SaveView requires QZ5 Service Pack 1");
    else ImageTextRequest(p, HOST_SAVE_VIEW);
}

void ImageRename(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNumber(p, 0);
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    // A name with a folder separator of either system is a full path.
    const bool inFolder = ArgText(p, 0).find_first_of("\\/") == std::string::npos;
    ResultNumber(p, static_cast<double>(CallHost(HOST_SET_FILE_NAME, image, ImageTextArgument(p, 0), inFolder ? 1 : 0)));
}

void ImageFileName(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultText(p, {});
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    const auto* name = reinterpret_cast<const char*>(CallHost(HOST_GET_FILE_NAME, image, 0, 0));
    ResultText(p, name != nullptr ? name : "");
}

void ImageUpdate(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (const intptr_t image = RequireImage(p)) CallHost(HOST_REFRESH, image, 1, 0);
}

void ImageMacro(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    const double slot = std::round(ArgNumber(p, 0));
    if (slot < 1 || slot > 4) ResultFail(p);
    else CallHost(HOST_APPLY_MACRO, image, static_cast<intptr_t>(slot), 0);
}

void ImageBlinkAlign(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (const intptr_t image = RequireImage(p)) ResultNumber(p, CallHost(HOST_BLINK, image, 0, 0) != 0 ? 1 : 0);
}

void ImageFlip(TFParam& p, int direction) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (const intptr_t image = RequireImage(p))
        ResultNumber(p, CallHost(HOST_FLIP, image, direction, 0) != 0 ? 1 : 0);
}

void ImageFlipH(TFParam& p) { ImageFlip(p, 1); }
void ImageFlipV(TFParam& p) { ImageFlip(p, 2); }

void ImageResize(TFParam& p) {
    if (p.signature != sfNN) return;
    ResultNumber(p, 0);
    if (const intptr_t image = RequireImage(p))
        ResultNumber(p, CallHost(HOST_AUTO_RESIZE, image, ArgInteger(p, 0), ArgInteger(p, 1)) != 0 ? 1 : 0);
}

void ImageFindSaveStars(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (RequireImage(p) != 0) CallHost(HOST_FIND_IMAGE, HOST_FIND_NONE, 0, 0);
}

void ImagePlateSolving(TFParam& p) {
    if (p.signature != sfNNN && p.signature != sfNNNN) return;
    ResultNumber(p, 0);
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    // Zeroed: the host refuses a record holding a value that is not finite, the unused one too.
    TPlateRequest request{};
    request.Ra = static_cast<float>(ArgNumber(p, 0) * 15);
    request.Dec = static_cast<float>(ArgNumber(p, 1));
    request.MinScore = static_cast<float>(ArgNumber(p, 2));
    const float range = p.signature == sfNNNN ? static_cast<float>(std::fmin(ArgNumber(p, 3), 14.9)) : 0.0f;
    request.RaRange = range;
    request.DecRange = range;
    ResultNumber(p, CallHost(HOST_PLATE_SOLVE, image, reinterpret_cast<intptr_t>(&request), 0) != 0 ? 1 : 0);
}

// RA in hours and Dec in degrees of the position (hundredths of a pixel); zeros without astrometry.
void SkyOfPixel(intptr_t image, intptr_t x, intptr_t y, double& raHours, double& dec) {
    raHours = static_cast<double>(CallHost(HOST_PIXEL_TO_RA, image, x, y)) / 100000 / 15;
    dec = static_cast<double>(CallHost(HOST_PIXEL_TO_DEC, image, x, y)) / 100000;
}

// The sky position of the image centre, or of the arguments' pixel.
bool ImagePosition(TFParam& p, double& raHours, double& dec) {
    if (p.signature != sfNone && p.signature != sfNN) return false;
    ResultNumber(p, 0);
    const intptr_t image = RequireImage(p);
    if (image == 0) return false;
    intptr_t x = 0, y = 0;
    if (p.signature == sfNN) {
        x = std::lround(ArgNumber(p, 0) * 100);
        y = std::lround(ArgNumber(p, 1) * 100);
    } else {
        int32_t width = 0, height = 0;
        CallHost(HOST_IMAGE_SIZE, image, reinterpret_cast<intptr_t>(&width), reinterpret_cast<intptr_t>(&height));
        x = static_cast<intptr_t>(width / 2) * 100;
        y = static_cast<intptr_t>(height / 2) * 100;
    }
    SkyOfPixel(image, x, y, raHours, dec);
    return true;
}

void ImageDistanceFrom(TFParam& p) {
    if (p.signature != sfNN) return;
    ResultNumber(p, 0);
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    int32_t width = 0, height = 0;
    CallHost(HOST_IMAGE_SIZE, image, reinterpret_cast<intptr_t>(&width), reinterpret_cast<intptr_t>(&height));
    double ra = 0, dec = 0;
    SkyOfPixel(image, static_cast<intptr_t>(width / 2) * 100, static_cast<intptr_t>(height / 2) * 100, ra, dec);
    if (ra == 0 && dec == 0) return;
    ResultNumber(p, AngularSeparation(ra * 15 * kDegree, ArgNumber(p, 0) * 15 * kDegree, dec * kDegree,
                                      ArgNumber(p, 1) * kDegree) / kDegree);
}

// The marked point, truncated; -1, -1 without one.
bool ImageMarkedPoint(TFParam& p, double& x, double& y) {
    if (p.signature != sfNone) return false;
    ResultNumber(p, 0);
    if (RequireImage(p) == 0) return false;
    if (SelectionCentre(x, y)) {
        x = std::trunc(x);
        y = std::trunc(y);
    } else {
        x = y = -1;
    }
    return true;
}

std::string ImageHeader(intptr_t image) {
    const auto* header = reinterpret_cast<const char*>(CallHost(HOST_GET_HEADER, image, 0, 0));
    return header != nullptr ? header : "";
}

void ImageGetKey(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNumber(p, 0);
    const intptr_t image = RequireImage(p);
    double value = 0;
    if (image != 0 && ReadHeaderNumber(ImageHeader(image), ArgText(p, 0), value))
        ResultNumber(p, value);
}

void ImageGetKeyText(TFParam& p) {
    if (p.signature != sfS) return;
    ResultText(p, {});
    const intptr_t image = RequireImage(p);
    std::string value;
    if (image != 0 && ReadHeaderText(ImageHeader(image), ArgText(p, 0), value))
        ResultText(p, value);
}

void ImageSetKey(TFParam& p) {
    if (p.signature != sfSS && p.signature != sfSN) return;
    ResultNone(p);
    const intptr_t image = RequireImage(p);
    if (image == 0) return;
    if (p.signature == sfSN) SetImageHeaderKey(image, ArgText(p, 0), "NUM%DAT", ArgNumber(p, 1));
    else SetImageHeaderKey(image, ArgText(p, 0), ArgText(p, 1), 0);
}

template <double TImageStatistics::*Field>
void ImageStatistic(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (RequireImage(p) != 0) ResultNumber(p, ActiveImageStatistics().*Field);
}

void ImageGetPixel(TFParam& p) {
    if (p.signature != sfNN) return;
    ResultNumber(p, 0);
    if (RequireImage(p) == 0) return;
    ResultNumber(p, ActiveImageView().Pixel(static_cast<int>(std::lround(std::clamp(ArgNumber(p, 0), -1e9, 1e9))),
                                            static_cast<int>(std::lround(std::clamp(ArgNumber(p, 1), -1e9, 1e9)))));
}

void ImageSetPixel(TFParam& p) {
    if (p.signature != sfNNN) return;
    ResultNone(p);
    if (RequireImage(p) == 0) return;
    ActiveImageView().SetPixel(static_cast<int>(std::lround(std::clamp(ArgNumber(p, 0), -1e9, 1e9))),
                               static_cast<int>(std::lround(std::clamp(ArgNumber(p, 1), -1e9, 1e9))),
                               static_cast<float>(ArgNumber(p, 2)));
}

// The link window tells the user itself when no survey viewer listens.
void ImageSurvey(TFParam& p) {
    if (p.signature != sfNNS) return;
    ResultNumber(p, 1);
    if (auto* link = dynamic_cast<TVelmorixLink*>(LinkWindow.data()))
        link->RequestSurveyImage(ArgText(p, 2), ArgNumber(p, 0), ArgNumber(p, 1));
}

} // namespace

void RegisterImageScriptFunctions() {
    RegisterScriptFunctions({
        {"image.open", ImageOpen},
        {"image.close", ImageClose},
        {"image.save", ImageSave},
        {"image.saveview", ImageSaveView},
        {"image.rename", ImageRename},
        {"image.filename$", ImageFileName}, {"image.filename", ImageFileName},
        {"image.update", ImageUpdate},
        {"image.macro", ImageMacro},
        {"image.blinkalign", ImageBlinkAlign},
        {"image.fliph", ImageFlipH}, {"image.flipv", ImageFlipV},
        {"image.resize", ImageResize},
        {"image.findsavestars", ImageFindSaveStars},
        {"image.findcoordinates", ImagePlateSolving}, {"image.platesolving", ImagePlateSolving},
        {"image.ra", ResultFirstOf<ImagePosition>}, {"image.dec", ResultSecondOf<ImagePosition>},
        {"image.radec", ResultBothOf<ImagePosition>},
        {"image.distancefrom", ImageDistanceFrom},
        {"image.getpointx", ResultFirstOf<ImageMarkedPoint>}, {"image.getpointy", ResultSecondOf<ImageMarkedPoint>},
        {"image.getpoint", ResultBothOf<ImageMarkedPoint>},
        {"image.getkey", ImageGetKey},
        {"image.getkey$", ImageGetKeyText}, {"image.getkeystring", ImageGetKeyText},
        {"image.setkey$", ImageSetKey}, {"image.setkey", ImageSetKey},
        {"image.maxvalue", ImageStatistic<&TImageStatistics::maximum>},
        {"image.minvalue", ImageStatistic<&TImageStatistics::minimum>},
        {"image.average", ImageStatistic<&TImageStatistics::mean>},
        {"image.standarddeviation", ImageStatistic<&TImageStatistics::sigma>},
        {"image.background", ImageStatistic<&TImageStatistics::median>},
        {"image.getpixel", ImageGetPixel},
        {"image.setpixel", ImageSetPixel},
        {"image.dss", ImageSurvey},
    });
}
