// The field locks a field takes on every operation, beside the standard library's locks doing
// the same: uncontended shared and exclusive holds of the fast lock, the nested set lock, and
// how long a waiting writer takes to notice that the last reader left.
#include "devctrl_PrmSemaphore.h"
#include "hlib_HFastLock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

uint64 thisTask() {
    uint64 task = 0;
    (void)HLIB::HFastLock::getTaskId(&task);
    return task;
}

void BM_HFastLock_ReadLockUnlock(benchmark::State& state) {
    HLIB::HFastLock lock(nullptr, nullptr);
    uint64 const task = thisTask();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lock.ReadLock(task));
        benchmark::DoNotOptimize(lock.ReadUnlock(task));
    }
}
BENCHMARK(BM_HFastLock_ReadLockUnlock);

void BM_SharedMutex_LockUnlockShared(benchmark::State& state) {
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock_shared();
        lock.unlock_shared();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMutex_LockUnlockShared);

void BM_HFastLock_WriteLockUnlock(benchmark::State& state) {
    HLIB::HFastLock lock(nullptr, nullptr);
    uint64 const task = thisTask();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lock.WriteLock(task));
        benchmark::DoNotOptimize(lock.WriteUnlock(task));
    }
}
BENCHMARK(BM_HFastLock_WriteLockUnlock);

void BM_SharedMutex_LockUnlock(benchmark::State& state) {
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMutex_LockUnlock);

// As a field takes it: through the interface, twice nested, each call asking for the task id.
void BM_PrmSemaphore_SetLockNestedTwice(benchmark::State& state) {
    DeviceControl::PrmSemaphore semaphore(0, 0, nullptr, nullptr);
    MMS::IMutex* mutex = &semaphore;
    benchmark::DoNotOptimize(mutex);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mutex->setPrmLock());
        benchmark::DoNotOptimize(mutex->setPrmLock());
        benchmark::DoNotOptimize(mutex->setPrmUnlock());
        benchmark::DoNotOptimize(mutex->setPrmUnlock());
    }
}
BENCHMARK(BM_PrmSemaphore_SetLockNestedTwice);

void BM_RecursiveMutex_LockNestedTwice(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.lock();
        mutex.unlock();
        mutex.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecursiveMutex_LockNestedTwice);

// A reader holds the lock while a writer waits on another thread; the time from the reader's
// unlock to the writer's hold. The writer is given a few milliseconds to be well into its wait.
template <class Lock> void writerWaitAfterLastReader(benchmark::State& state) {
    Lock lock;
    std::atomic<int> phase{0};  // 1 go, 2 writer about to wait, 3 writer holds
    std::atomic<bool> quit{false};
    Clock::time_point held;
    std::thread writer([&] {
        for (;;) {
            while (phase.load() != 1) {
                if (quit.load()) {
                    return;
                }
                std::this_thread::yield();
            }
            phase = 2;
            lock.write();
            held = Clock::now();
            lock.writeUnlock();
            phase = 3;
        }
    });
    for (auto _ : state) {
        lock.read();
        phase = 1;
        while (phase.load() != 2) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Clock::time_point const released = Clock::now();
        lock.readUnlock();
        while (phase.load() != 3) {
            std::this_thread::yield();
        }
        state.SetIterationTime(std::chrono::duration<double>(held - released).count());
        phase = 0;
    }
    quit = true;
    writer.join();
}

struct FastLockUnderTest {
    HLIB::HFastLock lock{nullptr, nullptr};
    void read() { (void)lock.ReadLock(1); }
    void readUnlock() { (void)lock.ReadUnlock(1); }
    void write() { (void)lock.WriteLock(2); }
    void writeUnlock() { (void)lock.WriteUnlock(2); }
};

struct SharedMutexUnderTest {
    std::shared_mutex lock;
    void read() { lock.lock_shared(); }
    void readUnlock() { lock.unlock_shared(); }
    void write() { lock.lock(); }
    void writeUnlock() { lock.unlock(); }
};

void BM_HFastLock_WriterWaitAfterLastReader(benchmark::State& state) {
    writerWaitAfterLastReader<FastLockUnderTest>(state);
}
BENCHMARK(BM_HFastLock_WriterWaitAfterLastReader)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_SharedMutex_WriterWaitAfterLastReader(benchmark::State& state) {
    writerWaitAfterLastReader<SharedMutexUnderTest>(state);
}
BENCHMARK(BM_SharedMutex_WriterWaitAfterLastReader)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
