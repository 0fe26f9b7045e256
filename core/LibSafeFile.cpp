#include "core/LibSafeFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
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
    std::string name = ".vmx-";
    for (int i = 0; i < 6; ++i, x /= 62) name += kDigits[x % 62];
    return name;
}

} // namespace

TScopedWriteFailure::TScopedWriteFailure() { ++gInjectedFailures; }
TScopedWriteFailure::~TScopedWriteFailure() { --gInjectedFailures; }

TScopedNoDiskSync::TScopedNoDiskSync() { ++gSkippedSyncs; }
TScopedNoDiskSync::~TScopedNoDiskSync() { --gSkippedSyncs; }

TReplacingFile::TReplacingFile(const std::string& path) : path_(ResolveLinks(path)) {
    // A short name of fixed length: any name the folder accepts for the target stays savable.
    const std::string folder = FolderOf(path_);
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

bool TReplacingFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_) return false;
    if (gInjectedFailures > 0) {
        failed_ = true;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TReplacingFile::Commit() {
    if (fd_ < 0 || failed_) return false;
    const bool synced = gSkippedSyncs > 0 || ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    TReplacingFile file(path);
    return file.Write(bytes) && file.Commit();
}
