/*
 * Turns the results and the input of a calibration review into label texts, actions and a star
 * position. A key or wheel turn becomes a TReviewAction; TPreConfirmRules::Apply carries out the
 * brightness and marker ones and returns false for the rest, which stay with its caller. Reset
 * clears the answer and the brightness steps but keeps the marker and the box size, so both carry
 * over to the next image, where AcceptedStar reads them.
 */
#include "views/fPreConfirmRules.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <Qt>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string ReviewShiftText(double dx, double dy) {
    if (std::fabs(dx) >= 9999) return UpperCaseAscii(TranslateString("Error") + " !");
    if (dx == 0 && dy == 0) return "-";
    char text[64];
    // Adding 0.0 turns the negative zero of a negated 0 into plain zero, so a shift of (0, 3)
    // reads 0.00 and -3.00, not -0.00.
    std::snprintf(text, sizeof text, "dx, dy = %4.2f  %4.2f", -dx + 0.0, -dy + 0.0);
    return text;
}

std::string ReviewStatusText(bool alignmentFailed, bool rejected, double darkScale, double flatDarkScale) {
    if (rejected) return TranslateString("Skip") + " (" + TranslateString("Reject bad images") + ")";
    std::string text = alignmentFailed ? "- " : "OK ";
    if (darkScale != 0 || flatDarkScale != 0) {
        text += darkScale != 0 ? "(DFO) " + FormatFixed(darkScale, 4) + " " : "-";
        text += " / ";
        text += flatDarkScale != 0 ? "(DFOF) " + FormatFixed(flatDarkScale, 4) : "-";
    }
    return text;
}

std::string ReviewFileText(const std::string& fileName) { return ShortenText(fileName, 32); }

std::string CentroidText(int size) { return TranslateString("Centroid") + ": " + std::to_string(size) + " pixels"; }

int StepCentroidSize(int size, bool larger) {
    // From 1 the size stays odd: 97 goes to 99, then to 109. Down from 99 the step is already 10
    // and gives 89, so going down does not retrace the sizes passed going up.
    const int step = size >= 99 ? 10 : 2;
    return std::clamp(larger ? size + step : size - step, 1, 999);
}

TReviewAction ReviewKeyAction(int key, bool shift, bool keypad) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TReviewAction::Accept;
    case Qt::Key_Escape: return TReviewAction::Skip;
    case Qt::Key_PageUp: return shift ? TReviewAction::LowDown : TReviewAction::HighDown;
    case Qt::Key_PageDown: return shift ? TReviewAction::LowUp : TReviewAction::HighUp;
    case Qt::Key_Left: return TReviewAction::MarkerLeft;
    case Qt::Key_Right: return TReviewAction::MarkerRight;
    case Qt::Key_Up: return TReviewAction::MarkerUp;
    case Qt::Key_Down: return TReviewAction::MarkerDown;
    case Qt::Key_Plus: return keypad ? TReviewAction::ZoomIn : TReviewAction::None;
    case Qt::Key_Minus: return keypad ? TReviewAction::ZoomOut : TReviewAction::None;
    default: return TReviewAction::None;
    }
}

TReviewAction ReviewWheelAction(bool awayFromUser, bool shift, bool middleButton) {
    return ReviewKeyAction(awayFromUser ? Qt::Key_PageUp : Qt::Key_PageDown, shift || middleButton, false);
}

void TPreConfirmRules::Reset() {
    Answer = raWaiting;
    LowSteps = HighSteps = 0;
}

void TPreConfirmRules::PlaceMarker(int width, int height) {
    // MarkerY starts at -1, outside any image, so the first call places the marker. Later a marker
    // that still lies inside is left alone.
    if (MarkerX >= 0 && MarkerX < width && MarkerY >= 0 && MarkerY < height) return;
    MarkerX = width / 2;
    MarkerY = height - 20;
}

bool TPreConfirmRules::Apply(TReviewAction action) {
    switch (action) {
    case TReviewAction::LowDown: --LowSteps; return true;
    case TReviewAction::HighDown: --HighSteps; return true;
    case TReviewAction::LowUp: ++LowSteps; return true;
    case TReviewAction::HighUp: ++HighSteps; return true;
    case TReviewAction::MarkerLeft: --MarkerX; return true;
    case TReviewAction::MarkerRight: ++MarkerX; return true;
    case TReviewAction::MarkerUp: ++MarkerY; return true;
    case TReviewAction::MarkerDown: --MarkerY; return true;
    default: return false;
    }
}

void TPreConfirmRules::AcceptedStar(const TQImage& image, float& x, float& y) const {
    if (CentroidSize <= 1) {
        x = static_cast<float>(MarkerX);
        y = static_cast<float>(MarkerY);
        return;
    }
    // An even size counts as the next odd one: 20 and 21 take the local background, 22 takes the
    // image's.
    const float background = (CentroidSize | 1) <= 21 ? image.LocalBackground(MarkerX, MarkerY) : image.Background;
    const int half = CentroidSize / 2;
    double cx = MarkerX, cy = MarkerY;
    image.CentroidInRect({MarkerX - half, MarkerY - half, MarkerX + half, MarkerY + half}, cx, cy, background);
    x = static_cast<float>(cx);
    y = static_cast<float>(cy);
}

// Multiplying before dividing keeps integer precision: size 9 at scale 24 gives 216 / 48 = 4, then
// half of it, 2.
int TPreConfirmRules::MarkerHalfSide(int scale48) const { return (CentroidSize | 1) * scale48 / 48 / 2; }
