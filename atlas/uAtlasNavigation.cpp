/*
 * Converts button, key, wheel and mouse input into changes of a chart's view, and reads the view's
 * hit list to pick an object or export stars. Press records the centre and field, and each Move
 * works from that record instead of from the previous move, so rounding does not build up during a
 * drag. IsClick has to be asked before Release, which clears the dragging state it depends on. The
 * hit list ends at HitCount or at the first entry without a provider, whichever comes first.
 */
#include "atlas/uAtlasNavigation.h"

#include "atlas/uChartView.h"
#include "core/LibNumeric.h"
#include "engine/StarList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {
constexpr double kRotationStep = 0.17453292; // ten degrees
// Close to one over the square root of two, so two full steps in halve the field.
constexpr double kZoomStep = 0.707;
constexpr int kDeadZone = 3;

// RA differences across 0h go the short way.
double RaDifference(double a, double b) {
    // fmod leaves a value between -360 and 360, so one correction is enough: 1 - 359 = -358
    // becomes 2.
    double d = std::fmod(a - b, 360);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
} // namespace

double KeyStepFactor(bool shift, bool ctrl) { return (shift ? 1.6 : 1.0) * (ctrl ? 0.5 : 1.0); }

double WheelStepFactor(bool shift, bool ctrl) { return KeyStepFactor(true, shift || ctrl); }

// Dragging 1500 pixels down doubles the field; the limits are reached 1005 pixels up and 3000
// pixels down.
double ZoomDragField(double field, int pressY, int y) {
    return field * std::clamp((y - pressY) / 1500.0 + 1, 0.33, 3.0);
}

// The side of the middle gives the sign: with width 100 and 30 minutes, x = 60 gives 30/1440,
// about 0.021 days, and x = 40 the same backwards.
double TimeStepDays(int x, int buttonWidth, int minutes) {
    const int middle = buttonWidth / 2;
    if (std::abs(x - middle) <= 3) return 0;
    return (x > middle ? minutes : -minutes) / 1440.0;
}

double StoredChartDate(double epoch, double now) { return std::fabs(epoch - now) < 1.0 / 24 ? 0 : epoch; }

void TChartNavigator::Pan(int ra, int dec) {
    const TQChart& chart = view_.Chart;
    const double f = chart.Field;
    // Dividing by the cosine keeps the shift on screen similar as meridians converge; the added
    // terms keep the divisor above zero at the poles. With a field of 8 at Dec 60 the divisor is
    // 0.59, so RA moves about 1.7 degrees where Dec moves 1.
    const double raStep = f / 8 / (std::cos(chart.CenterDec * kDegree) + 0.01 + f / 100) * Step;
    view_.SetView(chart.CenterRA + ra * raStep, chart.CenterDec + dec * f / 8 * Step, -1);
}

void TChartNavigator::ZoomIn() {
    // Step is an exponent, so two half steps equal one whole step and ZoomOut undoes ZoomIn
    // exactly but for rounding.
    view_.SetView(view_.Chart.CenterRA, view_.Chart.CenterDec, view_.Chart.Field * std::pow(kZoomStep, Step));
}

void TChartNavigator::ZoomOut() {
    view_.SetView(view_.Chart.CenterRA, view_.Chart.CenterDec, view_.Chart.Field / std::pow(kZoomStep, Step));
}

void TChartNavigator::Rotate(bool clockwise) {
    view_.Chart.SetRotation(view_.Chart.Rotation + (clockwise ? -1 : 1) * Step * kRotationStep);
    view_.RefreshView();
}

bool TChartNavigator::StepBrightness(bool up) {
    int& step = view_.BrightnessStep;
    if (up ? step > 3 : step < -1) return false;
    step += up ? 1 : -1;
    return true;
}

void TChartNavigator::Press(bool zoomDrag, int x, int y) {
    // A second button pressed during a drag must not replace the start of the first.
    if (dragging_) return;
    dragging_ = true;
    zoomDrag_ = zoomDrag;
    dragged_ = false;
    pressX_ = x;
    pressY_ = y;
    pressRA_ = view_.Chart.CenterRA;
    pressDec_ = view_.Chart.CenterDec;
    pressField_ = view_.Chart.Field;
}

bool TChartNavigator::Move(int x, int y) {
    if (!dragging_) return false;
    // The dead zone applies only until the drag begins; after that, small moves and a return to
    // the press point still move the view.
    if (!dragged_ && std::abs(x - pressX_) < kDeadZone && std::abs(y - pressY_) < kDeadZone) return false;
    dragged_ = true;
    const int width = view_.Width(), height = view_.Height();
    // The pointer may go one window size past either edge: for a width of 800, x stays within -800
    // to 1600.
    x = std::clamp(x, -width, 2 * width);
    y = std::clamp(y, -height, 2 * height);
    if (zoomDrag_) {
        view_.SetView(view_.Chart.CenterRA, view_.Chart.CenterDec, ZoomDragField(pressField_, pressY_, y));
        return true;
    }
    double pressRA = 0, pressDec = 0, ra = 0, dec = 0;
    // Both points go through the present projection, so their difference is the whole shift since
    // the press and is added to the centre saved then.
    view_.ScreenToSky(pressX_, pressY_, pressRA, pressDec);
    view_.ScreenToSky(x, y, ra, dec);
    // One test covers all four values, as any infinity or NaN among them makes the sum non-finite.
    if (!std::isfinite(ra + dec + pressRA + pressDec)) return false;
    double centreRA = pressRA_ + RaDifference(pressRA, ra);
    if (centreRA < 0) centreRA += 360;
    view_.SetView(centreRA, pressDec_ + pressDec - dec, -1);
    return true;
}

bool TChartNavigator::IsClick(int x, int y) const {
    return dragging_ && !dragged_ && std::abs(x - pressX_) < kDeadZone && std::abs(y - pressY_) < kDeadZone;
}

void TChartNavigator::Release(bool rightButton, int x, int y) {
    if (!dragging_) return;
    dragging_ = false;
    if (rightButton && std::abs(x - pressX_) <= 2 && std::abs(y - pressY_) < 3) {
        double ra = 0, dec = 0;
        view_.ScreenToSky(x, y, ra, dec);
        view_.SetView(ra, dec, -1);
    }
}

std::optional<TSkyItem> FindObjectAt(const TChartView& view, int x, int y, bool showAllDeepsky) {
    const TSkyHit* hits = view.Hits();
    const TSkyProvider* deepSky = view.Provider(kSlotDeepSky);
    double best = 99;
    const TSkyHit* winner = nullptr;
    for (int i = 0; i < view.HitCount() && hits[i].Provider != nullptr; ++i) {
        const TSkyHit& hit = hits[i];
        const int dx = hit.X - x, dy = hit.Y - y;
        if (std::abs(dx) > 3 || std::abs(dy) > 3) continue;
        if (hit.Provider == deepSky && !showAllDeepsky) continue;
        // The small deduction for the index lets the later of two equally distant hits win. The
        // limit of 3.2 trims the square's corners: offsets 3 and 1 give 3.16 and pass, 3 and 2
        // give 3.61 and do not.
        const double d = std::sqrt(double(dx * dx + dy * dy)) - i * 0.000001;
        if (d < 3.2 && d < best) {
            best = d;
            winner = &hit;
        }
    }
    if (winner == nullptr) return std::nullopt;
    TSkyItem item;
    winner->Provider->GetItem(winner->Index, item);
    return item;
}

void CopyReferenceStars(const TChartView& view, TStarList& list) {
    list.Clear();
    const TSkyHit* hits = view.Hits();
    for (int i = 0; i < view.HitCount() && hits[i].Provider != nullptr; ++i) {
        if (hits[i].X == -9999) continue; // never projected
        TSkyItem item;
        hits[i].Provider->GetItem(hits[i].Index, item);
        if (item.Kind != kSkyStar) continue;
        double px = 0, py = 0;
        view.Projection.SkyToPlane(item.RA * kDegree, item.Dec * kDegree, px, py);
        // The plane's radians become arc-seconds with x mirrored: px = 0.001 gives x of about
        // -206.3.
        const double x = -px / kDegree * 3600, y = py / kDegree * 3600;
        const double mag = item.Magnitude;
        TStarItem star;
        star.X = static_cast<int32_t>(std::nearbyint(x));
        star.Y = static_cast<int32_t>(std::nearbyint(y));
        star.Xc = static_cast<float>(x);
        star.Yc = static_cast<float>(y);
        star.FwhmX = star.FwhmY = 2;
        // Nothing was measured here, so these figures are derived from the magnitude to rank
        // brighter stars higher: magnitude 10 gives SN 90, Adu 1900 and ApertureSum 19000.
        star.SN = static_cast<float>(100 - mag);
        star.Sky = 100;
        star.EPos = star.EMag = -1;
        star.Ra = item.RA;
        star.Dec = item.Dec;
        star.Adu = 2000 - mag * mag;
        star.ApertureSum = 10 * star.Adu;
        star.Mag = mag;
        star.HasCoords = star.HasMag = true;
        star.R1 = 3;
        star.R2 = 1;
        star.R3 = 6;
        list.Add(star);
    }
}
