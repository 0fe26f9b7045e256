#include "plugin/picamdesk/remote/uSharedMem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string SharedObjectName(const std::string& name) { return "/" + name; }

bool TrustedBlock(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
           st.st_size == static_cast<off_t>(kSharedBlockSize);
}

bool InsideBlock(size_t offset, size_t size) { return offset <= kSharedBlockSize && size <= kSharedBlockSize - offset; }

} // namespace

TSharedMem& SharedMem() {
    static TSharedMem block;
    return block;
}

bool TSharedMem::StillNamed() const {
    const int fd = shm_open(SharedObjectName(name_).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return false;
    struct stat st {};
    const bool same = fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    close(fd);
    return same;
}

bool TSharedMem::StillTrusted() {
    struct stat st {};
    if (fstat(fd_, &st) == 0 && TrustedBlock(st)) return true;
    Disconnect();
    return false;
}

bool TSharedMem::Connect(bool create, const std::string& name) {
    // A client may have removed the block and made a new one of the same name meanwhile.
    if (Connected() && name == name_ && StillNamed() && StillTrusted()) return true;
    Disconnect();
    name_ = name;
    if (create && CreateBlock()) {
        const int32_t clear = 0;
        return Write(kSharedReadyFlag, &clear, sizeof clear);
    }
    return OpenBlock();
}

bool TSharedMem::CreateBlock() {
    fd_ = shm_open(SharedObjectName(name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return false;
    if (ftruncate(fd_, static_cast<off_t>(kSharedBlockSize)) != 0) {
        close(fd_);
        fd_ = -1;
        shm_unlink(SharedObjectName(name_).c_str());
        return false;
    }
    return Adopt();
}

bool TSharedMem::OpenBlock() {
    fd_ = shm_open(SharedObjectName(name_).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    return fd_ >= 0 && Adopt();
}

bool TSharedMem::Adopt() {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !TrustedBlock(st)) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool TSharedMem::Read(size_t offset, void* out, size_t size) {
    if (!Connected() || !InsideBlock(offset, size) || !StillTrusted()) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < size;) {
        const ssize_t n = pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Disconnect(); // shrunk under us
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TSharedMem::Write(size_t offset, const void* data, size_t size) {
    if (!Connected() || !InsideBlock(offset, size) || !StillTrusted()) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Disconnect();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void TSharedMem::Disconnect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}
