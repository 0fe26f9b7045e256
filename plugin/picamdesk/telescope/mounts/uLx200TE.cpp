#include "plugin/picamdesk/telescope/mounts/uLx200TE.h"

TDeviceOutcome TLx200TE::Move(TMoveDirection direction, int ms) {
    TDeviceOutcome started = Port.WriteText(MoveCommand(direction));
    stopCommand_ = QuitCommand(direction);
    return EndMove(std::move(started), ms, [this] { return StopAll(); });
}

TDeviceOutcome TLx200TE::StopAll() {
    TDeviceOutcome sent = Port.WriteText(stopCommand_);
    stopCommand_ = kQuitAll;
    return sent;
}

TDeviceOutcome TLx200TE::SetRate(int rate) {
    static constexpr const char* commands[] = {"#:RG#", "#:RC#", "#:RM#", "#:RS#"};
    return Port.WriteText(rate >= kGuideRate && rate <= kSlewRate ? commands[rate - kGuideRate] : "#");
}
