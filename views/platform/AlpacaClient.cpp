#include "views/platform/AlpacaClient.h"

#include "views/platform/AlpacaResult.h"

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
            silent_ = true;
            StartProbe();
        }
        return AlpacaResult(answer);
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

bool DecodeChunked(std::string_view body, std::string& out) {
    out.clear();
    size_t at = 0;
    while (true) {
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos) return false;
        std::string sizeText(body.substr(at, lineEnd - at));
        if (const size_t semicolon = sizeText.find(';'); semicolon != std::string::npos)
            sizeText.resize(semicolon);
        char* end = nullptr;
        const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (sizeText.empty() || end == sizeText.c_str()) return false;
        at = lineEnd + 2;
        if (size == 0) return true;
        if (size > body.size() - at) return false;
        out.append(body.substr(at, size));
        at += size + 2;
        if (at > body.size()) return false;
    }
}

THttpAnswer HttpFailure(std::string error) {
    THttpAnswer answer;
    answer.Error = std::move(error);
    return answer;
}

// An answer read as it arrives: the header is looked for only in the new bytes and read once,
// and neither it nor the body may pass its cap.
class THttpAnswerReader {
public:
    explicit THttpAnswerReader(size_t maxBodyBytes = kMaxHttpBodyBytes) : maxBody_(maxBodyBytes) {}

    // True once the answer is complete, or has failed.
    bool Feed(std::string_view bytes) {
        if (!error_.empty()) return true;
        if (headDone_) {
            body_.append(bytes);
        } else {
            head_.append(bytes);
            const size_t end = head_.find("\r\n\r\n", scanned_ >= 3 ? scanned_ - 3 : 0);
            scanned_ = head_.size();
            if (end == std::string::npos || end > kMaxHttpHeaderBytes) {
                if (head_.size() > kMaxHttpHeaderBytes) error_ = "HTTP header too long";
                return !error_.empty();
            }
            body_ = head_.substr(end + 4);
            head_.resize(end);
            headDone_ = true;
            if (!ReadHead()) return true;
        }
        if (body_.size() > maxBody_) error_ = "HTTP answer too large";
        return !error_.empty() || Complete();
    }

    // The answer as far as it came (the line may have closed before it was complete).
    THttpAnswer Finish() const {
        if (!error_.empty()) return HttpFailure(error_);
        if (!headDone_) return HttpFailure("Not an HTTP answer");
        THttpAnswer answer;
        answer.Status = status_;
        if (chunked_) {
            if (!DecodeChunked(body_, answer.Body)) return HttpFailure("Broken HTTP answer");
        } else {
            answer.Body = length_ >= 0 ? body_.substr(0, static_cast<size_t>(length_)) : body_;
        }
        answer.Ok = true;
        return answer;
    }

private:
    bool ReadHead() {
        const size_t space = head_.find(' ');
        if (head_.rfind("HTTP/", 0) != 0 || space == std::string::npos || !TryParseInt(head_.substr(space + 1, 3), status_)) {
            error_ = "Not an HTTP answer";
            return false;
        }
        const std::string head = AlpacaLowerCase(head_);
        chunked_ = head.find("transfer-encoding: chunked") != std::string::npos;
        const size_t length = head.find("content-length:");
        if (!chunked_ && length != std::string::npos) {
            const size_t lineEnd = head.find("\r\n", length);
            int64_t count = 0;
            TryParseInt(TrimText(head.substr(length + 15, lineEnd == std::string::npos ? std::string::npos
                                                                                     : lineEnd - length - 15)),
                        count);
            length_ = std::max<int64_t>(count, 0);
            if (length_ > static_cast<int64_t>(maxBody_)) error_ = "HTTP answer too large";
        }
        return error_.empty();
    }

    bool Complete() {
        if (chunked_) return ChunksComplete();
        return length_ >= 0 && body_.size() >= static_cast<size_t>(length_); // else it ends when the line closes
    }

    // Walks the chunks that have come whole (a chunk's data may itself end in "0\r\n"); true once
    // the last chunk and the empty line after its trailer are in, or the sizes do not read.
    bool ChunksComplete() {
        while (true) {
            const size_t lineEnd = body_.find("\r\n", chunkAt_);
            if (lineEnd == std::string::npos) return false;
            if (lastChunk_) {
                if (lineEnd == chunkAt_) return true;
                chunkAt_ = lineEnd + 2; // a trailer field
                continue;
            }
            std::string sizeText = body_.substr(chunkAt_, lineEnd - chunkAt_);
            if (const size_t semicolon = sizeText.find(';'); semicolon != std::string::npos)
                sizeText.resize(semicolon);
            char* end = nullptr;
            const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 16);
            if (sizeText.empty() || end == sizeText.c_str() || size > maxBody_) {
                error_ = "Broken HTTP answer";
                return true;
            }
            if (size == 0) {
                lastChunk_ = true;
                chunkAt_ = lineEnd + 2;
                continue;
            }
            if (body_.size() < lineEnd + 2 + size + 2) return false;
            chunkAt_ = lineEnd + 2 + static_cast<size_t>(size) + 2;
        }
    }

    size_t maxBody_;
    std::string head_, body_;
    size_t scanned_ = 0; // bytes of head_ already searched for its end
    bool headDone_ = false, chunked_ = false;
    size_t chunkAt_ = 0; // where the next chunk's size line of body_ starts
    bool lastChunk_ = false;
    int32_t status_ = 0;
    int64_t length_ = -1;
    std::string error_;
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

THttpAnswer ParseHttpAnswer(const std::string& raw) {
    THttpAnswerReader reader;
    reader.Feed(raw);
    return reader.Finish();
}

THttpAnswer HttpExchange(const std::string& host, int port, const std::string& method,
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
