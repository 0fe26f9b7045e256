#include "views/fGraph3dRules.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {


int Round(double x) { return static_cast<int>(std::nearbyint(x)); }

} // namespace

std::string Status3dText(double theta, int centreX, int centreY) {
    int tenths = Round(10 * theta / kDegree);
    if (tenths >= 3600) tenths -= 3600;
    return TranslateString("Angle") + "  =  " + FormatFixed(tenths / 10.0, 1) + " \xC2\xB0   X = " + FormatInt(centreX) +
           "  Y = " + FormatInt(centreY);
}

double TurnedAngle(double theta, double stepDegrees) {
    double turned = std::fmod(theta + stepDegrees * kDegree, 2 * std::numbers::pi);
    if (turned < 0) turned += 2 * std::numbers::pi;
    return turned;
}

void MoveAlongView(double theta, bool forwards, bool shift, int pictureWidth, int pictureHeight, int& centreX,
                   int& centreY) {
    const double reachY = shift ? pictureHeight / 8 + 2 : 4;
    const double reachX = shift ? pictureWidth / 8 + 2 : 4;
    const int d = Round(std::cos(-theta) * reachY);
    const int e = Round(std::sin(-theta) * reachX);
    const int sign = forwards ? 1 : -1;
    centreX += sign * e;
    centreY += sign * d;
}

double RotateDragAngle(double savedTheta, int startX, int currentX) {
    return savedTheta + 5 * ((startX - currentX) / 4) * kDegree;
}

void PanDragCentre(double theta, int startCentreX, int startCentreY, int startX, int startY, int currentX,
                   int currentY, int& centreX, int& centreY) {
    const int dx = (startX - currentX) / 3;
    const int dy = startY - currentY;
    const double c = std::cos(theta), s = std::sin(theta);
    centreX = startCentreX + Round(dx * c + dy * s);
    centreY = startCentreY - Round(-dx * s + dy * c);
}

std::string SequenceFrameName(const std::string& name, int frame) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot)
                                                                                                     : name;
    return stem + FormatIntZeroPadded(frame, 3) + ".bmp";
}

int SequenceFrameCount(double stepDegrees) {
    if (!(stepDegrees > 0)) return 0;
    const double step = stepDegrees * kDegree;
    int frames = 0;
    for (double turned = 0; turned < 2 * std::numbers::pi - step / 4; turned += step) ++frames;
    return frames;
}

void PictureSize(int clientWidth, int clientHeight, int panelHeight, int& width, int& height) {
    width = std::clamp(clientWidth - 10, 4, 1024);
    height = std::clamp(clientHeight - panelHeight - 10, 4, 1024);
}
