#pragma once
// A scripted serial peer on a pseudo-terminal pair: port n of the plug-in names the slave side
// in "serial.ini", and the peer answers on the master side whenever the plug-in waits (the
// recording clock's sleeps), so an exchange runs in one thread without real waits for replies.
// What the plug-in sent, and the line changes it made, gather in one transcript in order.
#include "RecordingServices.h"
#include "core/LibFolders.h"
#include "core/LibIni.h"
#include "plugin/picamdesk/ports/uSerialPort.h"
#include "tests/plugin/picamdesk/PtyRate.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TPtyPeer {
public:
    // What the peer has received, with "[DTR+]", "[RTS-]" and "[status]" marks in between.
    std::string transcript;
    // Each request seen (searched from the last answered one on) gets its reply.
    std::vector<std::pair<std::string, std::string>> replies;
    // Marks the line's rate ("[2400]") before bytes that arrive at a new one.
    bool markRates = false;

    explicit TPtyPeer(int portNumber) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        PointPortAt(portNumber, ::ptsname(master_));
    }
    // Another entry of "serial.ini", such as a device that is not there.
    void PointPortAt(int portNumber, const std::string& path) {
        ports_.push_back("COM" + std::to_string(portNumber) + "=" + path);
        WriteUtf8Lines(GetConfigFolder(kProductFolderName) + "serial.ini", ports_, false);
    }
    ~TPtyPeer() { Hangup(); }
    // The far end goes away, as a pulled cable does: the plug-in's side of the line fails.
    void Hangup() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    TPtyPeer(const TPtyPeer&) = delete;
    TPtyPeer& operator=(const TPtyPeer&) = delete;

    // Takes in what has arrived (until the line is quiet for a moment) and answers it.
    void Pump() {
        const std::lock_guard hold(lock_);
        if (master_ < 0) return;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, kQuietMs) <= 0 || (p.revents & POLLIN) == 0) break;
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            if (markRates && PtyBaudRate(master_) != rate_) {
                rate_ = PtyBaudRate(master_);
                transcript += "[" + std::to_string(rate_) + "]";
            }
            transcript.append(buffer, static_cast<size_t>(n));
        }
        bool answered = false;
        for (const auto& [request, reply] : replies) {
            const size_t at = transcript.find(request, answeredUpTo_);
            if (at == std::string::npos) continue;
            answeredUpTo_ = at + request.size();
            if (::write(master_, reply.data(), reply.size()) > 0) answered = true;
        }
        // Lets the reply cross to the slave side before the plug-in reads.
        if (answered) std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    }
    void Mark(const std::string& mark) {
        const std::lock_guard hold(lock_);
        Pump();
        transcript += mark;
    }
    // The transcript so far, cleared.
    std::string Take() {
        const std::lock_guard hold(lock_);
        Pump();
        answeredUpTo_ = 0;
        return std::exchange(transcript, {});
    }

private:
    static constexpr int kQuietMs = 10;
    int master_ = -1;
    TStringLines ports_;
    size_t answeredUpTo_ = 0;
    int rate_ = 0;
    // A wheel's pulse train marks its line changes from a thread of its own.
    std::recursive_mutex lock_;
};

// The clock lets the peer answer at every wait; the lines are marked in the transcript.
struct TPeerServices : TRecordingServices, TSerialLines {
    TPtyPeer& peer;
    explicit TPeerServices(TPtyPeer& p) : peer(p) {
        previous_ = SetDeskServices(this);
        previousLines_ = SetSerialLines(this);
    }
    ~TPeerServices() override {
        SetDeskServices(previous_);
        SetSerialLines(previousLines_);
    }
    void Sleep(int ms) override {
        peer.Pump();
        TRecordingServices::Sleep(ms);
    }
    void SetLine(int, TSerialLine line, bool on) override {
        peer.Mark(std::string("[") + (line == TSerialLine::Dtr ? "DTR" : "RTS") + (on ? "+]" : "-]"));
    }
    int ModemStatus(int) override {
        peer.Mark("[status]");
        return 0;
    }

private:
    TDeskServices* previous_ = nullptr;
    TSerialLines* previousLines_ = nullptr;
};
