#include "atlas/uCatalogFile.h"

#include "core/LibStrings.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

double NormalCatalogRa(double ra) {
    if (!std::isfinite(ra)) return 0;
    ra = std::fmod(ra, 360);
    if (ra < 0) ra += 360;
    return ra < 360 ? ra : 0;
}

TRecordFile::~TRecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool TRecordFile::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    count_ = 0;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return false;
    count_ = static_cast<int64_t>(static_cast<uint64_t>(status.st_size) / recordSize_);
    return true;
}

int TRecordFile::ReadBlock(int64_t first, const unsigned char*& records) {
    static thread_local std::vector<unsigned char> buffer;
    if (buffer.size() < kBlockRecords * recordSize_) buffer.resize(kBlockRecords * recordSize_);
    unsigned char* const block = buffer.data();
    records = block;
    if (fd_ < 0 || first < 0 || first >= count_) return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<int64_t>(kBlockRecords, count_ - first)) * recordSize_;
    const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(recordSize_);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(fd_, block + done, wanted - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    // A file that shrank meanwhile gives the whole records that came.
    return static_cast<int>(done / recordSize_);
}

std::string FindCatalogFile(const std::string& folder, const std::string& name, const std::string& subfolder) {
    std::string found = CatalogFilePath(folder + name);
    if (!found.empty() || subfolder.empty()) return found;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base(folder.empty() ? std::string(".") : folder);
    const std::string wanted = UpperCaseAscii(subfolder);
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (UpperCaseAscii(it->path().filename().string()) != wanted || !it->is_directory(kind)) continue;
        found = CatalogFilePath((it->path() / name).string());
        if (!found.empty()) return found;
    }
    return {};
}

void MarkPlatesUnused(TItemList& plates) {
    for (int i = 0; i < plates.Count(); ++i) static_cast<TCatalogPlate*>(plates.GetPlate(i))->Used = false;
}
