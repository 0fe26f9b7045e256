#include "core/LibRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor of the regular file and its size, or -1.
int OpenRegular(const std::string& path, int64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size = st.st_size;
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

} // namespace

int64_t RegularFileSize(const std::string& path) {
    int64_t size = -1;
    const int fd = OpenRegular(path, size);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? size : -1;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    int64_t size = 0;
    const int fd = OpenRegular(path, size);
    if (fd < 0) return false;
    bytes.resize(std::min<uint64_t>(static_cast<uint64_t>(size), maxBytes));
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done); // a file that shrank meanwhile
    return ok;
}
