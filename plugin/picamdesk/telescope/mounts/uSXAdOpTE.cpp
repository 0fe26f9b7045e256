#include "plugin/picamdesk/telescope/mounts/uSXAdOpTE.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr int kCentreReads = 71;

std::string Command(char kind, char letter, int count) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%c000%.2d", kind, letter, count);
    return text;
}

} // namespace

bool TSXAdOpTE::Connect(int portNumber, bool showErrors, bool) {
    if (!OpenPortAt(portNumber, 6, showErrors)) return false;
    if (!Port.WriteText("X")) {
        Port.Close();
        return false;
    }
    std::string reply;
    Port.ReadText(reply, 500);
    if (reply != "Y" && showErrors) PluginWarningBox("Adaptive Optics not recognized");
    return true;
}

bool TSXAdOpTE::AoCenter(bool fullRecentre) {
    Port.Flush();
    if (!Port.WriteText(fullRecentre ? "R" : "K")) return false;
    std::string reply;
    for (int n = 0; n < kCentreReads; ++n) {
        Port.ReadText(reply, 500);
        if (reply.find('K') != std::string::npos) return n == 0;
    }
    return false;
}

TDeviceOutcome TSXAdOpTE::Move(TMoveDirection direction, int ms) {
    TDeviceOutcome moved = TDeviceOutcome::Sent();
    if (ms == 0) return moved;
    const int steps = std::clamp((ms < 0 ? 100 : ms) / 20, 1, 25);
    if (MovesNorth(direction)) moved = FirstFailure(moved, Step('N', steps));
    if (MovesSouth(direction)) moved = FirstFailure(moved, Step('S', steps));
    if (MovesEast(direction)) moved = FirstFailure(moved, Step('T', steps));
    if (MovesWest(direction)) moved = FirstFailure(moved, Step('W', steps));
    return moved;
}

TDeviceOutcome TSXAdOpTE::Step(char letter, int steps) {
    TDeviceOutcome stepped = Port.WriteText(Command('G', letter, steps));
    if (!stepped) return stepped;
    std::string reply;
    Port.ReadText(reply, 50);
    if (reply.find('L') == std::string::npos) return stepped;
    Sleep(50);
    return Port.WriteText(Command('M', BumpLetter(letter), std::max(3 * steps, 20)));
}

char TSXAdOpTE::BumpLetter(char letter) const {
    auto exchange = [&](char a, char b) { letter = letter == a ? b : letter == b ? a : letter; };
    if (SwapRaDec) {
        static constexpr char from[] = "NSTW", to[] = "WTNS";
        letter = to[std::string_view(from).find(letter)];
    }
    if (InvertRa) exchange('T', 'W');
    if (InvertDec) exchange('N', 'S');
    return letter;
}
