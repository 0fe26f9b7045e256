#pragma once
// Parallel pixel loops and the processor switches that choose a loop's code path.
// The loops run on a pool of workers started once for the program: a loop posts a task per extra
// thread, works on its own share too, and joins before it returns. A task no worker has taken when
// the caller is done is run by the caller itself, so loops nest and overlap without deadlock.
// Every task runs with the caller's floating-point state, so results never depend on the thread
// count; a failing work body never hangs the join, and the first failure is rethrown on the
// calling thread.
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// One piece of work for a pool worker; Run is called exactly once, on a worker or on the poster,
// under the poster's floating-point state.
struct TPoolTask {
    void (*Run)(TPoolTask& task) = nullptr;
    const void* Owner = nullptr;
    std::fenv_t Env{};
    unsigned Csr = 0;
};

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
    void ThreadDone();
    // Waits for every started worker; rethrows the first failure of a worker or of the caller's body.
    void WaitAll();

    // Hands body to one pool worker (call once per true TakeThread). When no worker can be started
    // the task is counted done here.
    void StartWorker(const std::function<void()>& body);
    // Runs body on every thread of the team and the calling thread, then joins.
    void ParCall(const std::function<void()>& body);
    // Runs body on the calling thread, keeping a failure for WaitAll.
    void RunOnCaller(const std::function<void()>& body);

private:
    struct TWorkerTask : TPoolTask {
        TSyncCounter* Counter = nullptr;
        std::function<void()> Body;
        const std::function<void()>* Shared = nullptr;
    };
    static void RunWorkerTask(TPoolTask& task);
    TWorkerTask& NewTask();
    // Queues the tasks for the pool; false, nothing queued, when no worker runs.
    bool Post(TPoolTask* const* tasks, int count);
    void KeepFailure(std::exception_ptr failure);
    // Runs the tasks no worker took and waits for the others (and, with allDone, for every
    // worker to have counted itself done); returns the first failure.
    std::exception_ptr Join(bool allDone);

    int toStart_;
    alignas(64) std::atomic<int> running_;
    alignas(128) std::atomic<int> workIndex_{0};
    alignas(128) std::mutex stateLock_;
    std::condition_variable doneSignal_;
    std::exception_ptr failure_;
    int posted_ = 0;
    // Posted tasks whose Run has not finished; guarded by stateLock_ for writing.
    std::atomic<int> inFlight_{0};
    std::deque<TWorkerTask> tasks_;
};

// Runs body(item) for item = 0 .. items-1 on ThreadCount() threads.
void ParallelFor(int items, const std::function<void(int item)>& body);

// Runs band(context, begin, end) over bands that cover 0 .. items-1 once, a few bands per thread,
// on at most threads threads (ThreadCount() when 0 or above it).
void RunBands(int items, int threads, void (*band)(const void* context, int begin, int end), const void* context);

// RunBands for any callable body(begin, end), without a call through std::function per band.
template <class Body> void ParallelForBands(int items, const Body& body, int threads = 0) {
    RunBands(
        items, threads,
        [](const void* context, int begin, int end) { (*static_cast<const Body*>(context))(begin, end); },
        &body);
}

// The threads worth giving a memory-bound pass over this many bytes: a small plane gains nothing
// from more threads than the memory bus can feed. At least 1, at most ThreadCount().
int ThreadsForBytes(int64_t bytes);

// Runs the second and third planes of a colour image on two pool workers.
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
    // Hands plane 2 or 3 to a worker; it sets its done flag whatever happens in body.
    void StartPlane(int plane, const std::function<void()>& body);
    // Waits for both planes; rethrows the first failure.
    void WaitPlanes();

    // The whole calling order: planes 2 and 3 on workers when colour and enabled, else on the
    // caller; plane 1 always on the caller. body gets the plane number 1, 2 or 3.
    void Run(bool colour, const std::function<void(int plane)>& body);

private:
    struct TPlaneTask : TPoolTask {
        TSyncRGB* Rgb = nullptr;
        int Plane = 0;
        std::function<void()> Body;
    };
    static void RunPlaneTask(TPoolTask& task);
    void KeepFailure(std::exception_ptr failure);
    // Runs the planes no worker took and waits for the others (and, with allDone, for both flags).
    void Join(bool allDone);

    bool enabled_;
    std::atomic<bool> done2_{true};
    std::atomic<bool> done3_{true};
    std::mutex stateLock_;
    std::condition_variable doneSignal_;
    std::exception_ptr failure_;
    std::atomic<int> inFlight_{0};
    std::deque<TPlaneTask> tasks_;
};

// The processors this process may use (its CPU set and CPU quota); a test override wins when set.
int ProcessorCount();
// ProcessorCount() when multithreading is permitted, else 1; a test override wins when set.
int ThreadCount();
// Test hook: 0 removes the override.
void SetThreadCountOverride(int count);
// Test hook: the processor count the program sees, so that whole test runs can be made with a
// chosen number of threads; 0 restores the machine's own.
void SetProcessorCountOverride(int count);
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
