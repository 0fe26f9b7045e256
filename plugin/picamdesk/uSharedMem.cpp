/*
 * Creates or opens a named POSIX shared memory block and maps it for reading and writing. Connect
 * keeps a mapping that still matches its name, else drops it and makes or opens a block. Both ways
 * end in MapView, which checks the opened object before mapping it and records its identity for
 * the next Connect.
 */
#include "plugin/picamdesk/uSharedMem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

std::string SharedObjectName(const std::string& name) { return "/" + name; }

} // namespace

TSharedMem& SharedMem() {
    static TSharedMem block;
    return block;
}

// The name may by now stand for another object, so device and inode are compared with those
// recorded at mapping.
bool TSharedMem::StillNamed() const {
    const int fd = shm_open(SharedObjectName(name_).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return false;
    struct stat st {};
    const bool same = fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    close(fd);
    return same;
}

bool TSharedMem::Connect(bool create, const std::string& name) {
    // A client may have removed the block and made a new one of the same name meanwhile.
    if (Connected() && name == name_ && StillNamed()) return true;
    Disconnect();
    name_ = name;
    if (create && CreateMapping()) {
        std::memset(memory_ + kSharedReadyFlag, 0, sizeof(int32_t));
        return true;
    }
    return OpenMapping();
}

bool TSharedMem::CreateMapping() {
    // O_EXCL makes this fail when the name exists, and Connect then opens the existing block. Mode
    // 0600 meets the owner-only check in MapView.
    fd_ = shm_open(SharedObjectName(name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return false;
    if (ftruncate(fd_, static_cast<off_t>(kSharedBlockSize)) != 0) {
        close(fd_);
        fd_ = -1;
        // Without the unlink an object of the wrong size would keep the name, block later creation
        // and be refused on opening.
        shm_unlink(SharedObjectName(name_).c_str());
        return false;
    }
    return MapView();
}

bool TSharedMem::OpenMapping() {
    fd_ = shm_open(SharedObjectName(name_).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    return fd_ >= 0 && MapView();
}

bool TSharedMem::MapView() {
    struct stat st {};
    const bool trusted = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                         (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kSharedBlockSize);
    void* view = trusted ? mmap(nullptr, kSharedBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0) : MAP_FAILED;
    if (view == MAP_FAILED) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    memory_ = static_cast<uint8_t*>(view);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

// Leaves the name and the shared object in place, so other clients keep their block. A repeated
// call does nothing.
void TSharedMem::Disconnect() {
    if (memory_ != nullptr) munmap(memory_, kSharedBlockSize);
    if (fd_ >= 0) close(fd_);
    memory_ = nullptr;
    fd_ = -1;
}
