#include "engine/SpillFolder.h"

#include "core/LibFolders.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kFolderPrefix[] = "velmorix-stack-";
constexpr size_t kFolderNameLength = sizeof kFolderPrefix - 1 + 6;

// "PreProc" + four or more digits + ".tmp": the files a run spills.
bool IsSpillFileName(const char* name) {
    const size_t length = std::strlen(name);
    if (length < 15 || std::strncmp(name, "PreProc", 7) != 0 || std::strcmp(name + length - 4, ".tmp") != 0) return false;
    for (size_t i = 7; i + 4 < length; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Empties and removes one folder of a run that died: its spill files only, and only while no
// living run holds its lock (the lock goes with the process that held it, however it ended).
void RemoveIfAbandoned(int parent, const char* name) {
    const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat info{};
    if (::fstat(dir, &info) != 0 || info.st_uid != ::geteuid() || ::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        ::close(dir);
        return;
    }
    if (DIR* entries = ::fdopendir(::dup(dir))) {
        while (const dirent* entry = ::readdir(entries)) {
            struct stat file{};
            if (IsSpillFileName(entry->d_name) && ::fstatat(dir, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(file.st_mode))
                ::unlinkat(dir, entry->d_name, 0);
        }
        ::closedir(entries);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR); // fails, and so keeps it, when anything else is inside
    ::close(dir);
}

// Each parent folder is looked at once per run.
void SweepAbandonedFolders(const std::string& parent) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(parent).second) return;
    }
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* entries = ::fdopendir(::dup(dir));
    if (entries != nullptr) {
        while (const dirent* entry = ::readdir(entries))
            if (std::strlen(entry->d_name) == kFolderNameLength &&
                std::strncmp(entry->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) == 0)
                RemoveIfAbandoned(dir, entry->d_name);
        ::closedir(entries);
    }
    ::close(dir);
}

} // namespace

TSpillFolder::~TSpillFolder() { Remove(); }

bool TSpillFolder::Make(const std::string& parent) {
    if (!path_.empty()) return true;
    const std::string folder = AppendBackslash(parent);
    SweepAbandonedFolders(folder);
    const std::string made = MakePrivateFolder(folder, kFolderPrefix);
    if (made.empty()) return false;
    lock_ = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ < 0 || ::flock(lock_, LOCK_SH | LOCK_NB) != 0) {
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
        ::rmdir(made.c_str());
        return false;
    }
    path_ = made;
    return true;
}

void TSpillFolder::Remove() {
    if (path_.empty()) return;
    ::rmdir(path_.c_str());
    ::close(lock_);
    lock_ = -1;
    path_.clear();
}
