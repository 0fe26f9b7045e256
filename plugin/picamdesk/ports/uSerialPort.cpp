#include "plugin/picamdesk/ports/uSerialPort.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uReplaceable.h"
#include "plugin/picamdesk/ports/uSerialMap.h"
#include "plugin/picamdesk/ports/uSerialRate.h"
#include "plugin/picamdesk/wheel/uWheelPackets.h"

#include <QSerialPortInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

constexpr std::array<int, 13> kBaudRates = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000,
                                            57600, 115200};
constexpr int kMaxText = 127;
// How long a read waits for the first byte when nothing has arrived, and a write for room.
constexpr int kReadIntervalMs = 2;
constexpr int kWriteTimeoutMs = 1000;
// How long a reply read sleeps while nothing arrives, and how much a drain drops at most (a line
// that never falls quiet must not hold the caller).
constexpr int kReplyStepMs = 10;
constexpr int64_t kMaxDrainBytes = 1 << 20;

struct TTermiosLines : TSerialLines {
    void SetLine(int fd, TSerialLine line, bool on) override {
        int bits = line == TSerialLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
        ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    }
    int ModemStatus(int fd) override {
        int bits = 0;
        return ::ioctl(fd, TIOCMGET, &bits) == 0 ? bits : 0;
    }
};

TReplaceable<TSerialLines, TTermiosLines> lines;

void Sleep(int ms) {
    if (ms > 0) DeskServices().Sleep(ms);
}

bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & events) != 0;
}

// The system's serial devices by name. The list walks every tty of the machine: callers read it
// once, and only when serial.ini leaves a port unmapped.
std::vector<std::string> ListedSerialDevices() {
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(),
              [](const QSerialPortInfo& a, const QSerialPortInfo& b) { return a.portName() < b.portName(); });
    std::vector<std::string> listed;
    for (const QSerialPortInfo& port : ports) listed.push_back(port.systemLocation().toStdString());
    return listed;
}

} // namespace

TSerialLines& SerialLines() { return lines.Get(); }

TSerialLines* SetSerialLines(TSerialLines* replacement) { return lines.Set(replacement); }

std::vector<std::string> SerialDevicePaths(int count) {
    count = std::clamp(count, 0, TSerialPort::kMaxPortNumber);
    std::vector<std::string> paths(count);
    std::optional<std::vector<std::string>> listed;
    for (int n = 1; n <= count; ++n) {
        if (std::optional<std::string> mapped = MappedSerialDevice(n)) {
            paths[n - 1] = *mapped;
            continue;
        }
        if (!listed) listed = ListedSerialDevices();
        if (n <= static_cast<int>(listed->size())) paths[n - 1] = (*listed)[n - 1];
    }
    return paths;
}

std::string SerialDevicePath(int portNumber) {
    if (portNumber < 1 || portNumber > TSerialPort::kMaxPortNumber) return {};
    if (std::optional<std::string> mapped = MappedSerialDevice(portNumber)) return *mapped;
    const std::vector<std::string> listed = ListedSerialDevices();
    return portNumber <= static_cast<int>(listed.size()) ? listed[portNumber - 1] : std::string();
}

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::SetPortNumber(int portNumber) {
    if (IsOpen()) return true;
    portNumber_ = portNumber;
    return false;
}

void TSerialPort::SetBaudIndex(uint8_t index) {
    baudIndex_ = index;
    if (IsOpen()) ApplySettings();
}

bool TSerialPort::Open() {
    if (IsOpen()) return true;
    const std::string path = SerialDevicePath(portNumber_);
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios settings{};
    // Only terminals, and only one user at a time.
    if (::tcgetattr(fd, &settings) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    ApplySettings();
    return true;
}

void TSerialPort::ApplySettings() {
    termios settings{};
    if (::tcgetattr(fd_, &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~(CRTSCTS | PARENB | PARODD | CMSPAR | CSTOPB | CSIZE);
        settings.c_cflag |= CS8;
        settings.c_iflag &= ~(IXON | IXOFF | IXANY);
        if (Parity != 0) settings.c_cflag |= PARENB;
        if (Parity == 1 || Parity == 3) settings.c_cflag |= PARODD;
        if (Parity >= 3) settings.c_cflag |= CMSPAR;
        if (StopBits != 0) settings.c_cflag |= CSTOPB; // one and a half is two on this system
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &settings);
    }
    // Rates the device cannot take leave it at the one it had rather than failing the open.
    SetSerialRate(fd_, kBaudRates[std::min<size_t>(baudIndex_, kBaudRates.size() - 1)]);
    SerialLines().SetLine(fd_, TSerialLine::Rts, true);
    if (dtrAtOpen_) SerialLines().SetLine(fd_, TSerialLine::Dtr, true);
}

void TSerialPort::Close() {
    if (IsOpen()) ::close(fd_);
    fd_ = -1;
    dtrAtOpen_ = true;
}

bool TSerialPort::Write(const void* bytes, int count) {
    if (!IsOpen() || count < 0) return false;
    const char* next = static_cast<const char*>(bytes);
    int left = count;
    while (left > 0) {
        const ssize_t n = ::write(fd_, next, static_cast<size_t>(left));
        if (n > 0) {
            next += n;
            left -= static_cast<int>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!WaitFor(fd_, POLLOUT, kWriteTimeoutMs)) {
            return false;
        }
    }
    return true;
}

bool TSerialPort::WriteText(const std::string& text) { return Write(text.data(), static_cast<int>(text.size())); }

int TSerialPort::ReadBytes(void* buffer, int count, int waitMs) {
    if (!IsOpen() || count < 0) return -1;
    Sleep(waitMs);
    if (count == 0 || !WaitFor(fd_, POLLIN, kReadIntervalMs)) return 0;
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
    if (n >= 0) return static_cast<int>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}
int TSerialPort::ReadText(std::string& text, int waitMs) {
    text.clear();
    char buffer[kMaxText];
    const int n = ReadBytes(buffer, kMaxText, waitMs);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    return n;
}

int TSerialPort::ReadReply(std::string& text, int waitMs, const TReplyEnd& complete) {
    text.clear();
    if (!IsOpen()) return -1;
    const uint32_t start = DeskServices().TickCount();
    const auto wait = static_cast<uint32_t>(std::max(waitMs, 0));
    auto left = [&] {
        const uint32_t spent = DeskServices().TickCount() - start;
        return spent < wait ? static_cast<int>(wait - spent) : 0;
    };
    while (!complete(text) && text.size() < static_cast<size_t>(kMaxText)) {
        char byte = 0;
        const int n = ReadBytes(&byte, 1, 0);
        if (n < 0) return -1;
        if (n == 1) {
            text += byte;
            continue;
        }
        if (left() == 0) break;
        Sleep(std::min(kReplyStepMs, left()));
    }
    // The request keeps its time, so what the callers pace by it stays as it was.
    Sleep(left());
    return static_cast<int>(text.size());
}

void TSerialPort::Flush() {
    std::string dropped;
    ReadText(dropped, 0);
}

void TSerialPort::Drain() {
    char buffer[512];
    for (int64_t dropped = 0; dropped < kMaxDrainBytes;) {
        const int n = ReadBytes(buffer, sizeof buffer, 0);
        if (n <= 0) return;
        dropped += n;
    }
}

void TSerialPort::WaitForReply(int ms) {
    std::string reply;
    for (int n = 0; n < ms / 100; ++n)
        if (ReadText(reply, 100) > 0) return;
}

void TSerialPort::SetDTR(bool on) {
    if (IsOpen()) SerialLines().SetLine(fd_, TSerialLine::Dtr, on);
}

void TSerialPort::SetRTS(bool on) {
    if (IsOpen()) SerialLines().SetLine(fd_, TSerialLine::Rts, on);
}

int TSerialPort::ModemStatus() { return IsOpen() ? SerialLines().ModemStatus(fd_) : 0; }

void TSerialPort::WriteShortPacket(uint8_t a, uint8_t b) {
    const auto packet = ShortWheelPacket(a, b);
    Write(packet.data(), static_cast<int>(packet.size()));
}

int TSerialPort::ReadShortPacket() {
    uint8_t reply[4];
    const int n = ReadBytes(reply, sizeof reply, 50);
    return ShortWheelReply(reply, n > 0 ? static_cast<size_t>(n) : 0);
}

void TSerialPort::WriteLongPacket(uint8_t a, uint8_t b) {
    const auto packet = LongWheelPacket(a, b);
    Write(packet.data(), static_cast<int>(packet.size()));
}

int TSerialPort::ReadLongPacket() {
    uint8_t reply[6];
    const int n = ReadBytes(reply, sizeof reply, 0);
    return LongWheelReply(reply, n > 0 ? static_cast<size_t>(n) : 0);
}

TSerialPort& ScriptSerialPort() {
    static TSerialPort port;
    return port;
}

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
    ScriptSerialPort().KeepDtrLow();
    ScriptSerialPort().SetDTR(false);
}
