#include "core/uPictureDecoder.h"

#include "core/ImaFits.h"
#include "core/LibPositionedFile.h"
#include "core/uPictureDecoderProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

static_assert(kDecoderMaxSide == static_cast<uint32_t>(kMaxImageSide));

namespace {

// The time a decoder gets before its picture's size is known, and then for each million pixels.
constexpr int kDefaultTimeLimitMs = 5000;
constexpr uint64_t kMsPerMegapixel = 100;

struct TDecoderSettings {
    std::mutex lock;
    std::string path;
    int timeLimitMs = kDefaultTimeLimitMs;
    TPictureWarningHandler warnings;
    TPictureDecoderStandIn standIn;
};

TDecoderSettings& Settings() {
    static TDecoderSettings settings;
    return settings;
}

int BitsPerPixel(uint32_t type) {
    switch (type) {
    case ptUInt16:
    case ptInt16: return 16;
    case ptUInt32:
    case ptInt32:
    case ptFloat: return 32;
    case ptRGB16: return 48;
    case ptRGBA16: return 64;
    case ptRGBF: return 96;
    case ptRGBAF: return 128;
    default: return 0;
    }
}

bool SideInRange(uint32_t side) { return side >= 1 && side <= kDecoderMaxSide; }

std::size_t RecordLimit(uint32_t tag) {
    switch (tag) {
    case kRecordSize: return 8;
    case kRecordPicture: return kPictureRecordBytes;
    case kRecordFailure: return 4;
    default: return 0;
    }
}

std::string DecoderPath() {
    TDecoderSettings& settings = Settings();
    {
        std::lock_guard guard(settings.lock);
        if (!settings.path.empty()) return settings.path;
    }
    // Beside the executable by its absolute path, never through the search path.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (exe.parent_path() / kPictureDecoderName).string();
}

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The decoder on the file; its pid, or -1.
pid_t StartDecoder(const std::string& program, int input, int output, int errors, const std::string& fileName,
                   TPictureMode mode) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own, so that anything it starts ends with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string modeText = mode == TPictureMode::Bits32 ? kDecode32Bits : kDecodeNative;
    std::string programText = program, nameText = fileName;
    char* argv[] = {programText.data(), nameText.data(), modeText.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The first lines of what the decoder prints, each cut to its limit; the rest is read and dropped.
class TWarningLines {
public:
    void Feed(const uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(data[i]);
            if (c == '\n') {
                End();
            } else if (line_.size() < kMaxPictureWarningBytes) {
                line_ += c;
            }
        }
    }
    std::vector<std::string> Take() {
        End();
        return std::move(lines_);
    }

private:
    void End() {
        if (!line_.empty() && lines_.size() < kMaxPictureWarnings) lines_.push_back(line_);
        line_.clear();
    }
    std::string line_;
    std::vector<std::string> lines_;
};

// Reads the answer and the warnings until the answer is complete, broken or late; the decoder is
// ended and reaped in any case.
void ReadAnswer(pid_t pid, int answer, int errors, TPictureReply& reply, TWarningLines& warnings, int timeLimitMs) {
    using TClock = std::chrono::steady_clock;
    auto deadline = TClock::now() + std::chrono::milliseconds(timeLimitMs);
    bool extended = false, errorsOpen = true;
    std::vector<uint8_t> buffer(1 << 16);
    while (!reply.Complete() && !reply.Broken()) {
        if (!extended && reply.AnnouncedPixels() > 0) {
            extended = true;
            deadline += std::chrono::milliseconds(reply.AnnouncedPixels() * kMsPerMegapixel / 1000000);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) break;
        pollfd p[2] = {{answer, POLLIN, 0}, {errorsOpen ? errors : -1, POLLIN, 0}};
        const int ready = ::poll(p, 2, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (p[1].revents != 0) {
            const ssize_t n = ::read(errors, buffer.data(), buffer.size());
            if (n > 0) warnings.Feed(buffer.data(), static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) errorsOpen = false;
        }
        if (p[0].revents == 0) continue;
        const ssize_t n = ::read(answer, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the decoder ended (or died) without a complete answer
        reply.Feed(buffer.data(), static_cast<std::size_t>(n));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // What it printed before the end, without waiting for more.
    ::fcntl(errors, F_SETFL, O_NONBLOCK);
    while (errorsOpen) {
        const ssize_t n = ::read(errors, buffer.data(), buffer.size());
        if (n > 0) warnings.Feed(buffer.data(), static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) errorsOpen = false;
    }
}

} // namespace

bool TPictureReply::Feed(const uint8_t* data, std::size_t size) {
    while (size > 0 && state_ != TState::Broken) {
        if (Complete()) {
            state_ = TState::Broken;
            break;
        }
        if (state_ == TState::Rows) {
            const std::size_t take = std::min(size, rowBytes_ - picture_.bits.size());
            picture_.bits.insert(picture_.bits.end(), data, data + take);
            data += take;
            size -= take;
            if (picture_.bits.size() == rowBytes_) state_ = TState::Done;
            continue;
        }
        const std::size_t need = pending_.size() < 8 ? 8 : 8 + std::size_t{GetRecordU32(pending_.data() + 4)};
        const std::size_t take = std::min(size, need - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() < 8) continue;
        const uint32_t tag = GetRecordU32(pending_.data()), length = GetRecordU32(pending_.data() + 4);
        if (length > RecordLimit(tag)) {
            state_ = TState::Broken;
            break;
        }
        if (pending_.size() < 8 + std::size_t{length}) continue;
        const bool ok = Record(tag, pending_.data() + 8, length);
        pending_.clear();
        if (!ok) state_ = TState::Broken;
    }
    return state_ != TState::Broken;
}

bool TPictureReply::Record(uint32_t tag, const uint8_t* p, std::size_t size) {
    switch (tag) {
    case kRecordSize: {
        if (size != 8 || announced_ != 0) return false;
        const uint32_t width = GetRecordU32(p), height = GetRecordU32(p + 4);
        if (!SideInRange(width) || !SideInRange(height)) return false;
        announced_ = uint64_t{width} * height;
        return true;
    }
    case kRecordFailure:
        failure_ = size == 4 ? GetRecordU32(p) : 0;
        return failure_ >= dfUnknownFormat && failure_ <= dfUnreadable;
    case kRecordPicture: {
        if (size != kPictureRecordBytes) return false;
        const uint32_t type = GetRecordU32(p), bits = GetRecordU32(p + 4), width = GetRecordU32(p + 8),
                       height = GetRecordU32(p + 12), pitch = GetRecordU32(p + 16), transparent = GetRecordU32(p + 20);
        const int expected = type == ptBitmap ? (bits == 24 || bits == 32 ? static_cast<int>(bits) : 0) : BitsPerPixel(type);
        if (expected == 0 || static_cast<uint32_t>(expected) != bits || !SideInRange(width) || !SideInRange(height) ||
            transparent > 1)
            return false;
        if (announced_ != 0 && announced_ != uint64_t{width} * height) return false;
        if (pitch != (uint64_t{width} * bits + 31) / 32 * 4) return false;
        picture_.type = type;
        picture_.bitsPerPixel = expected;
        picture_.width = static_cast<int>(width);
        picture_.height = static_cast<int>(height);
        picture_.pitch = pitch;
        picture_.transparent = transparent == 1;
        rowBytes_ = std::size_t{pitch} * height;
        state_ = TState::Rows;
        return true;
    }
    default:
        return false;
    }
}

TPictureResult DecodePicture(const std::string& fileName, TPictureMode mode, TDecodedPicture& picture) {
    // Never blocks on a FIFO or a device, and only a regular file goes further.
    TPositionedFile file(fileName);
    if (!file.IsOpen()) return TPictureResult::Failed;
    int answerEnds[2], errorEnds[2];
    if (::pipe2(answerEnds, O_CLOEXEC) != 0) return TPictureResult::Failed;
    TFd answer(answerEnds[0]), answerInput(answerEnds[1]);
    if (::pipe2(errorEnds, O_CLOEXEC) != 0) return TPictureResult::Failed;
    TFd errors(errorEnds[0]), errorInput(errorEnds[1]);
    int timeLimitMs = kDefaultTimeLimitMs;
    TPictureWarningHandler handler;
    TPictureDecoderStandIn standIn;
    {
        TDecoderSettings& settings = Settings();
        std::lock_guard guard(settings.lock);
        timeLimitMs = settings.timeLimitMs;
        handler = settings.warnings;
        standIn = settings.standIn;
    }
    if (standIn) return standIn(fileName, mode, picture);
    const pid_t pid = StartDecoder(DecoderPath(), file.Descriptor(), answerInput.Get(), errorInput.Get(), fileName, mode);
    answerInput.Reset();
    errorInput.Reset();
    file.Close();
    if (pid < 0) return TPictureResult::Failed;
    TPictureReply reply;
    TWarningLines warnings;
    ReadAnswer(pid, answer.Get(), errors.Get(), reply, warnings, timeLimitMs);
    for (const std::string& text : warnings.Take())
        if (handler) handler(text);
    if (reply.Complete() && reply.Failure() == 0) {
        picture = std::move(reply.Picture());
        return TPictureResult::Decoded;
    }
    switch (reply.Failure()) {
    case dfUnknownFormat: return TPictureResult::UnknownFormat;
    case dfTooLarge: return TPictureResult::TooLarge;
    default: return TPictureResult::Failed;
    }
}

TPictureWarningHandler SetPictureWarningHandler(TPictureWarningHandler handler) {
    TDecoderSettings& settings = Settings();
    std::lock_guard guard(settings.lock);
    return std::exchange(settings.warnings, std::move(handler));
}

void SetPictureDecoderPath(const std::string& path) {
    TDecoderSettings& settings = Settings();
    std::lock_guard guard(settings.lock);
    settings.path = path;
}

void SetPictureDecoderStandIn(TPictureDecoderStandIn standIn) {
    TDecoderSettings& settings = Settings();
    std::lock_guard guard(settings.lock);
    settings.standIn = std::move(standIn);
}

void SetPictureDecoderTimeLimit(int milliseconds) {
    TDecoderSettings& settings = Settings();
    std::lock_guard guard(settings.lock);
    settings.timeLimitMs = milliseconds > 0 ? milliseconds : kDefaultTimeLimitMs;
}
