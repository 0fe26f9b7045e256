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
    Port.WriteText("X");
    std::string reply;
    Port.ReadText(reply, 500);
    if (reply != "Y" && showErrors) PluginWarningBox("Adaptive Optics not recognized");
    return true;
}

bool TSXAdOpTE::AoCenter(bool fullRecentre) {
    Port.Flush();
    Port.WriteText(fullRecentre ? "R" : "K");
    std::string reply;
    for (int n = 0; n < kCentreReads; ++n) {
        Port.ReadText(reply, 500);
        if (reply.find('K') != std::string::npos) return n == 0;
    }
    return false;
}

void TSXAdOpTE::Move(TMoveDirection direction, int ms) {
    if (ms == 0) return;
    const int steps = std::clamp((ms < 0 ? 100 : ms) / 20, 1, 25);
    if (MovesNorth(direction)) Step('N', steps);
    if (MovesSouth(direction)) Step('S', steps);
    if (MovesEast(direction)) Step('T', steps);
    if (MovesWest(direction)) Step('W', steps);
}

void TSXAdOpTE::Step(char letter, int steps) {
    Port.WriteText(Command('G', letter, steps));
    std::string reply;
    Port.ReadText(reply, 50);
    if (reply.find('L') == std::string::npos) return;
    Sleep(50);
    Port.WriteText(Command('M', BumpLetter(letter), std::max(3 * steps, 20)));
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
