// Thread system: message passing between threads, private arena allocation, round trips, tick jitter
// and the recursive mutex.
#include "tms_AbstractThread.h"
#include "tms_SystemThread.h"
#include "tms_ThreadArena.h"
#include "tms_TMSMutex.h"
#include "tms_ThreadRepository.h"

#include "oswrap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace TMS;

namespace {

// Stands in wherever initialize() or start() wants a data map and the benchmark has nothing to
// pass.
const DataMap& none() { return AbstractMessage::getNullDataMap(); }

// Brings the kernel layer and the repository up once for the whole run.
void ensureSystem() {
    // The function-local static runs its lambda on the first call only, so each benchmark can call
    // this freely and later calls just read the stored result. Only a non-zero result from
    // createThreadRepository() counts as failure; the result of oswrap_init() is discarded.
    static bool up = [] {
        (void)oswrap_init();
        return createThreadRepository() == 0;
    }();
    if (!up) std::abort();
}

// Runs a function on a task of the kernel layer (so that it has a task id of its own).
class Task {
public:
    // The new task gets this as its argument and may run entry() before the constructor has
    // returned. That works because all members are initialised before the body. The object must
    // stay at its address while the task runs, so the benchmark keeps Tasks behind unique_ptr.
    explicit Task(std::function<void()> fn) : m_fn(std::move(fn)) {
        T_OSW_CTSK ctsk{};
        ctsk.task = &Task::entry;
        ctsk.name = "BenchTask";
        if (oswrap_AcreTsk(&m_id, &ctsk) != 0 || oswrap_StaTsk(m_id, this) != 0) std::abort();
    }
    // Acts as a join: it yields until entry() has set m_done, so whatever the function captured by
    // reference must only outlive the Task object.
    ~Task() {
        while (!m_done) std::this_thread::yield();
        (void)oswrap_DelTsk(m_id);
    }

private:
    // Setting m_done comes last because it lets the destructor go on and the object disappear;
    // nothing here may touch t after it.
    static void entry(void* self) {
        Task* t = static_cast<Task*>(self);
        t->m_fn();
        t->m_done = true;
    }
    std::function<void()> m_fn;
    std::atomic<bool> m_done{false};
    uint16 m_id = 0;
};

// Bounds the queues of Sink, Pinger and Ponger and also the std::deque baseline, so both sides of
// the message benchmark block at the same depth.
constexpr uint32 kQueueCapacity = 5;
// Must divide evenly by the number of senders. With 4 senders each sends 500; with 3 they would
// send 1998 in total and the wait for 2000 arrivals would never end.
constexpr int kMessagesPerIteration = 2000;

// Counts what arrives; senders keep at most the queue capacity in flight, so the queue never
// reports itself full.
class Sink : public AbstractThread {
public:
    Sink() : AbstractThread(kQueueCapacity) {}
    // Releasing here, and not in the base destructor, matters because after this body the counter
    // is gone and virtual calls no longer reach the override below.
    ~Sink() override { (void)release(); }
    // Each increment also hands a sender its next free slot, since sendThroughThread() compares
    // this count with the number of messages claimed.
    uint32 onReceiveMessage(const AbstractMessage&) override {
        received.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }
    std::atomic<int> received{0};
};

// A sender claims a slot in sent before it sends. With 7 claimed and 2 received, 5 are in flight
// and it yields; once received is 3 the difference is 4 and it may claim number 8. Both counters
// only grow and are shared by all senders over the whole run.
void sendThroughThread(Sink& sink, std::atomic<int>& sent, int count) {
    AbstractMessage m(1u);
    m.addData("CommandName", "Post");
    for (int i = 0; i < count; ++i) {
        for (;;) {
            int s = sent.load();
            // The exchange succeeds only if sent still equals s, so two senders cannot take the
            // same last slot. A received value that is already out of date makes the difference
            // too large, never too small, so the limit holds.
            if (s - sink.received.load() < (int)kQueueCapacity && sent.compare_exchange_weak(s, s + 1)) break;
            std::this_thread::yield();
        }
        while (sink.sendMessage(m) == 0x80000008u) std::this_thread::yield();
    }
}

void BM_PostReceive_TMS(benchmark::State& state) {
    ensureSystem();
    const int senders = (int)state.range(0);
    Sink sink;
    if (sink.initialize("Sink", 0, 0, 0x4000, 0x1000, 10, 0, none()) != 0 || sink.start(none()) != 0) std::abort();
    int target = 0;
    std::atomic<int> sent{0};
    for (auto _ : state) {
        // The sink's count is not reset between iterations, so the target accumulates too: 2000,
        // 4000, 6000.
        target += kMessagesPerIteration;
        {
            // The inner scope destroys the Tasks, which waits for all senders to finish. Up to
            // kQueueCapacity messages can still be unreceived then, hence the separate wait on the
            // sink afterwards.
            std::vector<std::unique_ptr<Task>> tasks;
            for (int s = 0; s < senders; ++s)
                tasks.push_back(std::make_unique<Task>(
                    [&] { sendThroughThread(sink, sent, kMessagesPerIteration / senders); }));
        }
        while (sink.received.load() < target) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}
// Real time is used because the work happens on other tasks, and the CPU time of the benchmark's
// own thread would not show it.
BENCHMARK(BM_PostReceive_TMS)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with a bounded std::deque under std::mutex and two condition variables.
struct StdQueue {
    std::mutex mutex;
    std::condition_variable notEmpty, notFull;
    std::deque<AbstractMessage> items;
    // Guarded by mutex like the items. It does not cut the consumer short: anything still queued
    // is taken first.
    bool stop = false;
};

void BM_PostReceive_Std(benchmark::State& state) {
    const int senders = (int)state.range(0);
    StdQueue q;
    std::atomic<int> received{0};
    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.notEmpty.wait(lock, [&] { return q.stop || !q.items.empty(); });
            // The wait ends with an empty queue only if stop is set, so this is the consumer's one
            // way out.
            if (q.items.empty()) return;
            AbstractMessage m = q.items.front();
            q.items.pop_front();
            q.notFull.notify_one();
            lock.unlock();
            received.fetch_add(1);
        }
    });
    int target = 0;
    for (auto _ : state) {
        target += kMessagesPerIteration;
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s)
            threads.emplace_back([&] {
                AbstractMessage m(1u);
                m.addData("CommandName", "Post");
                for (int i = 0; i < kMessagesPerIteration / senders; ++i) {
                    std::unique_lock<std::mutex> lock(q.mutex);
                    q.notFull.wait(lock, [&] { return q.items.size() < kQueueCapacity; });
                    q.items.push_back(m);
                    q.notEmpty.notify_one();
                }
            });
        for (auto& t : threads) t.join();
        while (received.load() < target) std::this_thread::yield();
    }
    {
        // Setting stop under the mutex keeps it from falling between the consumer's check of the
        // predicate and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(q.mutex);
        q.stop = true;
    }
    q.notEmpty.notify_all();
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
}
BENCHMARK(BM_PostReceive_Std)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The recursive mutex taken and let go, against the standard recursive mutex. Threads(1): nobody
// else wants it; Threads(2): two threads take turns on one mutex.
TMSMutex& benchMutex() {
    // One static object for all callers, so that the two threads of the Threads(2) run really
    // compete for the same mutex.
    static TMSMutex m("BenchMutex");
    return m;
}

void BM_MutexBeginEnd_TMS(benchmark::State& state) {
    (void)oswrap_init();
    // Fetched before the loop to keep the static's initialisation check out of the timing.
    TMSMutex const& m = benchMutex();
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.begin());
        benchmark::DoNotOptimize(m.end());
    }
}
BENCHMARK(BM_MutexBeginEnd_TMS)->Threads(1)->Threads(2);

void BM_MutexBeginEnd_Std(benchmark::State& state) {
    static std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
BENCHMARK(BM_MutexBeginEnd_Std)->Threads(1)->Threads(2);

// Allocate a batch of 16 to 256 byte blocks, then free them in a shuffled order.
constexpr int kBatch = 256;

// The fixed seed gives the arena and malloc the same sizes. A remainder of 0 yields 16 bytes and
// the largest, 240, yields 256.
std::vector<uint32> sizes() {
    std::mt19937 rng(11);
    std::vector<uint32> s(kBatch);
    for (auto& v : s) v = 16 + rng() % 241;
    return s;
}

// A fixed-seed permutation of 0 to 255, so each block of a batch is freed exactly once and in the
// same order for both allocators.
std::vector<int> freeOrder() {
    std::vector<int> o(kBatch);
    for (int i = 0; i < kBatch; ++i) o[i] = i;
    std::shuffle(o.begin(), o.end(), std::mt19937(5));
    return o;
}

void BM_Alloc_ThreadArena(benchmark::State& state) {
    // A batch asks for at most 256 * 256 = 65536 bytes, a sixteenth of the 1 MiB given here, and
    // every batch is freed before the next begins.
    ThreadArena* arena = arenaCreate(1 << 20);
    const auto s = sizes();
    const auto order = freeOrder();
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = arenaAllocate(arena, s[i]);
        benchmark::DoNotOptimize(blocks);
        for (int i : order) (void)arenaFree(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    arenaDestroy(arena);
}
BENCHMARK(BM_Alloc_ThreadArena);

void BM_Alloc_Malloc(benchmark::State& state) {
    const auto s = sizes();
    const auto order = freeOrder();
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) blocks[i] = std::malloc(s[i]);
        benchmark::DoNotOptimize(blocks);
        for (int i : order) std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Alloc_Malloc);

// Request and reply between two running threads: the pinger sends, the ponger answers.
constexpr int kRoundTrips = 500;

class Ponger : public AbstractThread {
public:
    Ponger() : AbstractThread(kQueueCapacity) {}
    ~Ponger() override { (void)release(); }
    // Answers whatever arrives, addressing the reply by the sender's name taken from the message.
    // The id 2 is what Pinger counts.
    uint32 onReceiveMessage(const AbstractMessage& m) override {
        AbstractMessage reply(2u);
        return reply.send(m.fromWhere());
    }
};

class Pinger : public AbstractThread {
public:
    Pinger() : AbstractThread(kQueueCapacity) {}
    ~Pinger() override { (void)release(); }
    // The kick has id 0, so it fails the first test, leaves count alone and sends the first
    // request. Replies 1 to 499 each send the next request and reply 500 ends the batch, so only
    // one message is under way at a time.
    uint32 onReceiveMessage(const AbstractMessage& m) override {
        if (m.messageId() == 2u && ++count >= kRoundTrips) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            cv.notify_one();
            return 0;
        }
        AbstractMessage request(1u);
        return request.send("Ponger");
    }
    // The caller sleeps until the batch is done, as the baseline's caller does: a caller that
    // spun would take the cores the batch runs on.
    void awaitDone() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return done; });
    }
    std::atomic<int> count{0};
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

void BM_RoundTrip_TMS(benchmark::State& state) {
    ensureSystem();
    Pinger pinger;
    Ponger ponger;
    if (ponger.initialize("Ponger", 0, 0, 0x4000, 0x1000, 10, 0, none()) != 0 ||
        pinger.initialize("Pinger", 0, 0, 0x4000, 0x1000, 10, 0, none()) != 0 || ponger.start(none()) != 0 ||
        pinger.start(none()) != 0)
        std::abort();
    for (auto _ : state) {
        // Resetting here cannot disturb an earlier batch, because its last reply sent no further
        // request. Both count and done must be reset before the kick goes out.
        pinger.count = 0;
        {
            std::lock_guard<std::mutex> lock(pinger.mutex);
            pinger.done = false;
        }
        AbstractMessage kick(0u);
        (void)pinger.sendMessage(kick);
        pinger.awaitDone();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_RoundTrip_TMS)->UseRealTime()->Unit(benchmark::kMicrosecond);

// An unbounded blocking mailbox. In the baseline below a negative value tells the receiving thread
// to end.
struct CvBox {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<int> items;
    void push(int v) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(v);
        }
        cv.notify_one();
    }
    int pop() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return !items.empty(); });
        int v = items.front();
        items.pop_front();
        return v;
    }
};

void BM_RoundTrip_Std(benchmark::State& state) {
    CvBox toPonger, toPinger, done;
    std::thread ponger([&] {
        for (;;) {
            int v = toPonger.pop();
            if (v < 0) return;
            toPinger.push(v);
        }
    });
    // A 0 from the benchmark starts a batch of kRoundTrips exchanges, and the push into done
    // reports its end, the part awaitDone() plays for the thread system.
    std::thread pinger([&] {
        for (;;) {
            int v = toPinger.pop();
            if (v < 0) return;
            for (int i = 0; i < kRoundTrips; ++i) {
                toPonger.push(1);
                (void)toPinger.pop();
            }
            done.push(1);
        }
    });
    for (auto _ : state) {
        toPinger.push(0);
        (void)done.pop();
    }
    // Both threads need their own stop value, since the pinger returns on -1 without passing it
    // on.
    toPinger.push(-1);
    toPonger.push(-1);
    pinger.join();
    ponger.join();
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_RoundTrip_Std)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Intervals between the ticks the repository hands to a thread, over 10 seconds.
class TickProbe : public AbstractThread {
public:
    TickProbe() : AbstractThread(1) {}
    ~TickProbe() override { (void)release(); }
    uint32 timerTrigger(uint32 now) override {
        // The time is taken before the lock, so waiting for the mutex does not shift the stamp.
        auto t = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stamps.push_back(t);
        }
        return AbstractThread::timerTrigger(now);
    }
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> stamps;
};

void BM_TickJitter(benchmark::State& state) {
    ensureSystem();
    TickProbe probe;
    if (probe.initialize("TickProbe", 0, 0, 0x4000, 0x1000, 10, 10, none()) != 0) std::abort();
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(10));
    std::vector<double> intervals;
    {
        // The probe is still initialised here and may be adding stamps, so the vector is read
        // under its mutex.
        std::lock_guard<std::mutex> lock(probe.mutex);
        // Starting at 1 gives one interval fewer than there are stamps, and none for zero or one
        // stamp.
        for (size_t i = 1; i < probe.stamps.size(); ++i)
            intervals.push_back(std::chrono::duration<double, std::milli>(probe.stamps[i] - probe.stamps[i - 1]).count());
    }
    (void)probe.release();
    if (intervals.empty()) return;
    std::sort(intervals.begin(), intervals.end());
    state.counters["ticks"] = (double)intervals.size();
    state.counters["median_ms"] = intervals[intervals.size() / 2];
    // Indexes the sorted list: 1000 intervals give index 990, 50 give index 49.
    state.counters["p99_ms"] = intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)];
    state.counters["max_ms"] = intervals.back();
}
// The result is in the counters, and one iteration already sleeps 10 seconds, so the library must
// not repeat it.
BENCHMARK(BM_TickJitter)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
