#include "plugin/picamdesk/telescope/mounts/uGotoTE.h"

#include "plugin/devices/uLx200Text.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <algorithm>

namespace {

constexpr size_t kLowPrecisionLength = 7;
constexpr int kPrecisionTries = 2;

// Replies that end after n characters, and replies of n fields each ended by '#'.
TReplyEnd ReplyOfLength(size_t n) {
    return [n](std::string_view reply) { return reply.size() >= n; };
}
TReplyEnd ReplyOfFields(size_t n) {
    return [n](std::string_view reply) { return static_cast<size_t>(std::count(reply.begin(), reply.end(), '#')) >= n; };
}
// The goto's answer: "0", or a digit and a message ended by '#'.
bool SlewReplyEnded(std::string_view reply) { return reply == "0" || (reply.size() > 1 && reply.back() == '#'); }

} // namespace

bool TGotoTE::Connect(int portNumber, bool showErrors, bool star2000) {
    stopCommand_ = kQuitAll;
    ra_ = previousRa_ = dec_ = previousDec_ = 0;
    if (!OpenPortAt(portNumber, 6, showErrors)) return false;
    if (star2000) Star2000Init();
    Sleep(50);
    Port.Flush();
    const std::string id = Ask("\x06", 100, ReplyOfLength(1));
    if (id != "A" && id != "L" && id != "P" && id != "G" && showErrors)
        PluginWarningBox("Warning: Original LX200/ETX not recognized");
    Sleep(100);
    // The rate the window shows, in the class's own command.
    if (connectRate_ == kGuideRate)
        Port.WriteText("#:RG#");
    else
        SetRate(connectRate_);
    Sleep(200);
    Port.Flush();
    // :U# toggles the precision, so it is read back after each switch: a mount left in either
    // precision ends in the wished one.
    for (int tries = 0; tries < kPrecisionTries; ++tries) {
        const std::string precision = Ask(":GZ#", 500, ReplyOfFields(1));
        if (precision.empty() || highPrecision_ == (precision.size() > kLowPrecisionLength)) break;
        Port.WriteText(":U#");
        Sleep(100);
    }
    return true;
}

std::string TGotoTE::Ask(const std::string& command, int waitMs, const TReplyEnd& ended) {
    // Whatever came late or unasked would otherwise be read as this request's reply.
    Port.Drain();
    Port.WriteText(command);
    std::string reply;
    Port.ReadReply(reply, waitMs, ended);
    return reply;
}

bool TGotoTE::GetRaDec(double& raHours, double& dec) {
    if (!ParseLX200RaDec(Ask(":GR#:GD#", 100, ReplyOfFields(2)), raHours, dec)) return false;
    previousRa_ = ra_;
    ra_ = raHours;
    previousDec_ = dec_;
    dec_ = dec;
    return true;
}

bool TGotoTE::GetAltAz(double& azimuth, double& altitude) {
    return ParseLX200AltAz(Ask(":GA#:GZ#", 100, ReplyOfFields(2)), azimuth, altitude);
}

bool TGotoTE::GotoRaDec(double raHours, double dec) {
    // "1" for each of RA and Dec; a mount that refused either, or answered something else, does
    // not slew to them. Some mounts answer nothing here.
    const std::string target = Ask(LX200GotoText(raHours, dec, highPrecision_), 500, ReplyOfLength(2));
    if (target.find_first_not_of('1') != std::string::npos) return false;
    // "0" alone starts the slew; a refusal or an answer that is neither is no slew.
    return Ask(":MS#", 500, SlewReplyEnded) == "0";
}

bool TGotoTE::IsSlewing() { return ra_ != previousRa_ || dec_ != previousDec_; }

void TGotoTE::Sync() {
    Port.WriteText("#:CM#");
    Sleep(300);
    Port.Flush();
}

void TGotoTE::SyncTo(double raHours, double dec) {
    Port.WriteText(LX200GotoText(raHours, dec, highPrecision_));
    Sleep(300);
    Port.Flush();
    Sync();
}

void TGotoTE::FocuserCommand(int code) {
    static constexpr const char* commands[] = {"#:F+#", "#:F-#", "#:FQ#", "#:FF#", "#:FS#"};
    if (code >= kFocusIn && code <= kFocusSlow) Port.WriteText(commands[code - kFocusIn]);
}

void TGotoTE::SetOption(int option, int value, bool flag) {
    if (option == 1) highPrecision_ = flag;
    if (option == 2 && value >= kGuideRate && value <= kSlewRate) connectRate_ = value;
}

std::string TGotoTE::ReceiveText() {
    std::string text;
    Port.ReadText(text, 0);
    return text;
}

const char* TGotoTE::MoveCommand(TMoveDirection direction) {
    static constexpr const char* commands[] = {"#:Mw#", "#:Me#", "#:Mn#", "#:Ms#",
                                               "#:Mn#:Me#", "#:Ms#:Me#", "#:Mn#:Mw#", "#:Ms#:Mw#"};
    return commands[static_cast<int>(direction)];
}

const char* TGotoTE::QuitCommand(TMoveDirection direction) {
    static constexpr const char* commands[] = {"#:Qw#", "#:Qe#", "#:Qn#", "#:Qs#",
                                               "#:Qn#:Qe#", "#:Qs#:Qe#", "#:Qn#:Qw#", "#:Qs#:Qw#"};
    return commands[static_cast<int>(direction)];
}
