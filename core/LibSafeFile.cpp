#include "core/LibSafeFile.h"

#include "core/LibLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> gInjectedFailures{0};
std::atomic<int> gSkippedSyncs{0};
std::atomic<uint64_t> gNameCounter{0};

// Links followed before giving up on a chain (the kernel's own limit).
constexpr int kMaxLinks = 40;
// Attempts at a free temporary name.
constexpr int kNameAttempts = 100;
constexpr char kTemporaryPrefix[] = ".vmx-";
constexpr size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 6;
// A temporary this old belongs to no save that is still running.
constexpr time_t kStaleSeconds = 24 * 60 * 60;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

// The file a save to path replaces: symbolic links followed to their last target (which need not
// exist yet), relative links read from the link's folder.
std::string ResolveLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return path;
        const std::string link(target, static_cast<size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + link;
    }
    return path;
}

// Six characters of a well-mixed counter: each attempt of each process a different name.
std::string TemporaryName() {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t x = gNameCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid()) << 32 ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    std::string name = kTemporaryPrefix;
    for (int i = 0; i < 6; ++i, x /= 62) name += kDigits[x % 62];
    return name;
}

bool IsTemporaryName(const char* name) {
    if (std::strlen(name) != kTemporaryNameLength || std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0)
        return false;
    for (const char* c = name + sizeof kTemporaryPrefix - 1; *c != 0; ++c)
        if (!(*c >= 'A' && *c <= 'Z') && !(*c >= 'a' && *c <= 'z') && !(*c >= '0' && *c <= '9')) return false;
    return true;
}

// Removes the temporaries a killed save left in the folder; each folder is looked at once per run,
// so that saving into a large folder stays cheap.
void SweepStaleTemporaries(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder).second) return;
    }
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* entries = ::fdopendir(dir);
    if (entries == nullptr) {
        ::close(dir);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat info{};
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
            now - info.st_mtime > kStaleSeconds)
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(entries);
}

// Past the file-size limit a write then fails with EFBIG instead of the signal ending the program.
// Set at every save, one cheap call beside the file's own, so nothing that reset it meanwhile counts.
void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " " + Quoted(path) + ": " + std::strerror(error);
}

// Empty when path may be written as a file; otherwise why not.
std::string RefusalOf(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : SystemError("Cannot save", path, errno);
    if (!S_ISREG(info.st_mode)) return Quoted(path) + (S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file");
    // The rename needs only the folder's permission; the owner's protection of the file itself holds
    // as it would for a plain write.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
        return Quoted(path) + " is write-protected";
    return {};
}

bool WriteAll(int fd, const char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

TScopedWriteFailure::TScopedWriteFailure() { ++gInjectedFailures; }
TScopedWriteFailure::~TScopedWriteFailure() { --gInjectedFailures; }

TScopedNoDiskSync::TScopedNoDiskSync() { ++gSkippedSyncs; }
TScopedNoDiskSync::~TScopedNoDiskSync() { --gSkippedSyncs; }

TReplacingFile::TReplacingFile(const std::string& path) : path_(ResolveLinks(path)) {
    IgnoreFileSizeSignal();
    error_ = RefusalOf(path_);
    if (!error_.empty()) {
        failed_ = true;
        LogWarning(TLogCategory::Files, error_);
        return;
    }
    // A short name of fixed length: any name the folder accepts for the target stays savable.
    const std::string folder = FolderOf(path_);
    SweepStaleTemporaries(folder);
    struct stat old{};
    const bool replacing = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A private file is never readable by others, not even while it is being written.
    const mode_t mode = replacing ? (old.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        temporary_ = folder + TemporaryName();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        Fail("Cannot save");
        temporary_.clear();
        return;
    }
    // The creation mask may have taken bits the old file had.
    if (replacing) ::fchmod(fd_, old.st_mode & 0777);
}

TReplacingFile::~TReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void TReplacingFile::Fail(const std::string& what) {
    failed_ = true;
    if (!error_.empty()) return;
    error_ = SystemError(what, path_, errno);
    LogWarning(TLogCategory::Files, error_);
}

bool TReplacingFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    const bool injected = gInjectedFailures > 0;
    if (injected) errno = ENOSPC;
    if (injected || !WriteAll(fd_, static_cast<const char*>(data), size)) {
        Fail("Cannot write");
        return false;
    }
    return true;
}

bool TReplacingFile::Commit() {
    if (fd_ < 0 || failed_) return false;
    const bool synced = gSkippedSyncs > 0 || ::fsync(fd_) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) {
        if (!synced) errno = syncError;
        Fail("Cannot write");
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail("Cannot replace");
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
    TReplacingFile file(path);
    const bool saved = file.Write(bytes) && file.Commit();
    if (!saved && error != nullptr) *error = file.ErrorText();
    return saved;
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
    IgnoreFileSizeSignal();
    auto fail = [error](std::string text) {
        LogWarning(TLogCategory::Files, text);
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    if (std::string refusal = RefusalOf(path); !refusal.empty()) return fail(std::move(refusal));
    // Not blocking: a FIFO put there since the check must not hang the program on its open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? WriteFileReplacing(path, bytes, error) : fail(SystemError("Cannot open", path, errno));
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(Quoted(path) + " is not a regular file");
    }
    const bool injected = gInjectedFailures > 0;
    if (injected) errno = ENOSPC;
    const bool written = !injected && WriteAll(fd, bytes.data(), bytes.size());
    const std::string writeError = written ? std::string() : SystemError("Cannot add to", path, errno);
    const bool cutBack = written || ::ftruncate(fd, info.st_size) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written) return fail(writeError + (cutBack ? "" : "; the part written stays at its end"));
    return closed || fail(SystemError("Cannot add to", path, errno));
}
