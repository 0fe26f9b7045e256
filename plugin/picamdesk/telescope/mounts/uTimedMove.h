#pragma once
// The stop of a timed move, sent by a timer of the owning thread's event loop once the move's
// length has passed: the thread goes on taking events while the mount moves. At most one stop is
// pending; it is sent once, early when another command ends the move first.
#include "plugin/picamdesk/ports/uDeviceOutcome.h"

#include <QTimer>

#include <functional>
#include <optional>

class TTimedMove {
public:
    using TStop = std::function<TDeviceOutcome()>;
    // The stop's outcome when it was sent; none when another command stopped the motion itself.
    using TEnded = std::function<void(const std::optional<TDeviceOutcome>& stop)>;

    TTimedMove();
    TTimedMove(const TTimedMove&) = delete;
    TTimedMove& operator=(const TTimedMove&) = delete;

    // The stop goes after ms. The owner ends a running move first; a stop still pending here was
    // overtaken by this move and is dropped.
    void Start(int ms, TStop stop);
    bool Pending() const { return static_cast<bool>(stop_); }
    // The pending stop sent now; answered when none was pending.
    TDeviceOutcome StopNow();
    // The pending stop forgotten: the caller's own command stops the motion.
    void Drop();
    void SetOnEnded(TEnded ended) { ended_ = std::move(ended); }

private:
    TDeviceOutcome SendStop();

    QTimer timer_;
    TStop stop_;
    TEnded ended_;
};
