#include "core/LibThreads.h"

#include "core/LibThreadsCpuSet.h"

#include <algorithm>
#include <chrono>
#include <cpuid.h>
#include <fpu_control.h>
#include <thread>
#include <utility>
#include <vector>
#include <xmmintrin.h>

namespace {

const std::thread::id gMainThread = std::this_thread::get_id();
std::atomic<bool> gPermitMT{true};
std::atomic<bool> gPermitSSE{true};
std::atomic<int> gThreadCountOverride{0};
std::atomic<int> gProcessorCountOverride{0};
std::atomic<int> gSse2State{0}; // 0 not checked, 1 present, 2 absent

// How long a join polls before it sleeps, and how long an idle worker polls for new tasks: most
// joins end within microseconds and loops come in bursts, while a sleep costs system calls on both
// sides.
constexpr auto kJoinSpin = std::chrono::microseconds(50);
constexpr auto kIdleSpin = std::chrono::microseconds(50);
// Bands per thread of a banded loop: enough for an uneven split to even out.
constexpr int kBandsPerThread = 4;
// A memory-bound pass gets one thread per this many bytes.
constexpr int64_t kBytesPerThread = int64_t{8} << 20;
// Never more workers than this, whatever the thread count asks for.
constexpr int kMaxWorkers = 512;

// Polls until done() holds or the time is up; whether it holds.
template <class Done> bool Poll(std::chrono::microseconds limit, const Done& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end) return done();
    }
}

// Workers started once and kept for the life of the process; the pool is never destroyed, so
// no worker is ever joined during exit.
class TWorkerPool {
public:
    static TWorkerPool& Get() {
        static TWorkerPool* pool = new TWorkerPool;
        return *pool;
    }

    // Queues the tasks, starting workers up to the given number; false (nothing queued) when no
    // worker runs at all.
    bool Post(TPoolTask* const* tasks, int count, int workers) {
        workers = std::min(workers, kMaxWorkers);
        std::unique_lock lock(lock_);
        while (static_cast<int>(threads_.size()) < workers) {
            try {
                threads_.emplace_back([this] { WorkerLoop(); });
            } catch (...) {
                break;
            }
        }
        if (threads_.empty()) return false;
        queue_.insert(queue_.end(), tasks, tasks + count);
        queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
        const int sleeping = sleeping_;
        lock.unlock();
        if (sleeping >= count) {
            for (int i = 0; i < count; ++i) wake_.notify_one();
        } else if (sleeping > 0) {
            wake_.notify_all();
        }
        return true;
    }

    // Takes back the owner's tasks that no worker has taken yet.
    void Reclaim(const void* owner, std::vector<TPoolTask*>& taken) {
        // A length of 0 written after this thread's own post: its tasks have all been taken.
        if (queued_.load(std::memory_order_relaxed) == 0) return;
        std::lock_guard lock(lock_);
        auto mine = [owner](const TPoolTask* t) { return t->Owner == owner; };
        std::copy_if(queue_.begin(), queue_.end(), std::back_inserter(taken), mine);
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(), mine), queue_.end());
        queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
    }

private:
    void WorkerLoop() {
        for (;;) {
            Poll(kIdleSpin, [this] { return queued_.load(std::memory_order_relaxed) > 0; });
            TPoolTask* task = nullptr;
            {
                std::unique_lock lock(lock_);
                ++sleeping_;
                wake_.wait(lock, [this] { return !queue_.empty(); });
                --sleeping_;
                task = queue_.front();
                queue_.pop_front();
                queued_.store(static_cast<int>(queue_.size()), std::memory_order_relaxed);
            }
            std::fesetenv(&task->Env);
            _mm_setcsr(task->Csr);
            // The task's memory may be gone once Run returns.
            task->Run(*task);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<TPoolTask*> queue_;
    // The queue's length, for polling without the lock.
    std::atomic<int> queued_{0};
    std::vector<std::thread> threads_;
    int sleeping_ = 0;
};

// Fills in the calling thread's floating-point state and the owner of the tasks.
void PrepareTask(TPoolTask& task, const void* owner) {
    std::fegetenv(&task.Env);
    task.Csr = _mm_getcsr();
    task.Owner = owner;
}

// Runs the owner's tasks that no worker has taken on the calling thread.
void RunReclaimedTasks(const void* owner) {
    std::vector<TPoolTask*> taken;
    TWorkerPool::Get().Reclaim(owner, taken);
    for (TPoolTask* task : taken) task->Run(*task);
}

// Waits until done() holds: polls first, then sleeps on the signal, waking now and then in case
// the flag was set by a thread that does not signal. Returns after the last signaller, which
// signals under the lock, has let go of it.
template <class Done> void WaitFor(std::mutex& lock, std::condition_variable& signal, const Done& done) {
    Poll(kJoinSpin, done);
    std::unique_lock hold(lock);
    while (!done()) signal.wait_for(hold, std::chrono::milliseconds(1));
}

// The first failure of a team stays in slot; later ones are dropped.
void KeepFirstFailure(std::mutex& lock, std::exception_ptr& slot, std::exception_ptr failure) {
    std::lock_guard hold(lock);
    if (!slot) slot = std::move(failure);
}

std::exception_ptr TakeFailure(std::mutex& lock, std::exception_ptr& slot) {
    std::lock_guard hold(lock);
    return std::exchange(slot, nullptr);
}

bool CpuidEdxBits(unsigned bits) {
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 1) return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bits) == bits;
}

} // namespace

TSyncCounter::TSyncCounter(int workers) : toStart_(workers - 1), running_(workers - 1) {}

TSyncCounter::~TSyncCounter() { Join(false); }

bool TSyncCounter::TakeThread() { return toStart_-- > 0; }

void TSyncCounter::ThreadDone() {
    std::lock_guard lock(stateLock_);
    if (running_.fetch_sub(1, std::memory_order_acq_rel) <= 1) doneSignal_.notify_all();
}

void TSyncCounter::KeepFailure(std::exception_ptr failure) { KeepFirstFailure(stateLock_, failure_, std::move(failure)); }

void TSyncCounter::RunWorkerTask(TPoolTask& task) {
    auto& t = static_cast<TWorkerTask&>(task);
    TSyncCounter& counter = *t.Counter;
    try {
        t.Shared ? (*t.Shared)() : t.Body();
    } catch (...) {
        counter.KeepFailure(std::current_exception());
    }
    // The counter may be gone as soon as the lock is released.
    std::lock_guard lock(counter.stateLock_);
    counter.inFlight_.fetch_sub(1, std::memory_order_release);
    counter.running_.fetch_sub(1, std::memory_order_acq_rel);
    counter.doneSignal_.notify_all();
}

TSyncCounter::TWorkerTask& TSyncCounter::NewTask() {
    TWorkerTask& task = tasks_.emplace_back();
    task.Run = RunWorkerTask;
    task.Counter = this;
    PrepareTask(task, this);
    return task;
}

bool TSyncCounter::Post(TPoolTask* const* tasks, int count) {
    inFlight_.fetch_add(count, std::memory_order_relaxed);
    posted_ += count;
    if (TWorkerPool::Get().Post(tasks, count, posted_)) return true;
    inFlight_.fetch_sub(count, std::memory_order_relaxed);
    return false;
}

void TSyncCounter::StartWorker(const std::function<void()>& body) {
    try {
        TWorkerTask& task = NewTask();
        task.Body = body;
        TPoolTask* queued = &task;
        if (Post(&queued, 1)) return;
    } catch (...) {
    }
    // No worker: its share of the items is taken by the threads that run.
    ThreadDone();
}

void TSyncCounter::RunOnCaller(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        KeepFailure(std::current_exception());
    }
}

std::exception_ptr TSyncCounter::Join(bool allDone) {
    RunReclaimedTasks(this);
    WaitFor(stateLock_, doneSignal_, [this, allDone] {
        return inFlight_.load(std::memory_order_acquire) == 0 &&
               (!allDone || running_.load(std::memory_order_acquire) <= 0);
    });
    return TakeFailure(stateLock_, failure_);
}

void TSyncCounter::WaitAll() {
    if (std::exception_ptr failure = Join(true)) std::rethrow_exception(failure);
}

void TSyncCounter::ParCall(const std::function<void()>& body) {
    std::vector<TPoolTask*> batch;
    while (TakeThread()) {
        try {
            TWorkerTask& task = NewTask();
            task.Shared = &body;
            batch.push_back(&task);
        } catch (...) {
            ThreadDone();
        }
    }
    if (!batch.empty() && !Post(batch.data(), static_cast<int>(batch.size())))
        for (size_t i = 0; i < batch.size(); ++i) ThreadDone();
    RunOnCaller(body);
    WaitAll();
}

void RunBands(int items, int threads, void (*band)(const void* context, int begin, int end), const void* context) {
    if (items <= 0) return;
    const int available = ThreadCount();
    threads = std::min(threads <= 0 ? available : std::min(threads, available), items);
    if (threads <= 1) {
        band(context, 0, items);
        return;
    }
    const int size = std::max(1, items / (threads * kBandsPerThread));
    const int bands = (items - 1) / size + 1;
    TSyncCounter counter(threads);
    counter.ParCall([&] {
        for (int b = counter.NextIndex(); b < bands; b = counter.NextIndex())
            band(context, b * size, b == bands - 1 ? items : (b + 1) * size);
    });
}

void ParallelFor(int items, const std::function<void(int item)>& body) {
    ParallelForBands(items, [&body](int begin, int end) {
        for (int i = begin; i < end; ++i) body(i);
    });
}

int ThreadsForBytes(int64_t bytes) {
    const int64_t wanted = std::max<int64_t>(1, (bytes + kBytesPerThread - 1) / kBytesPerThread);
    return static_cast<int>(std::min<int64_t>(wanted, ThreadCount()));
}

TSyncRGB::~TSyncRGB() { Join(false); }

void TSyncRGB::Start() {
    done2_.store(false, std::memory_order_release);
    done3_.store(false, std::memory_order_release);
}

void TSyncRGB::KeepFailure(std::exception_ptr failure) { KeepFirstFailure(stateLock_, failure_, std::move(failure)); }

void TSyncRGB::RunPlaneTask(TPoolTask& task) {
    auto& t = static_cast<TPlaneTask&>(task);
    TSyncRGB& rgb = *t.Rgb;
    try {
        t.Body();
    } catch (...) {
        rgb.KeepFailure(std::current_exception());
    }
    // The owner may be gone as soon as the lock is released.
    std::lock_guard lock(rgb.stateLock_);
    t.Plane == 2 ? rgb.Plane2Done() : rgb.Plane3Done();
    rgb.inFlight_.fetch_sub(1, std::memory_order_release);
    rgb.doneSignal_.notify_all();
}

void TSyncRGB::StartPlane(int plane, const std::function<void()>& body) {
    TPlaneTask* task = nullptr;
    try {
        task = &tasks_.emplace_back();
        task->Run = RunPlaneTask;
        task->Rgb = this;
        task->Plane = plane;
        task->Body = body;
    } catch (...) {
        KeepFailure(std::current_exception());
        plane == 2 ? Plane2Done() : Plane3Done();
        return;
    }
    PrepareTask(*task, this);
    inFlight_.fetch_add(1, std::memory_order_relaxed);
    TPoolTask* queued = task;
    // No worker: the plane runs on the caller.
    if (!TWorkerPool::Get().Post(&queued, 1, 2)) RunPlaneTask(*task);
}

void TSyncRGB::Join(bool allDone) {
    RunReclaimedTasks(this);
    WaitFor(stateLock_, doneSignal_, [this, allDone] {
        return inFlight_.load(std::memory_order_acquire) == 0 &&
               (!allDone || (done2_.load(std::memory_order_acquire) && done3_.load(std::memory_order_acquire)));
    });
}

void TSyncRGB::WaitPlanes() {
    Join(true);
    if (std::exception_ptr failure = TakeFailure(stateLock_, failure_)) std::rethrow_exception(failure);
}

void TSyncRGB::Run(bool colour, const std::function<void(int plane)>& body) {
    std::exception_ptr callerFailure;
    if (colour && enabled_) {
        Start();
        StartPlane(2, [&body] { body(2); });
        StartPlane(3, [&body] { body(3); });
    }
    try {
        if (colour && !enabled_) {
            body(2);
            body(3);
        }
        body(1);
    } catch (...) {
        callerFailure = std::current_exception();
    }
    WaitPlanes();
    if (callerFailure) std::rethrow_exception(callerFailure);
}

int ProcessorCount() {
    const int forced = gProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0) return forced;
    // Read once: the CPU set and quota of a process seldom change, and loops ask for every pass.
    static const int usable = UsableProcessors();
    return usable;
}

int ThreadCount() {
    const int forced = gThreadCountOverride.load(std::memory_order_relaxed);
    if (forced > 0) return forced;
    return gPermitMT.load(std::memory_order_relaxed) ? ProcessorCount() : 1;
}

void SetThreadCountOverride(int count) { gThreadCountOverride.store(count < 0 ? 0 : count); }

void SetProcessorCountOverride(int count) { gProcessorCountOverride.store(count < 0 ? 0 : count); }

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

bool GetPermitMT() { return gPermitMT.load(); }
void SetPermitMT(bool permit) { gPermitMT.store(permit); }
void SetPermitSSE(bool permit) { gPermitSSE.store(permit); }

bool UseSSE() {
    int state = gSse2State.load(std::memory_order_relaxed);
    if (state == 0) {
        state = CpuHasSSE2() ? 1 : 2;
        gSse2State.store(state, std::memory_order_relaxed);
    }
    return state == 1 && gPermitSSE.load(std::memory_order_relaxed);
}

bool CpuHasSSE2() { return CpuidEdxBits(bit_SSE | bit_SSE2); }

bool CpuHasMmxCmov() { return CpuidEdxBits(bit_CMOV | bit_MMX); }

void MaskFpuExceptions() {
    fpu_control_t cw = 0x127F;
    _FPU_SETCW(cw);
    // With every exception masked this quietly yields a NaN.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    r = r * zero;
    (void)r;
}

void SetSseFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8F80); }

void InitSseState() {
    if (CpuHasSSE2()) SetSseFlushToZero();
}

bool IsLargeAddressSpace() { return sizeof(void*) >= 8; }
