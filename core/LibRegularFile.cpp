#include "core/LibRegularFile.h"

#include "core/LibPositionedFile.h"

#include <algorithm>

int64_t RegularFileSize(const std::string& path) {
    const TPositionedFile file(path);
    return file.IsOpen() ? file.Size() : -1;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    const TPositionedFile file(path);
    if (!file.IsOpen()) return false;
    bytes.resize(std::min<uint64_t>(static_cast<uint64_t>(file.Size()), maxBytes));
    const int64_t done = file.ReadAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
    bytes.resize(done > 0 ? static_cast<std::size_t>(done) : 0); // a file that shrank meanwhile
    return done >= 0;
}
