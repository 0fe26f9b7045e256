#include "plugin/picamdesk/telescope/mounts/uLx200TE.h"

void TLx200TE::Move(TMoveDirection direction, int ms) {
    Port.WriteText(MoveCommand(direction));
    stopCommand_ = QuitCommand(direction);
    if (ms < 0) return;
    Sleep(ms);
    StopAll();
}

void TLx200TE::StopAll() {
    Port.WriteText(stopCommand_);
    stopCommand_ = kQuitAll;
}

void TLx200TE::SetRate(int rate) {
    static constexpr const char* commands[] = {"#:RG#", "#:RC#", "#:RM#", "#:RS#"};
    Port.WriteText(rate >= kGuideRate && rate <= kSlewRate ? commands[rate - kGuideRate] : "#");
}
