#pragma once
// The named shared memory block through which the link's clients exchange bulky answers and
// pixels: a POSIX shared memory object of a fixed size, owner-only, checked before it is mapped.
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

    // True at once while connected to the block the name still stands for. With create a new
    // block is made (its ready flag cleared), else, or when one exists, the existing one is
    // opened; a block of another owner, open to others or of another size is refused.
    bool Connect(bool create, const std::string& name);
    void Disconnect();
    bool Connected() const { return memory_ != nullptr; }
    // The mapped block, null while not connected.
    uint8_t* Memory() const { return memory_; }
    const std::string& Name() const { return name_; }

private:
    bool CreateMapping();
    bool OpenMapping();
    // Checks the open object and maps it; closes it on failure.
    bool MapView();
    bool StillNamed() const;

    std::string name_ = "ND";
    int fd_ = -1;
    uint8_t* memory_ = nullptr;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The plug-in's one block.
TSharedMem& SharedMem();
