#include "core/LibSafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> gInjectedFailures{0};
} // namespace

TScopedWriteFailure::TScopedWriteFailure() { ++gInjectedFailures; }
TScopedWriteFailure::~TScopedWriteFailure() { --gInjectedFailures; }

TReplacingFile::TReplacingFile(const std::string& path) : path_(path) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) temporary_.clear();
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
    const bool synced = ::fsync(fd_) == 0;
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
