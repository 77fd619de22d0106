// Wake-up latency (ping-pong round trips) and throughput between two threads: event flags and
// mailboxes of the kernel-object layer against a plain mutex and condition-variable queue.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "oswrap.h"

namespace {

// Initializes the layer on the first call. The function-local static makes later calls, from
// whichever benchmark, skip oswrap_init.
void ensureLayer() {
    static bool const ready = oswrap_init() == OSWRAP_E_OK;
    (void)ready;
}

// The baseline: a queue of ints under one mutex with one condition variable.
class StdQueue {
public:
    void push(int v) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_items.push_back(v);
        }
        // Notifies after the mutex is released, so the woken thread does not run straight into a
        // lock still held here. One notification is enough because each queue in these benchmarks
        // has a single popping thread.
        m_cv.notify_one();
    }
    int pop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers both a value pushed before the wait began and a spurious wake-up,
        // so front() is not reached on an empty queue.
        m_cv.wait(lock, [&] { return !m_items.empty(); });
        int const v = m_items.front();
        m_items.pop_front();
        return v;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<int> m_items;
};

// Creates a flag with no bits set. The benchmarks have no clearing call of their own, so they rely
// on OSWRAP_TA_CLR to make a satisfied wait consume the bits; otherwise the next wait would return
// at once.
uint16 newFlag() {
    T_OSW_CFLG cflg = {nullptr, OSWRAP_TA_CLR, 0, "bench"};
    uint16 id = 0;
    (void)oswrap_AcreFlg(&id, &cflg);
    return id;
}

uint16 newMailbox() {
    T_OSW_CMBX cmbx = {nullptr, 0, "bench"};
    uint16 id = 0;
    (void)oswrap_AcreMbx(&id, &cmbx);
    return id;
}

// A separate bit from the 0x1 that carries the traffic, so a waiter on 0x3 can tell the end from a
// ping even when both arrive together.
constexpr uint32 kStop = 0x2;

void BM_PingPong_EventFlag(benchmark::State& state) {
    ensureLayer();
    uint16 const ping = newFlag(), pong = newFlag();
    std::thread echo([&] {
        for (;;) {
            uint32 p = 0;
            (void)oswrap_WaiFlg(&p, ping, 0x1 | kStop, OSWRAP_TWF_ORW);
            if (p & kStop) return;
            (void)oswrap_SetFlg(pong, 0x1);
        }
    });
    for (auto _ : state) {
        (void)oswrap_SetFlg(ping, 0x1);
        (void)oswrap_WaiFlg(nullptr, pong, 0x1, OSWRAP_TWF_ORW);
    }
    (void)oswrap_SetFlg(ping, kStop);
    // The echo thread uses both flags and captures locals by reference, so it must have ended
    // before the flags are deleted and the function returns.
    echo.join();
    (void)oswrap_DelFlg(ping);
    (void)oswrap_DelFlg(pong);
}
BENCHMARK(BM_PingPong_EventFlag)->UseRealTime();

// The mailbox deals in pointers to head, and the receiver casts them back to Msg. That works only
// while head stays the first member.
struct Msg {
    T_OSW_MSG head;
    int value;
};

void BM_PingPong_Mailbox(benchmark::State& state) {
    ensureLayer();
    uint16 const ping = newMailbox(), pong = newMailbox();
    std::thread echo([&] {
        for (;;) {
            T_OSW_MSG* m = nullptr;
            (void)oswrap_RcvMsg(&m, ping);
            if (reinterpret_cast<Msg*>(m)->value < 0) return;
            (void)oswrap_SndMsg(pong, m);
        }
    });
    // One message makes all the trips. It is sent again only after it came back through pong, so
    // it is not queued in two places at once.
    Msg msg{{nullptr}, 1};
    for (auto _ : state) {
        T_OSW_MSG* m = nullptr;
        (void)oswrap_SndMsg(ping, &msg.head);
        (void)oswrap_RcvMsg(&m, pong);
    }
    // A negative value ends the echo thread without a reply. The message lives on this stack
    // frame, and the join below keeps it alive until it has been read.
    Msg stop{{nullptr}, -1};
    (void)oswrap_SndMsg(ping, &stop.head);
    echo.join();
    (void)oswrap_DelMbx(ping);
    (void)oswrap_DelMbx(pong);
}
BENCHMARK(BM_PingPong_Mailbox)->UseRealTime();

void BM_PingPong_StdQueue(benchmark::State& state) {
    StdQueue ping, pong;
    std::thread echo([&] {
        for (;;) {
            int const v = ping.pop();
            if (v < 0) return;
            pong.push(v);
        }
    });
    for (auto _ : state) {
        ping.push(1);
        benchmark::DoNotOptimize(pong.pop());
    }
    ping.push(-1);
    echo.join();
}
BENCHMARK(BM_PingPong_StdQueue)->UseRealTime();

constexpr int kBatch = 1000;

void BM_Stream_Mailbox(benchmark::State& state) {
    ensureLayer();
    uint16 const box = newMailbox();
    // Up to kBatch messages can be queued at once, so each send in a batch needs its own element.
    // The join at the end of an iteration ensures that all are received before they are sent
    // again.
    static Msg msgs[kBatch + 1];
    for (auto _ : state) {
        // Starting and joining the consumer is part of the measured time, spread over 1000 items.
        // The other two stream benchmarks do the same.
        std::thread consumer([&] {
            for (int i = 0; i < kBatch; ++i) {
                T_OSW_MSG* m = nullptr;
                (void)oswrap_RcvMsg(&m, box);
            }
        });
        for (int i = 0; i < kBatch; ++i) (void)oswrap_SndMsg(box, &msgs[i].head);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    (void)oswrap_DelMbx(box);
}
BENCHMARK(BM_Stream_Mailbox)->UseRealTime();

void BM_Stream_StdQueue(benchmark::State& state) {
    StdQueue q;
    for (auto _ : state) {
        std::thread consumer([&] {
            for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(q.pop());
        });
        for (int i = 0; i < kBatch; ++i) q.push(i);
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Stream_StdQueue)->UseRealTime();

// Event bits streamed to a waiter that takes every bit it sees (sets may merge).
void BM_Stream_EventFlag(benchmark::State& state) {
    ensureLayer();
    uint16 const flag = newFlag();
    for (auto _ : state) {
        std::thread consumer([&] {
            for (;;) {
                uint32 p = 0;
                (void)oswrap_WaiFlg(&p, flag, 0x1 | kStop, OSWRAP_TWF_ORW);
                // The last data bit and the stop bit may merge into p = 0x3, so the stop bit is
                // tested by mask and not by equality.
                if (p & kStop) return;
            }
        });
        for (int i = 0; i < kBatch; ++i) (void)oswrap_SetFlg(flag, 0x1);
        (void)oswrap_SetFlg(flag, kStop);
        consumer.join();
    }
    // Counts sets and not wake-ups: 1000 sets may reach the consumer as far fewer waits.
    state.SetItemsProcessed(state.iterations() * kBatch);
    (void)oswrap_DelFlg(flag);
}
BENCHMARK(BM_Stream_EventFlag)->UseRealTime();

void BM_SetFlag_NoWaiter(benchmark::State& state) {
    ensureLayer();
    uint16 const flag = newFlag();
    for (auto _ : state) (void)oswrap_SetFlg(flag, 0x1);
    (void)oswrap_DelFlg(flag);
}
BENCHMARK(BM_SetFlag_NoWaiter);

// Runs the benchmark's loop on a kernel task of the layer (the state may be driven from any
// one thread) and returns when the task has finished it.
template <typename Loop> void onTask(benchmark::State& state, Loop loop) {
    ensureLayer();
    struct Job {
        benchmark::State* state;
        Loop* loop;
        std::promise<void> done;
    } job{&state, &loop, {}};
    T_OSW_CTSK ctsk = {};
    ctsk.name = "bench";
    ctsk.task = [](void* arg) {
        Job& j = *static_cast<Job*>(arg);
        (*j.loop)(*j.state);
        j.done.set_value();
        (void)oswrap_ExtTsk();
    };
    uint16 id = 0;
    if (oswrap_AcreTsk(&id, &ctsk) != OSWRAP_E_OK || oswrap_StaTsk(id, &job) != OSWRAP_E_OK) {
        state.SkipWithError("no task");
        // Returns before the wait, because without a running task nobody would fulfil the promise.
        return;
    }
    job.done.get_future().wait();
    // Repeats until the call stops returning OSWRAP_E_OK, and the task is deleted only after that.
    while (oswrap_TerTsk(id) == OSWRAP_E_OK) {
    }
    (void)oswrap_DelTsk(id);
}

void BM_GetTskId_Task(benchmark::State& state) {
    onTask(state, [](benchmark::State& s) {
        for (auto _ : s) {
            uint16 id = 0;
            benchmark::DoNotOptimize(oswrap_GetTskId(&id));
            benchmark::DoNotOptimize(id);
        }
    });
}
BENCHMARK(BM_GetTskId_Task)->UseRealTime();

// The baseline: the same task reads a thread-local word.
thread_local uint16 t_word = 1;

void BM_ThreadLocalRead_Task(benchmark::State& state) {
    onTask(state, [](benchmark::State& s) {
        for (auto _ : s) {
            // The pointer itself is volatile, so it is stored and loaded again in each pass and
            // the read cannot be moved out of the loop.
            uint16* volatile where = &t_word;  // the address is taken again every time
            benchmark::DoNotOptimize(*where);
        }
    });
}
BENCHMARK(BM_ThreadLocalRead_Task)->UseRealTime();

// The baseline for a call into the layer: a function that is not inlined reads a thread-local.
[[gnu::noinline]] uint16 threadLocalWord() {
    // Stops the compiler from treating the function as free of side effects and reusing one result
    // for the whole loop, which noinline alone does not prevent.
    benchmark::ClobberMemory();
    return t_word;
}

void BM_ThreadLocalCall_Task(benchmark::State& state) {
    onTask(state, [](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(threadLocalWord());
    });
}
BENCHMARK(BM_ThreadLocalCall_Task)->UseRealTime();

// The same call from a thread that is no task (the table of other threads answers).
void BM_GetTskId_OtherThread(benchmark::State& state) {
    ensureLayer();
    for (auto _ : state) {
        uint16 id = 0;
        benchmark::DoNotOptimize(oswrap_GetTskId(&id));
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_GetTskId_OtherThread);

}  // namespace

BENCHMARK_MAIN();
