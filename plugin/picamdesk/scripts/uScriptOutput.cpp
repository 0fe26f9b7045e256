// The script's output functions: the panel's output lines as one text, saved, appended or
// copied.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/script/uScriptFunctions.h"

namespace {

// Every line of the running script's output followed by CR LF.
std::string ScriptOutputText() {
    TFormQCCD* panel = ScriptPanel();
    if (panel == nullptr || panel->Basic().Output == nullptr) return {};
    std::string text;
    for (const std::string& line : *panel->Basic().Output) text += line + "\r\n";
    return text;
}

void OutputSave(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    if (!WriteFileReplacing(ArgText(p, 0), ScriptOutputText())) ResultFail(p, "Cannot save file");
}

void OutputAppend(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    if (!AppendToFile(ArgText(p, 0), ScriptOutputText())) ResultFail(p, "Cannot save file");
}

void OutputCopy(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    ClipboardSetText(ScriptOutputText());
}

void OutputText(TFParam& p) {
    if (p.signature == sfNone) ResultText(p, ScriptOutputText());
}

} // namespace

void RegisterOutputScriptFunctions() {
    RegisterScriptFunctions({
        {"output.save", OutputSave},
        {"output.append", OutputAppend},
        {"output.copy", OutputCopy},
        {"output.text", OutputText},
    });
}
