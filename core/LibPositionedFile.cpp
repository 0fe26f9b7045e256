#include "core/LibPositionedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

TPositionedFile::TPositionedFile(TPositionedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

TPositionedFile& TPositionedFile::operator=(TPositionedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool TPositionedFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fd_ = fd;
        size_ = static_cast<int64_t>(st.st_size);
        return true;
    }
    if (fd >= 0) ::close(fd);
    return false;
}

void TPositionedFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

int64_t TPositionedFile::ReadAt(void* target, int64_t size, int64_t offset) const {
    if (fd_ < 0 || size < 0 || offset < 0) return -1;
    auto* bytes = static_cast<unsigned char*>(target);
    int64_t done = 0;
    while (done < size) {
        // One call moves at most what the kernel takes in one read.
        const auto wanted = static_cast<size_t>(std::min<int64_t>(size - done, 1 << 30));
        const ssize_t n = ::pread(fd_, bytes + done, wanted, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}
