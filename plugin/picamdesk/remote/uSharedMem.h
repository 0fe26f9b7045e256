#pragma once
// The named shared memory block through which the link's clients exchange bulky answers and
// pixels: a POSIX shared memory object of a fixed size, owner-only. The client maps it; the
// plug-in reads and writes it through its descriptor, checking its size, owner and mode before
// every use: a block a client shrinks or opens to others refuses the request, and a shrink that
// races the check makes a short read or write, never a fault.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Its layout: the ready flag (int32) at 0, the payload from 16.
inline constexpr size_t kSharedBlockSize = 320024;
inline constexpr size_t kSharedReadyFlag = 0, kSharedPayload = 16;

class TSharedMem {
public:
    TSharedMem() = default;
    ~TSharedMem() { Disconnect(); }
    TSharedMem(const TSharedMem&) = delete;
    TSharedMem& operator=(const TSharedMem&) = delete;

    // True at once while connected to the block the name still stands for, as it was checked.
    // With create a new block is made (its ready flag cleared), else, or when one exists, the
    // existing one is opened; a block of another owner, open to others or of another size is
    // refused.
    bool Connect(bool create, const std::string& name);
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    const std::string& Name() const { return name_; }

    // size bytes at offset of the block; false (and the block let go) when it is no longer of its
    // size, ours alone, or the bytes are not all there.
    bool Read(size_t offset, void* out, size_t size);
    bool Write(size_t offset, const void* data, size_t size);

private:
    bool CreateBlock();
    bool OpenBlock();
    // Keeps the open object when it can be trusted; closes it otherwise.
    bool Adopt();
    bool StillTrusted();
    bool StillNamed() const;

    std::string name_ = "ND";
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The plug-in's one block.
TSharedMem& SharedMem();
