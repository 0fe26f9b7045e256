#pragma once
// Parallel pixel loops and the processor switches that choose a loop's code path.
// Workers live only inside one call: they are started and joined by the calling thread.
// Every worker runs with the caller's floating-point state, so results never depend on
// the thread count; a failing work body never hangs the join, and the first failure is
// rethrown on the calling thread.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Fork-and-join counter handing out work items (rows, bands, tiles) to a team of threads.
class TSyncCounter {
public:
    explicit TSyncCounter(int workers);
    ~TSyncCounter();
    TSyncCounter(const TSyncCounter&) = delete;
    TSyncCounter& operator=(const TSyncCounter&) = delete;

    // Whether one more worker is to be started; counts down in every case. Starting thread only.
    bool TakeThread();
    // The next work item (fetch-and-add); safe from any thread.
    int NextIndex() { return workIndex_.fetch_add(1, std::memory_order_relaxed); }
    // A worker's last act.
    void ThreadDone() { running_.fetch_sub(1, std::memory_order_acq_rel); }
    // Waits for every started worker; rethrows the first failure of a worker or of the caller's body.
    void WaitAll();

    // Starts one worker running body (call once per true TakeThread). A thread that cannot be
    // started is counted done here.
    void StartWorker(const std::function<void()>& body);
    // Runs body on every thread of the team and the calling thread, then joins.
    void ParCall(const std::function<void()>& body);
    // Runs body on the calling thread, keeping a failure for WaitAll.
    void RunOnCaller(const std::function<void()>& body);

private:
    void KeepFailure(std::exception_ptr failure);

    int toStart_;
    alignas(64) std::atomic<int> running_;
    alignas(128) std::atomic<int> workIndex_{0};
    alignas(128) std::mutex failureLock_;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// Runs body(item) for item = 0 .. items-1 on ThreadCount() threads.
void ParallelFor(int items, const std::function<void(int item)>& body);

// Runs the second and third planes of a colour image on two extra threads.
class TSyncRGB {
public:
    explicit TSyncRGB(bool enabled) : enabled_(enabled) {}
    ~TSyncRGB();
    TSyncRGB(const TSyncRGB&) = delete;
    TSyncRGB& operator=(const TSyncRGB&) = delete;

    bool Enabled() const { return enabled_; }
    void Start();
    void Plane2Done() { done2_.store(true, std::memory_order_release); }
    void Plane3Done() { done3_.store(true, std::memory_order_release); }
    // Starts the worker of plane 2 or 3; it sets its done flag whatever happens in body.
    void StartPlane(int plane, const std::function<void()>& body);
    // Waits for both planes; rethrows the first failure.
    void WaitPlanes();

    // The whole calling order: planes 2 and 3 on their own threads when colour and enabled, else
    // on the caller; plane 1 always on the caller. body gets the plane number 1, 2 or 3.
    void Run(bool colour, const std::function<void(int plane)>& body);

private:
    bool enabled_;
    std::atomic<bool> done2_{true};
    std::atomic<bool> done3_{true};
    std::mutex failureLock_;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

int ProcessorCount();
// ProcessorCount() when multithreading is permitted, else 1; a test override wins when set.
int ThreadCount();
// Test hook: 0 removes the override.
void SetThreadCountOverride(int count);
bool IsMainThread();

bool GetPermitMT();
void SetPermitMT(bool permit);
void SetPermitSSE(bool permit);
// The processor has SSE2 and the SSE switch is on.
bool UseSSE();

bool CpuHasSSE2();
bool CpuHasMmxCmov();
void MaskFpuExceptions();
void SetSseFlushToZero();
void InitSseState();
bool IsLargeAddressSpace();
