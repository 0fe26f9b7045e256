#pragma once
// Files are written to a temporary name in the target's folder and renamed over the target only
// when every byte reached the disk, so a failed save never destroys the previous file.
// A symbolic link is followed: its target is replaced in the target's own folder and the link stays
// a link. A replaced file keeps its permission bits; a new one gets the mode files are created with.
// A target that exists and is not a regular file (a folder, a FIFO, a device) is refused, never
// replaced, and so is a file the user may not write ("... is write-protected"). Writing past the
// process's file-size limit fails the save instead of killing the program.
// Temporaries that an earlier run left behind are removed from a folder at its first save of the run,
// only when they are certainly ours: our name pattern, a regular file of our user with one link, last
// written more than a day ago.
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
    // False once any write failed; later writes are ignored. A failure is logged with its reason.
    [[nodiscard]] bool Write(const void* data, std::size_t size);
    [[nodiscard]] bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes, closes and renames over the target; false (target untouched) on any failure.
    [[nodiscard]] bool Commit();
    // Why the save failed, as a sentence for the user; empty while nothing failed.
    const std::string& ErrorText() const { return error_; }

private:
    void Fail(const std::string& what);

    std::string path_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
};

// error, when given, receives ErrorText of a failed save.
[[nodiscard]] bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Adds the bytes to the end of an existing regular file in place (a file that is not there is made
// by the replacing writer); the file is never read or rewritten. A failed write cuts the file back to
// its old length.
[[nodiscard]] bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Test hook: while one exists, every write of a TReplacingFile or AppendToFile fails as a full disk would (tests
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
