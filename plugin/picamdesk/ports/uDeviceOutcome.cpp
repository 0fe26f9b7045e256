#include "plugin/picamdesk/ports/uDeviceOutcome.h"

TDeviceOutcome FirstFailure(const TDeviceOutcome& first, const TDeviceOutcome& second) {
    return first.Ok() ? second : first;
}

std::string OutcomeText(const TDeviceOutcome& outcome) {
    std::string text;
    switch (outcome.Kind) {
    case TOutcome::Sent:
        text = "sent";
        break;
    case TOutcome::Answered:
        text = "answered";
        break;
    case TOutcome::Refused:
        text = "was refused";
        break;
    case TOutcome::NoAnswer:
        text = "got no answer";
        break;
    case TOutcome::NotSent:
        text = "was not sent";
        break;
    }
    if (!outcome.Reason.empty()) text += ": " + outcome.Reason;
    return text;
}

TDeviceOutcome LogOutcome(TLogCategory category, std::string_view what, TDeviceOutcome outcome) {
    const TLogLevel level = outcome.Ok() ? TLogLevel::Debug : TLogLevel::Warning;
    if (LogEnabled(level)) LogLine(category, level, std::string(what) + " " + OutcomeText(outcome));
    return outcome;
}

std::string FailureText(std::string_view device, std::string_view what, const TDeviceOutcome& outcome) {
    return std::string(device) + ": " + std::string(what) + " " + OutcomeText(outcome);
}
