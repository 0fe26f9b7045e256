#pragma once
// A regular file read at the positions its readers ask for. Opening never waits (a FIFO or a
// device under a file's name is refused, not read), the size is the one the file had when it
// was opened, and reads retry where a signal interrupted them, so a reader sees either the bytes
// it asked for or a failure. Reads leave no position behind: any thread may read at once.
#include <cstdint>
#include <string>

class TPositionedFile {
public:
    TPositionedFile() = default;
    explicit TPositionedFile(const std::string& path) { Open(path); }
    ~TPositionedFile() { Close(); }
    TPositionedFile(TPositionedFile&& other) noexcept;
    TPositionedFile& operator=(TPositionedFile&& other) noexcept;
    TPositionedFile(const TPositionedFile&) = delete;
    TPositionedFile& operator=(const TPositionedFile&) = delete;

    // False, and nothing open, when path is not a regular file that can be read.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The open descriptor, for handing the file to another process; -1 when nothing is open.
    int Descriptor() const { return fd_; }
    // The size when opened; 0 when nothing is open.
    int64_t Size() const { return size_; }
    // Up to size bytes from offset, fewer where the file ends first; -1 when a read fails.
    int64_t ReadAt(void* target, int64_t size, int64_t offset) const;
    // Exactly size bytes from offset, else false.
    bool ReadExactlyAt(void* target, int64_t size, int64_t offset) const {
        return size >= 0 && ReadAt(target, size, offset) == size;
    }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};
