#include "atlas/uCatalogFile.h"

#include "core/LibStrings.h"

#include <cmath>
#include <filesystem>

double NormalCatalogRa(double ra) {
    if (!std::isfinite(ra)) return 0;
    ra = std::fmod(ra, 360);
    if (ra < 0) ra += 360;
    return ra < 360 ? ra : 0;
}

bool TRecordFile::Open(const std::string& path) {
    const bool opened = file_.Open(path);
    count_ = file_.Size() / static_cast<int64_t>(recordSize_);
    return opened;
}

int TRecordFile::ReadBlock(int64_t first, const unsigned char*& records) {
    static thread_local std::vector<unsigned char> buffer;
    if (buffer.size() < kBlockRecords * recordSize_) buffer.resize(kBlockRecords * recordSize_);
    unsigned char* const block = buffer.data();
    records = block;
    if (!file_.IsOpen() || first < 0 || first >= count_) return 0;
    const int64_t size = static_cast<int64_t>(recordSize_);
    const int64_t done = file_.ReadAt(block, std::min<int64_t>(kBlockRecords, count_ - first) * size, first * size);
    // A file that shrank meanwhile gives the whole records that came.
    return done > 0 ? static_cast<int>(done / size) : 0;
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
