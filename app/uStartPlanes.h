#pragma once
// The memory of the first picture named at start, faulted in while the windows are built: fresh
// pages cost far more on these machines than the read itself, and the window building leaves
// processors idle. A thread reads the plane's size from the file's FITS header and leaves a block
// of that size as the plane allocator's spare, which the reader then takes, and faults in the
// reader's chunk buffers.
#include <string>
#include <thread>
#include <vector>

class TStartPlanes {
public:
    explicit TStartPlanes(const std::vector<std::string>& files);
    // Waits for the thread.
    ~TStartPlanes();
    TStartPlanes(const TStartPlanes&) = delete;
    TStartPlanes& operator=(const TStartPlanes&) = delete;

private:
    std::thread thread_;
};
