#include "core/LibThreads.h"

#include <algorithm>
#include <cfenv>
#include <cpuid.h>
#include <fpu_control.h>
#include <utility>
#include <xmmintrin.h>

namespace {

const std::thread::id gMainThread = std::this_thread::get_id();
std::atomic<bool> gPermitMT{true};
std::atomic<bool> gPermitSSE{true};
std::atomic<int> gThreadCountOverride{0};
std::atomic<int> gSse2State{0}; // 0 not checked, 1 present, 2 absent

// Starts a thread that runs body under the caller's floating-point state.
std::thread StartWithCallerFpState(std::function<void()> body) {
    std::fenv_t env;
    std::fegetenv(&env);
    const unsigned csr = _mm_getcsr();
    return std::thread([env, csr, body = std::move(body)] {
        std::fesetenv(&env);
        _mm_setcsr(csr);
        body();
    });
}

bool CpuidEdxBits(unsigned bits) {
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 1) return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bits) == bits;
}

} // namespace

TSyncCounter::TSyncCounter(int workers) : toStart_(workers - 1), running_(workers - 1) {}

TSyncCounter::~TSyncCounter() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool TSyncCounter::TakeThread() { return toStart_-- > 0; }

void TSyncCounter::KeepFailure(std::exception_ptr failure) {
    std::lock_guard lock(failureLock_);
    if (!failure_) failure_ = std::move(failure);
}

void TSyncCounter::StartWorker(const std::function<void()>& body) {
    try {
        threads_.push_back(StartWithCallerFpState([this, body] {
            try {
                body();
            } catch (...) {
                KeepFailure(std::current_exception());
            }
            ThreadDone();
        }));
    } catch (...) {
        // No thread: its share of the items is taken by the threads that run.
        ThreadDone();
    }
}

void TSyncCounter::RunOnCaller(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        KeepFailure(std::current_exception());
    }
}

void TSyncCounter::WaitAll() {
    // Joining blocks in the kernel rather than spinning: the caller has done its share already.
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    while (running_.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    std::exception_ptr failure;
    {
        std::lock_guard lock(failureLock_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void TSyncCounter::ParCall(const std::function<void()>& body) {
    while (TakeThread()) StartWorker(body);
    RunOnCaller(body);
    WaitAll();
}

void ParallelFor(int items, const std::function<void(int item)>& body) {
    if (items <= 0) return;
    TSyncCounter counter(std::min(ThreadCount(), items));
    counter.ParCall([&] {
        for (int i = counter.NextIndex(); i < items; i = counter.NextIndex()) body(i);
    });
}

TSyncRGB::~TSyncRGB() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void TSyncRGB::Start() {
    done2_.store(false, std::memory_order_release);
    done3_.store(false, std::memory_order_release);
}

void TSyncRGB::StartPlane(int plane, const std::function<void()>& body) {
    auto markDone = [this, plane] { plane == 2 ? Plane2Done() : Plane3Done(); };
    try {
        threads_.push_back(StartWithCallerFpState([this, body, markDone] {
            try {
                body();
            } catch (...) {
                std::lock_guard lock(failureLock_);
                if (!failure_) failure_ = std::current_exception();
            }
            markDone();
        }));
    } catch (...) {
        // No thread: the plane runs on the caller.
        try {
            body();
        } catch (...) {
            std::lock_guard lock(failureLock_);
            if (!failure_) failure_ = std::current_exception();
        }
        markDone();
    }
}

void TSyncRGB::WaitPlanes() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    while (!done2_.load(std::memory_order_acquire) || !done3_.load(std::memory_order_acquire))
        std::this_thread::yield();
    std::exception_ptr failure;
    {
        std::lock_guard lock(failureLock_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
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
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

int ThreadCount() {
    const int forced = gThreadCountOverride.load(std::memory_order_relaxed);
    if (forced > 0) return forced;
    return gPermitMT.load(std::memory_order_relaxed) ? ProcessorCount() : 1;
}

void SetThreadCountOverride(int count) { gThreadCountOverride.store(count < 0 ? 0 : count); }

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
