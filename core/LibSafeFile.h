#pragma once
// Files are written to a temporary name in the target's folder and renamed over the target only
// when every byte reached the disk, so a failed save never destroys the previous file.
// A symbolic link is followed: its target is replaced in the target's own folder and the link stays
// a link. A replaced file keeps its permission bits; a new one gets the mode files are created with.
#include <cstddef>
#include <string>
#include <string_view>

class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // False once any write failed; later writes are ignored.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes, closes and renames over the target; false (target untouched) on any failure.
    bool Commit();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
};

bool WriteFileReplacing(const std::string& path, std::string_view bytes);

// Test hook: while one exists, every write of a TReplacingFile fails as a full disk would (tests
// run as root, so a read-only folder does not make a save fail).
class TScopedWriteFailure {
public:
    TScopedWriteFailure();
    ~TScopedWriteFailure();
    TScopedWriteFailure(const TScopedWriteFailure&) = delete;
    TScopedWriteFailure& operator=(const TScopedWriteFailure&) = delete;
};

// Benchmark hook: while one exists, Commit renames without waiting for the disk, so that the time
// of a save's own work can be measured apart from the disk's.
class TScopedNoDiskSync {
public:
    TScopedNoDiskSync();
    ~TScopedNoDiskSync();
    TScopedNoDiskSync(const TScopedNoDiskSync&) = delete;
    TScopedNoDiskSync& operator=(const TScopedNoDiskSync&) = delete;
};
