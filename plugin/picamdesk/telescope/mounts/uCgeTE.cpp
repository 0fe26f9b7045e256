#include "plugin/picamdesk/telescope/mounts/uCgeTE.h"

#include <cstdint>

namespace {

constexpr int kRaAxis = 16, kDecAxis = 17;
constexpr int kPositive = 36, kNegative = 37;

} // namespace

void TCgeTE::SetOption(int option, int value, bool) {
    if (option != 0) return;
    static constexpr TNexStarMode modes[] = {TNexStarMode::Bits32, TNexStarMode::Bits16, TNexStarMode::Raw,
                                             TNexStarMode::Bits32};
    if (value < 0 || value > 3) return;
    mode_ = modes[value];
    synScan_ = value == 3;
}

bool TCgeTE::Connect(int portNumber, bool showErrors, bool) {
    rate_ = 1;
    if (!OpenPortAt(portNumber, 6, showErrors)) return false;
    if (Raw() && !Port.WriteText("?")) return false;
    Sleep(200);
    Port.Flush();
    return true;
}

TDeviceOutcome TCgeTE::StartAxis(int axis, int command) {
    const uint8_t packet[] = {0x50, 2, static_cast<uint8_t>(axis), static_cast<uint8_t>(command),
                              static_cast<uint8_t>(rate_), 0, 0, 0};
    return Port.Write(packet, sizeof packet);
}

TDeviceOutcome TCgeTE::StopAxis(int axis) {
    const uint8_t packet[] = {0x50, static_cast<uint8_t>(synScan_ ? 3 : 2), static_cast<uint8_t>(axis),
                              static_cast<uint8_t>(synScan_ ? 6 : kPositive), 0, 0, 0, 0};
    return Port.Write(packet, sizeof packet);
}

TDeviceOutcome TCgeTE::Move(TMoveDirection direction, int ms) {
    const bool ra = MovesWest(direction) || MovesEast(direction);
    const bool dec = MovesNorth(direction) || MovesSouth(direction);
    TDeviceOutcome started = TDeviceOutcome::Sent();
    if (ra) started = StartAxis(kRaAxis, MovesWest(direction) ? kNegative : kPositive);
    if (ra && dec && synScan_) Sleep(40);
    if (dec) started = FirstFailure(started, StartAxis(kDecAxis, MovesSouth(direction) ? kNegative : kPositive));
    return EndMove(std::move(started), ms, [&] { return ra && dec ? StopAll() : StopAxis(ra ? kRaAxis : kDecAxis); });
}

TDeviceOutcome TCgeTE::StopAll() {
    TDeviceOutcome ra = StopAxis(kRaAxis);
    if (synScan_) Sleep(100);
    return FirstFailure(ra, StopAxis(kDecAxis));
}

TDeviceOutcome TCgeTE::SetRate(int rate) {
    rate_ = rate == kCentreRate ? 3 : rate == kFindRate ? 6 : rate == kSlewRate ? 9 : 1;
    return TDeviceOutcome::Sent();
}

bool TCgeTE::GetRaDec(double& raHours, double& dec) {
    if (Raw()) Port.Flush();
    if (!Port.WriteText(mode_ == TNexStarMode::Bits32 ? "e" : "E")) return false;
    std::string reply;
    Port.ReadText(reply, 150);
    return DecodeNexStarPosition(reply, mode_, raHours, dec);
}

bool TCgeTE::GotoRaDec(double raHours, double dec) {
    Port.Flush();
    if (!Port.WriteText(EncodeNexStarPosition('r', raHours, dec, mode_))) return false;
    std::string reply;
    Port.ReadText(reply, 500);
    return Raw() || reply.starts_with('#');
}

// The raw protocol confirms nothing; the others answer "#".
TDeviceOutcome TCgeTE::SyncTo(double raHours, double dec) {
    Port.Flush();
    TDeviceOutcome sent = Port.WriteText(EncodeNexStarPosition('s', raHours, dec, mode_));
    if (!sent) return sent;
    std::string reply;
    Port.ReadText(reply, 500);
    if (reply.starts_with('#')) return TDeviceOutcome::Answered();
    return Raw() ? sent : TDeviceOutcome::NoAnswer("the mount did not confirm the sync");
}

bool TCgeTE::IsSlewing() {
    if (!Raw()) {
        Port.Flush();
        if (!Port.WriteText("L")) return false;
    }
    std::string reply;
    Port.ReadText(reply, 100);
    return Raw() ? reply.find('@') != std::string::npos : reply.starts_with("1#");
}
