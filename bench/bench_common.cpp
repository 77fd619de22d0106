// Change delivery to an application thread: a database write on one thread of the thread system
// until onFoundChangedParameter runs on the subscribing thread (its event and collection pass),
// against two std::threads handing a position over a condition-variable queue. Both are driven
// alike: the benchmark's thread hands each write to the writing thread and waits until it was
// received. Median and p99 of the single deliveries are reported as counters, with the share of
// deliveries whose receiver had left its core since the previous one (slept_pct): a receiver that
// still looks for work takes a change in a few microseconds, a sleeping one waits for a wake-up.
// Argument 1 times the thread event alone.
#include "common_BasaltAppThread.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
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
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32 kJob = 0x4A0B;

// Times the calling thread has left its core so far.
long switchesOfThisThread() {
    rusage u{};
    (void)getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// What a receiver records on each delivery: the time first, then its switch count.
struct Receipt {
    std::atomic<int64_t> at{0};
    std::atomic<long> switches{0};
    void stamp() {
        int64_t const now = Clock::now().time_since_epoch().count();
        switches = switchesOfThisThread();
        at = now;
    }
};

struct Samples {
    std::vector<double> us;
    std::vector<long> switches;
    void add(benchmark::State& state, int64_t sentAt, Receipt const& r) {
        double const seconds = std::chrono::duration<double>(Clock::duration(r.at - sentAt)).count();
        state.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
        switches.push_back(r.switches);
    }
};

// Runs a job on its own task when asked, and records when a change was found.
class Thread : public BASALT::BasaltAppThread {
public:
    Thread() : BASALT::BasaltAppThread(5) {}
    std::function<void()> job;
    std::atomic<bool> jobDone{false};
    Receipt found;

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageId() == kJob && job) job();
        jobDone = true;
        return 0;
    }
    uint32 onReceiveLocalEvent(unsigned int) override {
        found.stamp();
        return 0;
    }
    uint32 onFoundChangedParameter(PDB::IParameterDB&, unsigned int, unsigned int, unsigned int, unsigned int,
                                   unsigned int) override {
        found.stamp();
        return 0;
    }
    void run(std::function<void()> fn) {
        job = std::move(fn);
        jobDone = false;
        TMS::AbstractMessage m(TMS::MESSAGE_USER, kJob);
        if (sendMessageWithWaiting(m) != 0) std::abort();
        while (!jobDone) std::this_thread::yield();
    }
};

void report(benchmark::State& state, Samples& s) {
    std::vector<double>& us = s.us;
    if (us.empty()) return;
    size_t slept = 0;
    for (size_t i = 1; i < s.switches.size(); ++i) slept += s.switches[i] != s.switches[i - 1] ? 1 : 0;
    if (s.switches.size() > 1) state.counters["slept_pct"] = 100.0 * (double)slept / (double)(s.switches.size() - 1);
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// 0: a database write and the collection pass; 1: only the thread event under it.
void BM_WriteToFoundChange(benchmark::State& state) {
    const bool eventOnly = state.range(0) == 1;
    (void)oswrap_init();
    if (TMS::createThreadRepository() != 0) std::abort();
    PDB::ComponentInfo t;
    (void)t.initialize("BenchLevels", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr);
    (void)t.addAddressUINT32("Level", 64, 1, nullptr, nullptr, 0, 0x7FFFFFFF, 0, 0, 1, 1,
                             PDB::ParamAttr(PDB::ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr);
    (void)PDB::getComponentInfoRepository().addComponentInfo(t);
    PDB::ReadWriteMutex lock;
    if (PDB::createPDB(0, "Bench", &lock, 0) != 0) std::abort();
    PDB::IParameterDB& db = PDB::gPDBCollection[0];
    (void)db.addComponent(PDB::UniqId(1), "BenchLevels", 1, 0, 0, 0);
    {
        TMS::SystemThread root(5);
        Thread writer, subscriber;
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        (void)root.initialize("Root", 0, 0, 0x4000, 0x10000, 20, 100, none);
        (void)root.waitStatus(TMS::STOP);
        (void)writer.initialize("Writer", 0, 1, 0x4000, 0x10000, 20, 100, none);
        (void)subscriber.initialize("Subscriber", 0, 1, 0x4000, 0x10000, 20, 100, none);
        for (Thread* th : {&writer, &subscriber}) {
            (void)th->waitStatus(TMS::STOP);
            (void)root.addThread(*th);
        }
        (void)root.start(none);
        while (writer.status() != TMS::RUN || subscriber.status() != TMS::RUN) std::this_thread::yield();
        subscriber.run([&] { (void)subscriber.registerSubscribeId(0, PDB::SubscribeAttr(0)); });

        Samples samples;
        uint32 value = 0;
        for (auto _ : state) {
            std::atomic<int64_t> wroteAt{0};
            subscriber.found.at = 0;
            ++value;
            writer.run([&] {
                wroteAt = Clock::now().time_since_epoch().count();
                if (eventOnly) {
                    (void)subscriber.sendEvent(BASALT::EVENT_LOCAL);
                } else {
                    (void)db.setUInt32(0, 0, value % 64, 0, value, 0);
                }
            });
            while (subscriber.found.at.load() == 0) std::this_thread::yield();
            samples.add(state, wroteAt, subscriber.found);
        }
        report(state, samples);
        (void)root.release();
    }
    (void)PDB::destroyPDB(0);
    (void)PDB::gPDBCollection.clear();
    (void)TMS::destroyThreadRepository();
}

// The same hand-over between two plain threads: a position through a queue and a condition
// variable. The producer is a thread of its own that is handed each write over a second condition
// variable, as the writer above is handed its job: so the consumer has waited as long as the
// subscriber when the write comes (how long a thread has slept decides what waking it costs).
void BM_ConditionVariableQueue(benchmark::State& state) {
    struct Position {
        uint32 c, a, x, y;
        int64_t sentAt;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Position> queue;
    Receipt received;
    std::atomic<int64_t> sentAt{0};
    bool stop = false;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return stop || !queue.empty(); });
            if (stop) return;
            Position p = queue.front();
            queue.pop_front();
            sentAt = p.sentAt;
            received.stamp();
        }
    });
    std::mutex jobMutex;
    std::condition_variable jobCv;
    uint32 job = 0;  // the value to write; 0: none
    bool jobStop = false;
    std::atomic<bool> jobDone{false};
    std::thread producer([&] {
        std::unique_lock<std::mutex> jobLock(jobMutex);
        for (;;) {
            jobCv.wait(jobLock, [&] { return jobStop || job != 0; });
            if (jobStop) return;
            uint32 const value = job;
            job = 0;
            jobLock.unlock();
            int64_t const now = Clock::now().time_since_epoch().count();
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back({0, 0, value % 64, 0, now});
            }
            cv.notify_one();
            jobDone = true;
            jobLock.lock();
        }
    });
    Samples samples;
    uint32 value = 0;
    for (auto _ : state) {
        received.at = 0;
        ++value;
        jobDone = false;
        {
            std::lock_guard<std::mutex> jobLock(jobMutex);
            job = value;
        }
        jobCv.notify_one();
        while (!jobDone) std::this_thread::yield();
        while (received.at.load() == 0) std::this_thread::yield();
        samples.add(state, sentAt, received);
    }
    {
        std::lock_guard<std::mutex> jobLock(jobMutex);
        jobStop = true;
    }
    jobCv.notify_one();
    producer.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    cv.notify_one();
    consumer.join();
    report(state, samples);
}

}  // namespace

BENCHMARK(BM_WriteToFoundChange)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConditionVariableQueue)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
