/*
 * Opens numbered serial ports through QSerialPort and moves raw bytes, text and small checksummed
 * packets over them. A port number is first turned into a device path, then the port is opened and
 * its settings applied, so number, rate, parity and stop bits are best set before Open. Reads
 * sleep through DeskServices for the wait asked and then take whatever has arrived, which may be
 * less than wanted. The DTR and RTS lines and the modem status go through a replaceable
 * TSerialLines object. The script functions at the end share one port of their own.
 */
#include "plugin/picamdesk/uSerialPort.h"

#include "core/LibFolders.h"
#include "core/LibIni.h"
#include "plugin/picamdesk/uDeskServices.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 13> kBaudRates = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000,
                                            57600, 115200};
constexpr int kQueueSize = 2048;
constexpr int kMaxText = 127;
// How long a read waits for the first byte when nothing has arrived.
constexpr int kReadIntervalMs = 2;

struct TQtSerialLines : TSerialLines {
    void SetLine(QSerialPort& port, TSerialLine line, bool on) override {
        if (line == TSerialLine::Dtr)
            port.setDataTerminalReady(on);
        else
            port.setRequestToSend(on);
        // Drops the error of a device that cannot switch the line, so it does not stay behind as
        // the port's error state.
        port.clearError();
    }
    int ModemStatus(QSerialPort& port) override {
        const int status = static_cast<int>(port.pinoutSignals());
        port.clearError();
        return status;
    }
};

// Null selects the built-in Qt lines; the object is not owned here and must outlive its use.
TSerialLines* installedLines = nullptr;

void Sleep(int ms) {
    if (ms > 0) DeskServices().Sleep(ms);
}

} // namespace

TSerialLines& SerialLines() {
    static TQtSerialLines lines;
    return installedLines != nullptr ? *installedLines : lines;
}

// Returns the former object so that the caller can put it back; null brings back the built-in
// lines.
TSerialLines* SetSerialLines(TSerialLines* lines) {
    TSerialLines* previous = installedLines;
    installedLines = lines;
    return previous;
}

// An entry in serial.ini wins: "COM3=/dev/ttyUSB0" makes port 3 that device. Otherwise the number
// counts from 1 through the ports found, sorted by name as text, so it can shift when a device is
// plugged in. Empty when the number is out of range or has no port.
std::string SerialDevicePath(int portNumber) {
    if (portNumber < 1 || portNumber > TSerialPort::kMaxPortNumber) return {};
    // The equals sign belongs to the key, so that COM1 does not match a line for COM10.
    const std::string key = "COM" + std::to_string(portNumber) + "=";
    for (const std::string& line :
         LoadUtf8Strings(GetConfigFolder(kProductFolderName) + "serial.ini", kMaxSettingsFileBytes))
        if (line.starts_with(key)) return line.substr(key.size());
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(),
              [](const QSerialPortInfo& a, const QSerialPortInfo& b) { return a.portName() < b.portName(); });
    if (portNumber > ports.size()) return {};
    return ports[portNumber - 1].systemLocation().toStdString();
}

TSerialPort::TSerialPort() = default;
TSerialPort::~TSerialPort() = default;

// True means the port is already open and keeps its old number; false means the new number was
// stored for the next Open.
bool TSerialPort::SetPortNumber(int portNumber) {
    if (IsOpen()) return true;
    portNumber_ = portNumber;
    return false;
}

// On an open port this runs all of ApplySettings, which also raises RTS again, and DTR unless it
// is to stay low.
void TSerialPort::SetBaudIndex(uint8_t index) {
    baudIndex_ = index;
    if (IsOpen()) ApplySettings();
}

bool TSerialPort::Open() {
    if (IsOpen()) return true;
    const std::string path = SerialDevicePath(portNumber_);
    if (path.empty()) return false;
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite)) return false;
    // Handed over only after a successful open, so a failed attempt leaves no port object behind.
    port_ = std::move(port);
    ApplySettings();
    return true;
}

void TSerialPort::ApplySettings() {
    // Settings the device cannot take (an unusual rate on a simple adapter) leave it as it was
    // rather than failing the open.
    port_->setBaudRate(kBaudRates[std::min<size_t>(baudIndex_, kBaudRates.size() - 1)]);
    port_->setDataBits(QSerialPort::Data8);
    static constexpr QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                       QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                       QSerialPort::SpaceParity};
    port_->setParity(parities[std::min<size_t>(Parity, 4)]);
    // The codes are 0 for one stop bit, 1 for one and a half and 2 for two; other values also give
    // one.
    port_->setStopBits(StopBits == 2 ? QSerialPort::TwoStop
                                     : StopBits == 1 ? QSerialPort::OneAndHalfStop : QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(kQueueSize);
    port_->clearError();
    SerialLines().SetLine(*port_, TSerialLine::Rts, true);
    if (dtrAtOpen_) SerialLines().SetLine(*port_, TSerialLine::Dtr, true);
}

// Destroying the QSerialPort closes the device. A wish to keep DTR low ends here too, so the next
// open raises the line again.
void TSerialPort::Close() {
    port_.reset();
    dtrAtOpen_ = true;
}

bool TSerialPort::Write(const void* bytes, int count) {
    if (!IsOpen() || count < 0) return false;
    if (port_->write(static_cast<const char*>(bytes), count) != count) return false;
    // Each wait lasts up to a second and the loop goes on while bytes leave. A stalled device ends
    // it with bytes still queued, which is reported as false.
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(1000)) break;
    return port_->bytesToWrite() == 0;
}

bool TSerialPort::WriteText(const std::string& text) { return Write(text.data(), static_cast<int>(text.size())); }

// Returns -1 when closed, for a negative count or on a read error, and 0 when nothing came. The
// caller's wait is spent first, so that a reply can gather; the short extra wait is for a first
// byte only.
int TSerialPort::ReadBytes(void* buffer, int count, int waitMs) {
    if (!IsOpen() || count < 0) return -1;
    Sleep(waitMs);
    if (port_->bytesAvailable() == 0) port_->waitForReadyRead(kReadIntervalMs);
    const qint64 n = port_->read(static_cast<char*>(buffer), count);
    return n < 0 ? -1 : static_cast<int>(n);
}

int TSerialPort::ReadText(std::string& text, int waitMs) {
    text.clear();
    char buffer[kMaxText];
    const int n = ReadBytes(buffer, kMaxText, waitMs);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    return n;
}

void TSerialPort::Flush() {
    std::string dropped;
    ReadText(dropped, 0);
}

// Polls in steps of 100 ms and stops at the first bytes, which are discarded. 250 ms gives two
// polls, and less than 100 ms gives none.
void TSerialPort::WaitForReply(int ms) {
    std::string reply;
    for (int n = 0; n < ms / 100; ++n)
        if (ReadText(reply, 100) > 0) return;
}

void TSerialPort::SetDTR(bool on) {
    if (IsOpen()) SerialLines().SetLine(*port_, TSerialLine::Dtr, on);
}

void TSerialPort::SetRTS(bool on) {
    if (IsOpen()) SerialLines().SetLine(*port_, TSerialLine::Rts, on);
}

int TSerialPort::ModemStatus() { return IsOpen() ? SerialLines().ModemStatus(*port_) : 0; }

// The last byte is the sum of the others cut to 8 bits: a = 1 and b = 2 give 0xA8, while a = 0x50
// and b = 0x20 add up to 0x115 and give 0x15.
void TSerialPort::WriteShortPacket(uint8_t a, uint8_t b) {
    const uint8_t packet[] = {0xA5, a, b, static_cast<uint8_t>(0xA5 + a + b)};
    Write(packet, sizeof packet);
}

// Allows 50 ms for the whole reply; fewer than four bytes or another first byte gives -1,
// otherwise the low four bits of the third byte.
int TSerialPort::ReadShortPacket() {
    uint8_t reply[4];
    if (ReadBytes(reply, 4, 50) < 4 || reply[0] != 0xA5) return -1;
    return reply[2] & 0x0F;
}

void TSerialPort::WriteLongPacket(uint8_t a, uint8_t b) {
    const uint8_t packet[] = {0xA5, 3, a, b, 0, static_cast<uint8_t>(0xA5 + 3 + a + b)};
    Write(packet, sizeof packet);
}

// Asks for no waiting time, unlike the short packet, so the reply should have arrived before the
// call.
int TSerialPort::ReadLongPacket() {
    uint8_t reply[6];
    if (ReadBytes(reply, 6, 0) < 6 || reply[0] != 0xA5) return -1;
    return reply[3];
}

TSerialPort& ScriptSerialPort() {
    static TSerialPort port;
    return port;
}

// If the script's port is already open, the new number is ignored and true refers to the port in
// use.
bool OpenScriptSerialPort(int portNumber) {
    ScriptSerialPort().SetPortNumber(portNumber);
    return ScriptSerialPort().Open();
}

void WriteScriptSerialPort(const std::string& text) { ScriptSerialPort().WriteText(text); }

std::string ReadScriptSerialPort() {
    std::string text;
    ScriptSerialPort().ReadText(text, 0);
    return text;
}

void ScriptSerialPortDtrLow() {
    // KeepDtrLow is for a port opened later, SetDTR for one open now; on a closed port SetDTR does
    // nothing.
    ScriptSerialPort().KeepDtrLow();
    ScriptSerialPort().SetDTR(false);
}
