#pragma once
// Devices of the network form of the ASCOM standard as automation objects, by the program id
// "alpaca:host:port/type/n". Reading a property is GET, writing one or calling a method PUT of
// /api/v1/{type}/{n}/{member in lower case} with the standard parameter names. The client blocks
// until the answer or its time-out; a time-out, a refused connection, an HTTP error or a device
// error number is that call's failure. A device that let a call run into its time-out is silent:
// its calls fail at once ("Device not answering") while a probe on a thread of its own asks it
// every second until it answers, so a window that polls it never waits on it again. SetupDialog
// opens the device's setup page of its server.
#include "views/platform/Automation.h"
#include "views/platform/HttpAnswer.h"

#include <string>
#include <vector>

inline constexpr const char* kAlpacaPrefix = "alpaca:";
inline constexpr const char* kAlpacaChooserId = "DriverHelper.Chooser";
inline constexpr int kAlpacaTimeoutMs = 5000;
inline constexpr const char* kAlpacaSilentError = "Device not answering";

struct TAlpacaAddress {
    std::string Host;
    int Port = 0;
    std::string Type; // lower case: "telescope", "focuser", "filterwheel", ...
    int Number = 0;
};

// False for a text that is not an id of this form.
bool ParseAlpacaId(const std::string& programId, TAlpacaAddress& address);
std::string AlpacaId(const TAlpacaAddress& address);
// "host:port" (IPv6 hosts in brackets) into its parts; false when it does not read.
bool ParseAlpacaServer(const std::string& text, std::string& host, int& port);
std::string AlpacaServerText(const std::string& host, int port);

// Null when the id does not read or the device does not tell its name.
std::unique_ptr<TAutomationObject> CreateAlpacaDevice(const std::string& programId,
                                                      int timeoutMs = kAlpacaTimeoutMs);

// A device the server's management API lists.
struct TAlpacaDevice {
    std::string Name;
    std::string Type; // as the server gives it ("Telescope")
    int Number = 0;
};
// False (and the reason in error) when the server cannot be asked.
bool ListAlpacaDevices(const std::string& host, int port, std::vector<TAlpacaDevice>& devices,
                       std::string& error, int timeoutMs = kAlpacaTimeoutMs);

// A camera's image array asks for its binary form and may be far larger.
THttpAnswer HttpExchange(const std::string& host, int port, const std::string& method,
                         const std::string& target, const std::string& formBody, int timeoutMs,
                         const std::string& accept = "application/json",
                         size_t maxBodyBytes = kMaxHttpBodyBytes);
// The fields every call carries: the client's number and the count of its exchanges.
std::string AlpacaClientFields();
