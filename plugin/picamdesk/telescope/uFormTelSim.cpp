#include "plugin/picamdesk/telescope/uFormTelSim.h"

#include "core/LibNumeric.h"
#include "plugin/camera/uSimulState.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/common/uMisc.h"
#include "plugin/picamdesk/host/uMiscWindows.h"
#include "views/controls/HelpKey.h"
#include "views/controls/QtText.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int kStepMs = 150;
// Degrees per second by speed index.
constexpr double kSpeeds[] = {0.00257, 0.02035, 0.18345, 1.55793};
constexpr double kSlewStepDivisor = 6.6666;

double RandomFraction() { return SimulatorRandom(1000000) / 1e6; }

std::string Format(const char* pattern, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Steps value toward target, snapping to it when closer than one step; true when there.
bool StepToward(double& value, double target, double step) {
    if (std::abs(target - value) < step) {
        value = target;
        return true;
    }
    value += target > value ? step : -step;
    return false;
}

} // namespace

TFormTelSim::TFormTelSim(QWidget* owner) : QWidget(owner, kToolWindowFlags) {
    setObjectName("FormTelSim");
    KeepOnScreenWhenShown(*this);
    setWindowTitle("Telescope Simulator");
    SetHelpContext(*this, 3040);
    auto* layout = new QVBoxLayout(this);
    RaLabel = new QLabel(this);
    DecLabel = new QLabel(this);
    for (QLabel* label : {RaLabel, DecLabel}) {
        SetMemoFont(*label, "Consolas");
        layout->addWidget(label);
    }
    RaLabel->installEventFilter(this);
    auto* arrows = new QGridLayout;
    static constexpr const char* glyphs[] = {"\u2190", "\u2192", "\u2191", "\u2193"};
    static constexpr int cells[][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}};
    for (size_t i = 0; i < Arrows.size(); ++i) {
        Arrows[i] = new QLabel(glyphs[i], this);
        Arrows[i]->setVisible(false);
        arrows->addWidget(Arrows[i], cells[i][0], cells[i][1]);
    }
    layout->addLayout(arrows);
    for (QLabel*& line : LogLines) {
        line = new QLabel(this);
        layout->addWidget(line);
    }

    int year = 0, month = 0;
    double day = 0;
    JulianDateToCalendar(year, month, day, DeskServices().NowUTC() + kJulianOfDateTimeZero);
    ra_ = RandomFraction() + std::floor(day) / 15 + 2.0 * month + 2;
    if (ra_ >= 24) ra_ -= 24;
    dec_ = SimulatorRandom(55) - 15 + RandomFraction();
    targetRa_ = ra_;
    targetDec_ = dec_;
    ShowPosition();
    PlaceFormRelative(*this, 80, 120, owner);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &TFormTelSim::Step);
}

void TFormTelSim::PostCommand(int code, int argument) {
    const uint32_t tick = DeskServices().TickCount();
    QMetaObject::invokeMethod(this, [this, code, argument, tick] { Command(code, argument, tick); },
                              Qt::QueuedConnection);
}

void TFormTelSim::Command(int code, int argument, uint32_t tick) {
    switch (code) {
    case tcConnect: Log("Connected"); break;
    case tcDisconnect:
        slewing_ = false;
        Log("Disconnected");
        break;
    case tcMove:
        for (size_t i = 0; i < Arrows.size(); ++i) Arrows[i]->setVisible((argument & (1 << i)) != 0);
        Integrate(tick);
        mask_ = argument;
        moveStart_ = tick;
        break;
    case tcRate:
        speed_ = (argument - 1) & 3;
        Log("Speed " + std::to_string(argument));
        break;
    case tcSync:
        ra_ = targetRa_;
        dec_ = targetDec_;
        Log("Resync");
        break;
    case tcFocus: {
        static constexpr const char* names[] = {"In", "Out", "Stop", "Fast", "Slow", "", "", ""};
        Log(std::string("Focus ") + names[argument & 7]);
        break;
    }
    case tcAbortSlew:
        slewing_ = false;
        Log("Goto stopped");
        break;
    case tcPark:
        slewing_ = false;
        Log("Park");
        break;
    case tcUnpark: Log("Unpark"); break;
    case tcStartTracking: Log("Start tracking"); break;
    case tcStopTracking: Log("Stop tracking"); break;
    default: return;
    }
    ShowPosition();
}

void TFormTelSim::Goto(double raHours, double dec) {
    targetRa_ = raHours;
    targetDec_ = dec;
    Log(Format("Goto %.6g %.6g", raHours, dec));
    slewing_ = true;
}

void TFormTelSim::SyncTo(double raHours, double dec) {
    Log(Format("Sync %.6g %.6g", raHours, dec));
    SetPosition(raHours, dec);
}

void TFormTelSim::SetPosition(double raHours, double dec) {
    ra_ = raHours;
    dec_ = dec;
    ShowPosition();
}

void TFormTelSim::Integrate(uint32_t tick) {
    if (mask_ == 0) return;
    const double degrees = static_cast<double>(tick - moveStart_) * kSpeeds[speed_] / 1000;
    moveStart_ = tick;
    if ((mask_ & kMaskNorth) != 0) dec_ += degrees;
    if ((mask_ & kMaskSouth) != 0) dec_ -= degrees;
    if ((mask_ & kMaskEast) != 0) ra_ += degrees / 15;
    if ((mask_ & kMaskWest) != 0) ra_ -= degrees / 15;
}

void TFormTelSim::Step() {
    Integrate(DeskServices().TickCount());
    if (slewing_) {
        const double step = kSpeeds[3] / kSlewStepDivisor;
        const bool decThere = StepToward(dec_, targetDec_, step);
        const bool raThere = StepToward(ra_, targetRa_, step / 15);
        if (decThere && raThere) {
            slewing_ = false;
            Log("Goto OK");
        }
    }
    ShowPosition();
}

void TFormTelSim::Log(const std::string& text) {
    for (size_t i = LogLines.size() - 1; i > 0; --i) LogLines[i]->setText(LogLines[i - 1]->text());
    LogLines[0]->setText(Q(text));
}

void TFormTelSim::ShowPosition() {
    RaLabel->setText(Q("RA:   " + FormatRA(ra_)));
    DecLabel->setText(Q("DEC: " + FormatDec(dec_)));
}

void TFormTelSim::CloseQuietly() {
    closing_ = true;
    close();
    closing_ = false;
}

void TFormTelSim::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void TFormTelSim::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void TFormTelSim::closeEvent(QCloseEvent* event) {
    // Taken out first: what it calls may disconnect, which clears it.
    if (!closing_) {
        const std::function<void()> onClosed = std::exchange(OnClosed, nullptr);
        if (onClosed) onClosed();
    }
    QWidget::closeEvent(event);
}

bool TFormTelSim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RaLabel && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->modifiers().testFlags(Qt::ShiftModifier | Qt::ControlModifier)) {
            ra_ = targetRa_;
            ShowPosition();
        }
    }
    return QWidget::eventFilter(watched, event);
}
