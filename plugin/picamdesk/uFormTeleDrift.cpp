// The telescope window's drift corrections for the exposure series.
#include "plugin/picamdesk/uFormTele.h"

#include "plugin/picamdesk/uFormQCCD.h"

#include <cmath>

namespace {

// False for a null panel or one that is not a camera panel, so the corrections below then do
// nothing.
bool GuideWindowOpen(QWidget* panel) {
    auto* camera = dynamic_cast<TFormQCCD*>(panel);
    return camera != nullptr && camera->Windows().GuideOpen();
}

} // namespace

// Both results come from the old x and y before either is overwritten. With an angle of pi/2, (1,
// 0) becomes (0, -1).
void TFormTele::RotateByGuideAngle(double& x, double& y) const {
    if (!GuideWindowOpen(panel_) || !guideAngle) return;
    const double a = guideAngle();
    const double rx = x * std::cos(a) + y * std::sin(a);
    const double ry = -x * std::sin(a) + y * std::cos(a);
    x = rx;
    y = ry;
}

bool TFormTele::GuideCorrectX(double drift) {
    return IsConnected() && GuideWindowOpen(panel_) && guidePulse && guidePulse(0, drift);
}

bool TFormTele::GuideCorrectY(double drift) {
    return IsConnected() && GuideWindowOpen(panel_) && guidePulse && guidePulse(1, drift);
}
