#include "views/platform/AlpacaClient.h"

#include "views/platform/AlpacaResult.h"
#include "views/platform/HttpAnswer.h"

#include "core/LibLog.h"
#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QTcpSocket>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// What the socket holds between two reads.
constexpr qint64 kSocketBufferBytes = 256 << 10;
// How much of an answer's JSON a debug line shows.
constexpr size_t kLoggedBodyChars = 200;
// The probe of a silent device: its time-out (long enough for a slow device, short enough for the
// wait when the object goes while a probe runs), and the pause between two probes.
constexpr int kAlpacaProbeTimeoutMs = 1500, kAlpacaProbePauseMs = 1000;

std::string AlpacaLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A method's HTTP verb and its parameters in the standard names, in argument order.
struct TAlpacaMethod {
    const char* Member; // lower case
    bool Get;
    std::vector<const char*> Parameters;
};

const std::vector<TAlpacaMethod>& AlpacaMethods() {
    static const std::vector<TAlpacaMethod> methods = {
        {"action", false, {"Action", "Parameters"}},
        {"commandblind", false, {"Command", "Raw"}},
        {"commandbool", false, {"Command", "Raw"}},
        {"commandstring", false, {"Command", "Raw"}},
        {"axisrates", true, {"Axis"}},
        {"canmoveaxis", true, {"Axis"}},
        {"destinationsideofpier", true, {"RightAscension", "Declination"}},
        {"moveaxis", false, {"Axis", "Rate"}},
        {"pulseguide", false, {"Direction", "Duration"}},
        {"slewtoaltaz", false, {"Azimuth", "Altitude"}},
        {"slewtoaltazasync", false, {"Azimuth", "Altitude"}},
        {"slewtocoordinates", false, {"RightAscension", "Declination"}},
        {"slewtocoordinatesasync", false, {"RightAscension", "Declination"}},
        {"synctoaltaz", false, {"Azimuth", "Altitude"}},
        {"synctocoordinates", false, {"RightAscension", "Declination"}},
        {"move", false, {"Position"}},
        {"startexposure", false, {"Duration", "Light"}},
    };
    return methods;
}

// The focuser's old link switch is its connection.
std::string AlpacaMemberPath(const std::string& type, const std::string& member) {
    const std::string lower = AlpacaLowerCase(member);
    return type == "focuser" && lower == "link" ? "connected" : lower;
}
std::string AlpacaFieldName(const std::string& type, const std::string& member) {
    return type == "focuser" && AlpacaLowerCase(member) == "link" ? "Connected" : member;
}

std::string AlpacaFormValue(const TAutomationValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (const auto* i = std::get_if<int64_t>(&value)) return FormatInt(*i);
    if (const auto* d = std::get_if<double>(&value)) return FormatGeneral(*d, 15);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
}

std::string AlpacaField(const std::string& name, const std::string& value) {
    return name + "=" + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}


THttpAnswer AlpacaHttp(const TAlpacaAddress& address, bool get, const std::string& path, const std::string& fields,
                       int timeoutMs) {
    const std::string all = fields.empty() ? AlpacaClientFields() : fields + "&" + AlpacaClientFields();
    return get ? HttpExchange(address.Host, address.Port, "GET", path + "?" + all, {}, timeoutMs)
               : HttpExchange(address.Host, address.Port, "PUT", path, all, timeoutMs);
}

TAutomationResult AlpacaExchange(const TAlpacaAddress& address, bool get, const std::string& path,
                                 const std::string& fields, int timeoutMs) {
    return AlpacaResult(AlpacaHttp(address, get, path, fields, timeoutMs));
}

class TAlpacaObject final : public TAutomationObject {
public:
    TAlpacaObject(TAlpacaAddress address, int timeoutMs)
        : address_(std::move(address)), timeoutMs_(timeoutMs) {}
    ~TAlpacaObject() override {
        {
            std::lock_guard lock(probeMutex_);
            closing_ = true;
        }
        probeWake_.notify_all();
        if (probe_.joinable()) probe_.join();
    }

    TAutomationResult Get(const std::string& member) override { return Exchange(true, Path(member), {}); }

    TAutomationResult Put(const std::string& member, const TAutomationValue& value) override {
        return Exchange(false, Path(member),
                        AlpacaField(AlpacaFieldName(address_.Type, member), AlpacaFormValue(value)));
    }

    TAutomationResult Call(const std::string& member,
                           const std::vector<TAutomationValue>& arguments) override {
        const std::string lower = AlpacaLowerCase(member);
        const auto& methods = AlpacaMethods();
        const auto method = std::find_if(methods.begin(), methods.end(),
                                         [&](const TAlpacaMethod& m) { return lower == m.Member; });
        if (method == methods.end() && lower == "setupdialog" && arguments.empty()) {
            // The devices' settings are a page of their server.
            const QUrl page(QString::fromStdString("http://" + AlpacaServerText(address_.Host, address_.Port) +
                                                   "/setup/v1/" + address_.Type + "/" +
                                                   std::to_string(address_.Number) + "/setup"));
            return QDesktopServices::openUrl(page) ? TAutomationResult::Success()
                                                   : TAutomationResult::Failure("No browser for the setup page");
        }
        if (method == methods.end()) {
            if (!arguments.empty()) return TAutomationResult::Failure("Unknown parameters of " + member);
            return Exchange(false, Path(member), {});
        }
        std::vector<TAutomationValue> values = arguments;
        // The raw flag of the command members is optional, as it is for their callers elsewhere.
        if (lower.rfind("command", 0) == 0 && values.size() == 1) values.emplace_back(false);
        if (values.size() != method->Parameters.size())
            return TAutomationResult::Failure("Wrong number of arguments for " + member);
        std::string fields;
        for (size_t i = 0; i < values.size(); ++i)
            fields += (i == 0 ? "" : "&") + AlpacaField(method->Parameters[i], AlpacaFormValue(values[i]));
        return Exchange(method->Get, Path(member), fields);
    }

private:
    TAutomationResult Exchange(bool get, const std::string& path, const std::string& fields) {
        if (silent_) {
            StartProbe();
            return TAutomationResult::Failure(kAlpacaSilentError);
        }
        const THttpAnswer answer = AlpacaHttp(address_, get, path, fields, timeoutMs_);
        if (answer.TimedOut) {
            LogWarning(TLogCategory::Alpaca, AlpacaId(address_) + " stopped answering; it is asked again every second");
            silent_ = true;
            StartProbe();
        }
        TAutomationResult result = AlpacaResult(answer);
        if (!result.Ok)
            LogWarning(TLogCategory::Alpaca, AlpacaId(address_) + " " + (get ? "GET " : "PUT ") +
                                                 path.substr(path.rfind('/') + 1) + " failed: " + result.Error);
        return result;
    }

    // Asks the device's name until any answer comes, or the object goes.
    void StartProbe() {
        if (probing_) return;
        if (probe_.joinable()) probe_.join(); // the last probe has ended
        probing_ = true;
        probe_ = std::thread([this] {
            const std::string path = Path("name");
            std::unique_lock lock(probeMutex_);
            while (!closing_) {
                lock.unlock();
                const bool answered = AlpacaHttp(address_, true, path, {}, kAlpacaProbeTimeoutMs).Ok;
                lock.lock();
                if (answered) {
                    LogInfo(TLogCategory::Alpaca, AlpacaId(address_) + " answers again");
                    silent_ = false;
                    break;
                }
                probeWake_.wait_for(lock, std::chrono::milliseconds(kAlpacaProbePauseMs), [this] { return closing_; });
            }
            probing_ = false;
        });
    }

    std::string Path(const std::string& member) const {
        return "/api/v1/" + address_.Type + "/" + std::to_string(address_.Number) + "/" +
               AlpacaMemberPath(address_.Type, member);
    }

    TAlpacaAddress address_;
    int timeoutMs_;
    std::atomic<bool> silent_{false}, probing_{false};
    std::thread probe_;
    std::mutex probeMutex_;
    std::condition_variable probeWake_;
    bool closing_ = false; // under probeMutex_
};

} // namespace

// The client's number and a count of its exchanges, as the standard asks of every call.
std::string AlpacaClientFields() {
    static const uint32_t clientId = static_cast<uint32_t>(getpid()) % 65535 + 1;
    static std::atomic<uint32_t> transaction{0};
    return AlpacaField("ClientID", std::to_string(clientId)) + "&" +
           AlpacaField("ClientTransactionID", std::to_string(++transaction));
}

bool ParseAlpacaServer(const std::string& text, std::string& host, int& port) {
    const std::string trimmed(TrimText(text));
    const size_t colon = trimmed.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = trimmed.substr(0, colon);
    if (name.front() == '[') {
        if (name.size() < 3 || name.back() != ']') return false;
        name = name.substr(1, name.size() - 2);
    } else if (name.find(':') != std::string::npos) {
        return false;
    }
    int32_t number = 0;
    if (!TryParseInt(trimmed.substr(colon + 1), number) || number < 1 || number > 65535) return false;
    host = name;
    port = number;
    return true;
}

bool ParseAlpacaId(const std::string& programId, TAlpacaAddress& address) {
    const size_t prefix = std::strlen(kAlpacaPrefix);
    if (programId.size() <= prefix || AlpacaLowerCase(programId.substr(0, prefix)) != kAlpacaPrefix)
        return false;
    const std::string rest = programId.substr(prefix);
    const size_t numberSlash = rest.rfind('/');
    if (numberSlash == std::string::npos || numberSlash == 0) return false;
    const size_t typeSlash = rest.rfind('/', numberSlash - 1);
    if (typeSlash == std::string::npos) return false;
    TAlpacaAddress parsed;
    parsed.Type = AlpacaLowerCase(rest.substr(typeSlash + 1, numberSlash - typeSlash - 1));
    int32_t number = 0;
    if (parsed.Type.empty() ||
        !std::all_of(parsed.Type.begin(), parsed.Type.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }) ||
        !TryParseInt(rest.substr(numberSlash + 1), number) || number < 0 ||
        !ParseAlpacaServer(rest.substr(0, typeSlash), parsed.Host, parsed.Port))
        return false;
    parsed.Number = number;
    address = parsed;
    return true;
}

std::string AlpacaServerText(const std::string& host, int port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string AlpacaId(const TAlpacaAddress& address) {
    return kAlpacaPrefix + AlpacaServerText(address.Host, address.Port) + "/" +
           AlpacaLowerCase(address.Type) + "/" + std::to_string(address.Number);
}

std::unique_ptr<TAutomationObject> CreateAlpacaDevice(const std::string& programId, int timeoutMs) {
    TAlpacaAddress address;
    if (!ParseAlpacaId(programId, address)) return nullptr;
    auto device = std::make_unique<TAlpacaObject>(address, timeoutMs);
    if (!device->Get("Name").Ok) return nullptr;
    return device;
}

bool ListAlpacaDevices(const std::string& host, int port, std::vector<TAlpacaDevice>& devices,
                       std::string& error, int timeoutMs) {
    TAlpacaAddress server{host, port, {}, 0};
    const TAutomationResult result =
        AlpacaExchange(server, true, "/management/v1/configureddevices", {}, timeoutMs);
    return ReadAlpacaDeviceList(result, devices, error);
}

namespace {

THttpAnswer HttpExchangeOnce(const std::string& host, int port, const std::string& method,
                             const std::string& target, const std::string& formBody, int timeoutMs,
                             const std::string& accept, size_t maxBodyBytes) {
    const QDeadlineTimer deadline(timeoutMs);
    const auto left = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)); };
    QTcpSocket socket;
    socket.setReadBufferSize(kSocketBufferBytes);
    socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    if (!socket.waitForConnected(left())) {
        THttpAnswer failure = HttpFailure(socket.errorString().toStdString());
        failure.TimedOut = socket.error() == QAbstractSocket::SocketTimeoutError;
        return failure;
    }
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + AlpacaServerText(host, port) +
                          "\r\nAccept: " + accept + "\r\nConnection: close\r\n";
    if (method != "GET")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(formBody.size()) + "\r\n";
    request += "\r\n" + formBody;
    socket.write(request.data(), static_cast<qint64>(request.size()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left())) return HttpFailure(socket.errorString().toStdString());
    THttpAnswerReader reader(maxBodyBytes);
    bool done = false;
    while (!done) {
        if (deadline.hasExpired()) {
            THttpAnswer failure = HttpFailure("No answer in time");
            failure.TimedOut = true;
            return failure;
        }
        const bool more = socket.waitForReadyRead(left());
        const QByteArray bytes = socket.readAll();
        done = reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        if (!more && !done && socket.state() != QAbstractSocket::ConnectedState) break; // closed: what came is all
    }
    return reader.Finish();
}

// One debug line per exchange; an image's bytes are never shown, a JSON body only in part.
void LogHttpExchange(const std::string& host, int port, const std::string& method, const std::string& target,
                     const std::string& formBody, const std::string& accept, const THttpAnswer& answer) {
    std::string line = method + " " + AlpacaServerText(host, port) + target;
    if (!formBody.empty()) line += " [" + formBody + "]";
    if (!answer.Ok) {
        LogDebug(TLogCategory::Alpaca, line + " -> " + answer.Error);
        return;
    }
    line += " -> " + std::to_string(answer.Status) + ", " + std::to_string(answer.Body.size()) + " bytes";
    if (accept == "application/json" && !answer.Body.empty())
        line += ": " + answer.Body.substr(0, kLoggedBodyChars) + (answer.Body.size() > kLoggedBodyChars ? " ..." : "");
    LogDebug(TLogCategory::Alpaca, line);
}

} // namespace

THttpAnswer HttpExchange(const std::string& host, int port, const std::string& method,
                         const std::string& target, const std::string& formBody, int timeoutMs,
                         const std::string& accept, size_t maxBodyBytes) {
    THttpAnswer answer = HttpExchangeOnce(host, port, method, target, formBody, timeoutMs, accept, maxBodyBytes);
    if (LogEnabled(TLogLevel::Debug)) LogHttpExchange(host, port, method, target, formBody, accept, answer);
    return answer;
}
