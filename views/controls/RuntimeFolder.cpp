#include "views/controls/RuntimeFolder.h"

#include "core/LibFolders.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

namespace {

constexpr std::size_t kMaxPointerBytes = 4096;

QString WithSlash(const QByteArray& folder) {
    const QString text = QString::fromLocal8Bit(folder);
    return text.endsWith('/') ? text : text + '/';
}

// Held while a program looks for the folder and makes it: two first starts at the same moment
// find one folder, not one each. Without locks (some network file systems) it is not held.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TFolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int fd_;
};

} // namespace

QString InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return WithSlash(runtime);
    // The folder an earlier program of ours made, when it is still there and still ours alone.
    const std::string home = GetConfigFolder(kProductFolderName);
    if (home.empty()) return {};
    const std::string pointer = home + "runtime-folder";
    const TFolderLock lock(pointer + ".lock");
    std::string named;
    if (ReadRegularFile(pointer, kMaxPointerBytes, named) && !named.empty() && named.front() == '/' &&
        IsPrivateFolder(QByteArray::fromStdString(named)))
        return WithSlash(QByteArray::fromStdString(named));
    const char* temporary = std::getenv("TMPDIR");
    const std::string parent = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    const std::string made = MakePrivateFolder(parent, "velmorix-" + std::to_string(getuid()) + "-");
    if (made.empty()) return {};
    const std::string folder = made.substr(0, made.size() - 1);
    if (!WriteFileReplacing(pointer, folder)) {
        ::rmdir(folder.c_str());
        return {};
    }
    return WithSlash(QByteArray::fromStdString(folder));
}

long SocketPeerUserId(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    return static_cast<long>(credentials.uid);
}
