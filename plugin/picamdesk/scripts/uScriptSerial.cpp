// The script's serial port functions over the script serial port. Sending and receiving need a
// serial.connect of the running script: without one they stop the script.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibStrings.h"
#include "plugin/picamdesk/ports/uSerialPort.h"
#include "plugin/script/uScriptFunctions.h"

namespace {

// The script made its port with serial.connect and has not freed it since.
bool scriptSerialPortMade = false;

bool RequireScriptSerialPort(TFParam& p) {
    if (scriptSerialPortMade) return true;
    ResultFail(p, "Serial port not connected");
    return false;
}

void SerialConnect(TFParam& p) {
    if (p.signature != sfN && p.signature != sfNS) return;
    ReleaseScriptSerialPort();
    scriptSerialPortMade = true;
    if (p.signature == sfNS && UpperCaseAscii(ArgText(p, 1)) == "DTROFF") ScriptSerialPort().KeepDtrLow();
    ResultNumber(p, OpenScriptSerialPort(ArgInteger(p, 0)) ? 1 : 0);
}

void SerialDisconnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    ReleaseScriptSerialPort();
}

void SerialSend(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNumber(p, 0);
    if (!RequireScriptSerialPort(p)) return;
    TSerialPort& port = ScriptSerialPort();
    ResultNumber(p, port.IsOpen() && port.WriteText(ArgText(p, 0)) ? 1 : 0);
}

void SerialReceive(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultText(p, {});
    if (RequireScriptSerialPort(p)) ResultText(p, ReadScriptSerialPort());
}

} // namespace

void ReleaseScriptSerialPort() {
    ScriptSerialPort().Close();
    scriptSerialPortMade = false;
}

void RegisterSerialScriptFunctions() {
    RegisterScriptFunctions({
        {"serial.connect", SerialConnect},
        {"serial.disconnect", SerialDisconnect},
        {"serial.send", SerialSend},
        {"serial.receive$", SerialReceive}, {"serial.receive", SerialReceive},
    });
}
