#include "plugin/picamdesk/telescope/mounts/uTimedMove.h"

#include <algorithm>

TTimedMove::TTimedMove() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { (void)SendStop(); });
}

void TTimedMove::Start(int ms, TStop stop) {
    Drop();
    stop_ = std::move(stop);
    timer_.start(std::max(ms, 0));
}

TDeviceOutcome TTimedMove::StopNow() { return Pending() ? SendStop() : TDeviceOutcome::Answered(); }

void TTimedMove::Drop() {
    if (!Pending()) return;
    timer_.stop();
    stop_ = nullptr;
    if (ended_) ended_(std::nullopt);
}

TDeviceOutcome TTimedMove::SendStop() {
    timer_.stop();
    // Cleared first: whatever the stop or the listener does, this stop is not sent again.
    const TStop stop = std::move(stop_);
    stop_ = nullptr;
    TDeviceOutcome stopped = stop();
    if (ended_) ended_(stopped);
    return stopped;
}
