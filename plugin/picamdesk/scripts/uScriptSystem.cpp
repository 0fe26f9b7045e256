// The script's speech, message and system functions: speaking, ending a script pause in every
// plug-in, the host's preprocessing, broadcasting a message, starting a program and powering the
// computer off, the last two through the service object.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/script/uScriptFunctions.h"
#include "views/platform/RegisteredMessages.h"

#include <QProcess>

namespace {

void SystemSpeak(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    Speak(ArgText(p, 0), false);
}

void SystemPauseResume(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    BroadcastNotify("QZ_GENERIC", 2, 0);
}

void SystemPreprocessing(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNumber(p, 0);
    if (CallHost(HOST_VERSION, 0, 0, 0) <= 501) {
        ResultFail(p, "Preprocessing requires QZ5 Service Pack 2");
        return;
    }
    ResultNumber(p, static_cast<double>(
                        CallHost(HOST_PREPROCESS, reinterpret_cast<intptr_t>(ArgText(p, 0).c_str()), 0, 0)));
}

void SystemBroadcast(TFParam& p) {
    if (p.signature != sfSNN) return;
    ResultNone(p);
    BroadcastNotify(ArgText(p, 0), ArgInteger(p, 1), ArgInteger(p, 2));
}

void SystemExecute(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    const QStringList words = QProcess::splitCommand(QString::fromStdString(ArgText(p, 0)));
    if (words.isEmpty()) return;
    std::vector<std::string> arguments;
    for (qsizetype i = 1; i < words.size(); ++i) arguments.push_back(words[i].toStdString());
    DeskServices().StartProgram(words.front().toStdString(), arguments);
}

void SystemShutdown(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    DeskServices().PowerOff();
}

} // namespace

void RegisterSystemScriptFunctions() {
    RegisterScriptFunctions({
        {"speak", SystemSpeak},
        {"pauseresume", SystemPauseResume},
        {"preprocessing", SystemPreprocessing},
        {"system.broadcast", SystemBroadcast},
        {"system.execute", SystemExecute},
        {"system.shutdown", SystemShutdown},
    });
}
