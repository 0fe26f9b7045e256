/*
 * Paints the guide frame with its marks and the drift statistics, and turns mouse input into calls
 * on the form. Each paint reads the positions, settings or drift log from TFormGuide afresh, so a
 * change there shows only after a repaint. TGuideView keeps one flag of its own, set by the move
 * and leave handlers and read by paintEvent. In TGuideStatistics the wheel changes the value
 * behind GuideStatisticsZoom(), by which the scatter and both time graphs divide their scales.
 */
#include "plugin/picamdesk/guide/uFormGuideView.h"

#include "core/LibNumeric.h"
#include "plugin/picamdesk/guide/uFormGuide.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "views/controls/QtText.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSlitEdge = 24;
const QColor kStarMark(255, 96, 32), kReferenceMark(32, 208, 64), kSlitMark(224, 192, 128);
const QColor kRaBar(192, 96, 96), kDecBar(96, 96, 192), kMinuteTick(144, 144, 208), kGraphFrame(208, 208, 208);

// A cross of half-lengths a and b turned by minus the angle.
void RotatedCross(QPainter& painter, const QPointF& c, double a, double b, double angleDegrees) {
    // The view's y axis points down, so the negated angle turns the cross counterclockwise on
    // screen: at 90 degrees the end (a, 0) lands at (0, -a), straight above the centre.
    const double t = -angleDegrees * kDegree, cs = std::cos(t), sn = std::sin(t);
    const auto turn = [&](double x, double y) { return c + QPointF(x * cs - y * sn, x * sn + y * cs); };
    painter.drawLine(turn(-a, 0), turn(a, 0));
    painter.drawLine(turn(0, -b), turn(0, b));
}

// A unit step in view coordinates, where y grows downward, so 'N' is -1; another letter gives no
// step.
QPointF ArrowDirection(char arrow) {
    switch (arrow) {
    case 'W': return {1, 0};
    case 'E': return {-1, 0};
    case 'N': return {0, -1};
    case 'S': return {0, 1};
    default: return {0, 0};
    }
}

} // namespace

TGuideView::TGuideView(TFormGuide& form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("PBox");
    // Qt sends move events without a pressed button only while tracking is on, and the hover frame
    // depends on them.
    setMouseTracking(true);
    setMinimumSize(64, 64);
}

QPointF TGuideView::ToView(double x, double y) const {
    const TDualmap& f = form_.Frame();
    // The half pixel aims at a pixel's centre. With a 480-row frame in a view 240 high, row 0 maps
    // to 240 - 0.5 * 240 / 480 = 239.75.
    return {(x + 0.5) * width() / f.Width(), height() - (y + 0.5) * height() / f.Height()};
}

bool TGuideView::NearEdge(const QPoint& p) const {
    return p.x() < kSlitEdge || p.y() < kSlitEdge || p.x() >= width() - kSlitEdge || p.y() >= height() - kSlitEdge;
}

void TGuideView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TDualmap& frame = form_.Frame();
    frame.Tone().Draw(painter, 0, 0, width(), height());
    // Three frame pixels in view pixels, by the horizontal scale alone; the marks are sized in
    // multiples of it and grow with the window.
    const double r = 3.0 * width() / frame.Width(), angle = form_.Settings().angle;
    const bool reference = form_.ReferenceX() >= 0;
    if (reference && form_.StarX() >= 0) {
        const QPointF star = ToView(form_.StarX(), form_.StarY());
        painter.setPen(kStarMark);
        painter.drawEllipse(star, r, r);
        RotatedCross(painter, star, r, r, angle);
        if (form_.Arrow() != 0) {
            const QPointF end = star + ArrowDirection(form_.Arrow()) * 4 * r;
            painter.drawLine(star, end);
            painter.drawText(end, QString(QChar(form_.Arrow())));
        }
    }
    if (reference) {
        painter.setPen(form_.SlitMode() ? kSlitMark : kReferenceMark);
        RotatedCross(painter, ToView(form_.ReferenceX(), form_.ReferenceY()), 3 * r, 2 * r, angle);
    }
    painter.setPen(kSlitMark);
    const std::string optics = form_.AoPositionText();
    if (!optics.empty()) painter.drawText(4, height() - 4, Q(optics));
    if (form_.SlitMode()) {
        QString text = "Slit mode  ";
        if (reference) text += QString::asprintf("%g,%g", form_.ReferenceX(), form_.ReferenceY());
        painter.drawText(4, 14, text);
        if (mouseNearEdge_) {
            painter.drawRect(kSlitEdge, kSlitEdge, width() - 2 * kSlitEdge, height() - 2 * kSlitEdge);
            const int cx = width() / 2, cy = height() / 2;
            painter.drawText(2, cy, "<");
            painter.drawText(width() - 10, cy, ">");
            painter.drawText(cx, 12, "^");
            painter.drawText(cx, height() - 2, "v");
        }
    }
}

void TGuideView::mousePressEvent(QMouseEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    // Tested before Shift alone, which would also match this pair and switch the slit mode
    // instead.
    if ((m & Qt::ShiftModifier) && (m & Qt::ControlModifier)) {
        form_.ToggleTestPattern();
        return;
    }
    if (m & Qt::ShiftModifier) {
        form_.SetSlitMode(!form_.SlitMode());
        return;
    }
    if (!form_.SlitMode() || form_.ReferenceX() < 0) return;
    const QPoint p = event->position().toPoint();
    double dx = 0, dy = 0;
    // One strip per click, the left and right ones winning in the corners: a click at (5, 5) gives
    // dx = -1 and leaves dy at 0. Between the strips both stay 0 and the reference is set to its
    // own value.
    if (p.x() < kSlitEdge) dx = -1;
    else if (p.x() >= width() - kSlitEdge) dx = 1;
    else if (p.y() < kSlitEdge) dy = 1; // image rows count upward
    else if (p.y() >= height() - kSlitEdge) dy = -1;
    form_.SetReference(form_.ReferenceX() + dx, form_.ReferenceY() + dy);
    update();
}

void TGuideView::mouseMoveEvent(QMouseEvent* event) {
    const bool near = NearEdge(event->position().toPoint());
    if (near != mouseNearEdge_) {
        mouseNearEdge_ = near;
        update();
    }
}

void TGuideView::leaveEvent(QEvent*) {
    // No move event follows once the mouse has left, so without this the hover frame would stay on
    // screen.
    mouseNearEdge_ = false;
    update();
}

TGuideStatistics::TGuideStatistics(TFormGuide& form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("Statistics");
    setMinimumSize(160, 240);
}

QRect TGuideStatistics::ScatterBox() const { return {0, 0, width(), height() / 2}; }

void TGuideStatistics::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect scatter = ScatterBox();
    const int graphHeight = (height() - scatter.height()) / 2;
    PaintScatter(painter, scatter);
    PaintTimeGraph(painter, {0, scatter.bottom() + 1, width(), graphHeight}, true);
    PaintTimeGraph(painter, {0, scatter.bottom() + 1 + graphHeight, width(), graphHeight}, false);
}

void TGuideStatistics::PaintScatter(QPainter& painter, const QRect& box) const {
    const double zoom = GuideStatisticsZoom();
    const int h = box.height();
    // View pixels per pixel of drift. At zoom 1 and h = 120 it is 40, so the half height covers
    // 1.5 pixels of drift. Above 120 the growth is damped: h = 240 gives 80 / 1.5 = 53.3. A larger
    // zoom shrinks the scale and shows a wider range.
    double s = h / 1.5 / 2;
    if (h > 120) s /= (h + 120) / 240.0;
    s /= zoom;
    const QPointF centre = box.center();
    painter.setPen(kGraphFrame);
    // One circle per whole pixel of drift, more of them as the range widens: 4 at zoom 0.75, 5 at
    // 1 and 15 at 3.
    const int circles = static_cast<int>(std::lround(zoom * 5));
    for (int i = 1; i <= circles; ++i) {
        painter.drawEllipse(centre, i * s, i * s);
        painter.drawText(centre + QPointF(i * s + 2, -2), QString::number(i));
    }
    const auto& samples = form_.Log().Samples();
    painter.setPen(Qt::black);
    for (const TDriftSample& d : samples) painter.drawPoint(centre + QPointF(d.ra * s, -d.dec * s));
    if (!samples.empty()) {
        painter.setPen(Qt::red);
        const QPointF last = centre + QPointF(samples.back().ra * s, -samples.back().dec * s);
        painter.drawEllipse(last, 2, 2);
    }
    if (h > 53) {
        double ra = 0, dec = 0;
        form_.Log().MeanAbsolute(ra, dec);
        painter.setPen(Qt::black);
        painter.drawText(box.left() + 4, box.bottom() - 18, QString::asprintf("Avg DE = %.2f", dec));
        painter.drawText(box.left() + 4, box.bottom() - 4, QString::asprintf("Avg RA = %.2f", ra));
    }
    painter.setPen(Qt::darkGray);
    // mousePressEvent rebuilds this rectangle for its hit test, so both places have to change
    // together.
    painter.drawRect(box.right() - 63, box.top(), 63, 19);
    painter.drawText(QRect(box.right() - 63, box.top(), 64, 20), Qt::AlignCenter, "Data");
}

void TGuideStatistics::PaintTimeGraph(QPainter& painter, const QRect& box, bool dec) const {
    const double zoom = GuideStatisticsZoom();
    const int h = box.height(), mid = box.top() + h / 2;
    const double scale = h / 1.5 / zoom * 0.5;
    // Offset of the lines for a drift of 1, close to the bars' scale: at h = 60 and zoom 1, 63 / 6
    // is 10 in integers, so c and scale are both 20. Truncation lets them differ a little at other
    // sizes.
    const int c = 2 * static_cast<int>((h + 3) / 6 / zoom);
    painter.setPen(kGraphFrame);
    painter.drawLine(box.left(), mid, box.right(), mid);
    painter.drawLine(box.left(), mid - c, box.right(), mid - c);
    painter.drawLine(box.left(), mid + c, box.right(), mid + c);
    painter.setPen(Qt::darkGray);
    painter.drawText(box.left() + 2, mid - c - 1, "+1");
    painter.drawText(box.left() + 2, mid + c + 11, "-1");
    painter.drawText(box.left() + 2, box.top() + 11, dec ? "DE" : "RA");

    const auto& samples = form_.Log().Samples();
    // One column per sample, with 5 pixels free on either side. A negative count would turn huge
    // as size_t and the loop would draw the whole log, hence the floor of 0.
    const int columns = std::max(box.width() - 10, 0);
    const size_t first = samples.size() > static_cast<size_t>(columns) ? samples.size() - columns : 0;
    int lastTick = -1000;
    for (size_t i = first; i < samples.size(); ++i) {
        const int x = box.left() + 5 + static_cast<int>(i - first);
        double v = dec ? samples[i].dec : samples[i].ra;
        // Beyond 1 the excess is halved, so large drifts draw shorter without a jump at 1: 3
        // becomes 2, and -3 becomes -2.
        if (v > 1) v = v / 2 + 0.5;
        else if (v < -1) v = v / 2 - 0.5;
        painter.setPen(dec ? kDecBar : kRaBar);
        painter.drawLine(x, mid, x, mid - static_cast<int>(std::lround(v * scale)));
        const long t = std::lround(samples[i].seconds);
        // Samples seldom fall exactly on a full minute, so five seconds after it count. The floor
        // of 30 leaves out the log's start, and the 12 columns keep samples at 61 and 62 seconds
        // from adding ticks beside the one at 60.
        if (t >= 30 && t % 60 < 5 && x - lastTick >= 12) {
            lastTick = x;
            painter.setPen(kMinuteTick);
            painter.drawLine(x, box.top(), x, box.top() + 1);
            painter.drawLine(x, box.bottom() - 1, x, box.bottom());
        }
    }
    painter.setPen(kGraphFrame);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
}

void TGuideStatistics::mousePressEvent(QMouseEvent* event) {
    const QRect scatter = ScatterBox();
    const QRect button(scatter.right() - 63, scatter.top(), 64, 20);
    if (!button.contains(event->position().toPoint())) return;
    QMenu menu(this);
    menu.addAction("&Save data", this, [this] { form_.SaveData(); });
    menu.addAction("&Copy data to Clipboard", this, [this] { form_.CopyData(); });
    menu.addAction("&Clear data", this, [this] { form_.ClearData(); });
    menu.exec(event->globalPosition().toPoint());
}

void TGuideStatistics::wheelEvent(QWheelEvent* event) {
    double& zoom = GuideStatisticsZoom();
    // Rolling the wheel away from the user raises the zoom and so widens the range shown. The
    // lower bound also keeps the divisors in the paint methods away from zero.
    zoom = std::clamp(zoom + (event->angleDelta().y() > 0 ? 0.05 : -0.05), 0.75, 3.0);
    update();
}
