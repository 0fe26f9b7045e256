#pragma once
// What became of a command to a mount, focuser or wheel: sent (the device answers nothing),
// answered, refused by the device, left without the answer it needs, or never sent because the
// line or the device is gone. Every command returns one, and whoever gave it tells the person or
// the script.
#include "core/LibLog.h"

#include <string>
#include <string_view>
#include <utility>

enum class TOutcome { Sent, Answered, Refused, NoAnswer, NotSent };

class [[nodiscard]] TDeviceOutcome {
public:
    TOutcome Kind = TOutcome::Sent;
    // Why it failed, for the person; empty when it went.
    std::string Reason;

    static TDeviceOutcome Sent() { return {}; }
    static TDeviceOutcome Answered() { return {TOutcome::Answered, {}}; }
    static TDeviceOutcome Refused(std::string reason) { return {TOutcome::Refused, std::move(reason)}; }
    static TDeviceOutcome NoAnswer(std::string reason) { return {TOutcome::NoAnswer, std::move(reason)}; }
    static TDeviceOutcome NotSent(std::string reason) { return {TOutcome::NotSent, std::move(reason)}; }

    bool Ok() const { return Kind == TOutcome::Sent || Kind == TOutcome::Answered; }
    explicit operator bool() const { return Ok(); }
};

// The first of two outcomes that failed, else the second: the outcome of a command made of steps.
TDeviceOutcome FirstFailure(const TDeviceOutcome& first, const TDeviceOutcome& second);
// "sent", "answered", "was refused: <reason>", "got no answer: <reason>", "was not sent: <reason>".
std::string OutcomeText(const TDeviceOutcome& outcome);
// "<what> <outcome text>" into the log: debug when it went, warning when not; the outcome back.
TDeviceOutcome LogOutcome(TLogCategory category, std::string_view what, TDeviceOutcome outcome);
// "<device>: <what> <outcome text>", the line a window or a script shows.
std::string FailureText(std::string_view device, std::string_view what, const TDeviceOutcome& outcome);
