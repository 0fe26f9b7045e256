#pragma once
// Debian's indiserver with its simulator drivers, for the tests of the INDI client and drivers:
// on a free port, with a socket path of its own (two servers on one machine collide on the
// default one), started as a child and stopped by its process id. The test programs that use it
// first move into a network namespace of their own when they may (IndiNamespace.cpp), since the
// server listens on every address.
#include "views/platform/IndiClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline const char* const kIndiSimulators[] = {"indi_simulator_ccd", "indi_simulator_telescope", "indi_simulator_focus",
                                              "indi_simulator_wheel", "indi_simulator_guide"};

class TIndiServer {
public:
    // maxClientMegabytes: the server's -m, how far a client may fall behind before it is cut off;
    // port: the port of a server that stopped, for one that comes back where it was (0: a free one).
    explicit TIndiServer(int maxClientMegabytes = 0, int port = 0) {
        const std::string program = FindProgram("indiserver");
        if (program.empty()) {
            ADD_FAILURE() << "indiserver is not installed: scripts/install-deps installs Debian's indi-bin";
            return;
        }
        port_ = port > 0 ? port : FreePort();
        static int count = 0;
        // In the run's private temporary folder, which goes with the run (or is swept after it).
        const char* temporary = ::getenv("TMPDIR");
        socketPath_ = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/indi-" +
                      std::to_string(::getpid()) + "-" + std::to_string(++count);
        std::vector<std::string> args = {program, "-p", std::to_string(port_), "-u", socketPath_, "-r", "5"};
        if (maxClientMegabytes > 0) {
            args.push_back("-m");
            args.push_back(std::to_string(maxClientMegabytes));
        }
        for (const char* driver : kIndiSimulators) args.push_back(driver);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its log goes nowhere: the tests say what went wrong. It ends with this thread, so a test
        // program killed by ctest leaves no server behind.
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::dup2(nowhere, 2);
            ::execve(program.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        if (pid_ < 0) {
            pid_ = 0;
            ADD_FAILURE() << "indiserver did not start";
            return;
        }
        if (!AwaitListening()) ADD_FAILURE() << "indiserver does not listen on port " << port_;
    }

    ~TIndiServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::unlink(socketPath_.c_str());
    }

    bool Running() const { return pid_ > 0; }

    // Kills the server's driver of that program (its child), as a crash would; false when none runs.
    bool KillDriver(const std::string& driver) const {
        for (const pid_t child : Children()) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            std::getline(comm, name);
            // The kernel keeps 15 characters of a name.
            if (!name.empty() && driver.compare(0, name.size(), name) == 0) return ::kill(child, SIGKILL) == 0;
        }
        return false;
    }
    int Port() const { return port_; }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Id(const std::string& device) const { return "indi:" + Server() + "/" + device; }

private:
    std::vector<pid_t> Children() const {
        std::vector<pid_t> children;
        std::ifstream list("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        pid_t child = 0;
        while (list >> child) children.push_back(child);
        return children;
    }

    static std::string FindProgram(const std::string& name) {
        const char* path = ::getenv("PATH");
        std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        size_t at = 0;
        while (at <= folders.size()) {
            const size_t end = std::min(folders.find(':', at), folders.size());
            const std::string candidate = folders.substr(at, end - at) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            at = end + 1;
        }
        return {};
    }

    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(s);
        return port;
    }

    bool AwaitListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(s);
            if (up) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    pid_t pid_ = 0;
    int port_ = 0;
    std::string socketPath_;
};

// A server that just started may take seconds on a loaded machine to bring its drivers up.
inline bool AwaitSimulators(const TIndiServer& server) {
    if (!server.Running()) return false;
    TIndiClient client;
    std::string error;
    if (!client.Connect("127.0.0.1", server.Port(), error)) return false;
    return client.WaitUntil([&] {
        for (const char* device : {"CCD Simulator", "Telescope Simulator", "Focuser Simulator", "Filter Simulator", "Guide Simulator"})
            if (!client.Has(device, "CONNECTION") || !client.Has(device, "DRIVER_INFO")) return false;
        return true;
    }, 60000);
}
