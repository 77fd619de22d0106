/*
 * Follows tasks through their whole life: creation, start, waits on their own flag, termination,
 * deletion, and the reuse of a slot. A test wraps its task code in a TaskBody and starts it with
 * startTask; promises and atomics carry results back to the test thread, and Sleepers or
 * waitDormant bridge the moments at which the task's state isn't yet certain. Further tests cover
 * the ids given to threads that are no tasks, and tasks that watch descriptors through an epoll
 * handler while they wait on their flag. A body normally ends with oswrap_ExtTsk, since a plain
 * return leaves the task marked as started.
 */
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "oswrap_test_util.h"

using oswrap_test::Layer;
using oswrap_test::msSince;
using oswrap_test::startTask;
using oswrap_test::TaskBody;

namespace {

TEST_F(Layer, TaskRunsOnAThreadNamedWithNineCharacters) {
    std::promise<std::string> name;
    std::promise<uint16> ownId;
    TaskBody body{[&] {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name.set_value(buf);
        uint16 id = 0;
        EXPECT_EQ(oswrap_GetTskId(&id), OSWRAP_E_OK);
        ownId.set_value(id);
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "DeviceControl");
    EXPECT_EQ(id, 200) << "automatic task ids start at the top";
    EXPECT_EQ(name.get_future().get(), "DeviceCon");
    EXPECT_EQ(ownId.get_future().get(), id);
    uint16 found = 0;
    EXPECT_EQ(oswrap_VinqTsk(&found, "DeviceControl"), OSWRAP_E_OK);
    EXPECT_EQ(found, id);
}

// TerTsk is expected to return only once the task has ended, as the test reads the task's results
// and its dormant state right after the call without further waiting. The request must release the
// wait with OSWRAP_E_RLWAI whether it comes before the task sleeps or after.
TEST_F(Layer, TerminationRequestReachesTheWaitingTask) {
    std::promise<void> waiting;
    std::atomic<uint32> rc{0}, pattern{0}, checkBefore{0}, checkAfter{0};
    TaskBody body{[&] {
        checkBefore = oswrap_CheckReqTerminate();
        waiting.set_value();
        uint32 p = 0;
        // Waits for bit 1 only; bit 2 and the termination request arrive.
        rc = oswrap_VtwaiTfl(&p, 0x1, OSWRAP_TMO_FEVR);
        pattern = p;
        checkAfter = oswrap_CheckReqTerminate();
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "term");
    waiting.get_future().wait();
    // Bit 0x2 isn't waited for, so it must not end the wait with OSWRAP_E_OK.
    ASSERT_EQ(oswrap_VsetTfl(id, 0x2), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_TerTsk(id), OSWRAP_E_OK);
    EXPECT_EQ(rc.load(), OSWRAP_E_RLWAI);
    EXPECT_EQ(pattern.load() & OSWRAP_TFL_TERM, 0u) << "the termination bit is not reported";
    EXPECT_EQ(checkBefore.load(), OSWRAP_E_OBJ);
    EXPECT_EQ(checkAfter.load(), OSWRAP_E_OK);

    // Back to dormant: it may be started again, and a termination request is refused.
    EXPECT_EQ(oswrap_TerTsk(id), OSWRAP_E_OBJ);
    T_OSW_RTSK ref = {};
    // RefTsk writes the name into the caller's buffer, which needs room for the terminator.
    char name[OSWRAP_NAME_MAX + 1] = {};
    ref.name = name;
    ASSERT_EQ(oswrap_RefTsk(&ref, id), OSWRAP_E_OK);
    EXPECT_EQ(ref.tskstat, OSWRAP_TTS_DMT);
    EXPECT_STREQ(name, "term");
    EXPECT_EQ(ref.task, &TaskBody::entry);
}

// Polls the task's reference until it is dormant; false after about 10 s.
bool waitDormant(uint16 id) {
    for (int i = 0; i < 10000; ++i) {
        T_OSW_RTSK ref = {};
        // The result code is checked as well, because a failed call also fills the record, with
        // zeros.
        if (oswrap_RefTsk(&ref, id) == OSWRAP_E_OK && ref.tskstat == OSWRAP_TTS_DMT) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(Layer, TaskFlagWaitWithTimeoutAndBits) {
    std::promise<uint32> early;
    std::promise<void> go;
    std::promise<std::pair<uint32, uint32>> result;
    TaskBody body{[&] {
        // Timeout 0 makes this a poll, and the null pointer means the pattern isn't wanted.
        early.set_value(oswrap_VtwaiTfl(nullptr, 0x1, 0));  // nothing set yet
        // Holds the task back until the test has both set and cleared bits; otherwise its wait
        // could end between the two calls and report 0xC.
        go.get_future().wait();
        uint32 p = 0;
        uint32 const rc = oswrap_VtwaiTfl(&p, 0x4, 10000);
        result.set_value({rc, p});
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "bits");
    EXPECT_EQ(early.get_future().get(), OSWRAP_E_TMOUT);
    ASSERT_EQ(oswrap_VsetTfl(id, 0x4 | 0x8), OSWRAP_E_OK);
    // The mask names the bits to keep: 0xC & ~0x8 leaves 0x4.
    ASSERT_EQ(oswrap_VclrTfl(id, ~0x8u), OSWRAP_E_OK);
    go.set_value();
    auto const r = result.get_future().get();
    EXPECT_EQ(r.first, OSWRAP_E_OK);
    EXPECT_EQ(r.second, 0x4u);
    // The result is delivered before the task calls oswrap_ExtTsk, so the task may still be
    // running for a moment.
    ASSERT_TRUE(waitDormant(id));
    T_OSW_RTSK ref = {};
    ASSERT_EQ(oswrap_RefTsk(&ref, id), OSWRAP_E_OK);
    EXPECT_EQ(ref.flgptn, 0u) << "the satisfied wait cleared the task flag";
    EXPECT_EQ(oswrap_TerTsk(id), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_DelTsk(id), OSWRAP_E_OK);
}

TEST_F(Layer, ReferenceOfAMissingTaskIsCleared) {
    T_OSW_RTSK ref;
    // Filled with garbage so that the zeros below can only come from the failing call.
    memset(&ref, 0xAB, sizeof ref);
    EXPECT_EQ(oswrap_RefTsk(&ref, 7), OSWRAP_E_NOEXS);
    EXPECT_EQ(ref.tskstat, 0u);
    EXPECT_EQ(ref.name, nullptr);
}

// A task that was created but never started is dormant, so TerTsk refuses it. Suspend, resume and
// load are unsupported even for an existing task, yet the load is still written, as 0, and
// VsetTflFromISR reports success.
TEST_F(Layer, DormantTaskAndStubs) {
    T_OSW_CTSK ctsk = {};
    ctsk.task = &TaskBody::entry;
    ctsk.name = "idle";
    ctsk.itskpri = 3;
    ASSERT_EQ(oswrap_CreTsk(5, &ctsk), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_CreTsk(5, &ctsk), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_TerTsk(5), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_SusTsk(5), OSWRAP_E_NOSPT);
    EXPECT_EQ(oswrap_RsmTsk(5), OSWRAP_E_NOSPT);
    EXPECT_EQ(oswrap_VsetTflFromISR(5), OSWRAP_E_OK);
    uint16 load = 9;
    EXPECT_EQ(oswrap_GetTskLoad(&load, 5), OSWRAP_E_NOSPT);
    EXPECT_EQ(load, 0);
    T_OSW_RTSK ref = {};
    ref.name = reinterpret_cast<char*>(UINTPTR_MAX);  // all ones: no name wanted
    ASSERT_EQ(oswrap_RefTsk(&ref, 5), OSWRAP_E_OK);
    EXPECT_EQ(ref.tskstat, OSWRAP_TTS_DMT);
    EXPECT_EQ(ref.itskpri, 3);
    EXPECT_EQ(oswrap_DelTsk(5), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelTsk(5), OSWRAP_E_NOEXS);
}

TEST_F(Layer, TaskWhoseEntryReturnsHasNoThreadLeft) {
    std::promise<pid_t> tid;
    // Returns on purpose without calling oswrap_ExtTsk.
    TaskBody body{[&] { tid.set_value(gettid()); }};
    uint16 const id = startTask(body, "short");
    std::string const path = "/proc/self/task/" + std::to_string(tid.get_future().get());
    // The entry under /proc disappears when the kernel thread is gone. The loop gives up after
    // about 10 s.
    for (int i = 0; i < 10000 && access(path.c_str(), F_OK) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The entry returned without ending the task: it stays started, so it can't be started
    // again, and with its thread gone there is nothing to ask to terminate.
    EXPECT_EQ(oswrap_StaTsk(id, &body), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_TerTsk(id), OSWRAP_E_OBJ);
    EXPECT_EQ(oswrap_DelTsk(id), OSWRAP_E_OK);
}

// oswrap_exit has to ask running tasks to terminate and wait for them, so both have counted
// themselves by the time it returns. One task has an automatic id and the other a fixed one, so
// both ranges are covered.
TEST_F(Layer, ExitEndsRunningTasks) {
    std::atomic<int> ended{0};
    std::promise<void> started[2];
    // The tasks get the addresses of these objects, so they live outside the loop that fills them.
    TaskBody bodies[2];
    for (int i = 0; i < 2; ++i) {
        bodies[i].body = [&, i] {
            started[i].set_value();
            // Only the termination request ends the loop; an ordinary set of bit 0x1 would just
            // start the next wait.
            while (oswrap_VtwaiTfl(nullptr, 0x1, OSWRAP_TMO_FEVR) != OSWRAP_E_RLWAI) {
            }
            ++ended;
            oswrap_ExtTsk();
        };
    }
    startTask(bodies[0], "one");
    T_OSW_CTSK ctsk = {};
    ctsk.task = &TaskBody::entry;
    ctsk.name = "fixed";
    ASSERT_EQ(oswrap_CreTsk(1, &ctsk), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_StaTsk(1, &bodies[1]), OSWRAP_E_OK);
    for (auto& s : started) s.get_future().wait();
    ASSERT_EQ(oswrap_exit(), OSWRAP_E_OK);
    EXPECT_EQ(ended.load(), 2);
    ASSERT_EQ(oswrap_init(), OSWRAP_E_OK);
}

// The id a thread gets, asked from a fresh std::thread.
std::pair<uint32, uint16> idOfNewThread() {
    // The start values match no good outcome, so a call that wrote nothing would be noticed.
    std::pair<uint32, uint16> r{0, 0xFFFF};
    std::thread([&] { r.first = oswrap_GetTskId(&r.second); }).join();
    return r;
}

TEST_F(Layer, EachKindOfCallerGetsItsId) {
    // A kernel task, on every call.
    std::promise<std::pair<uint32, uint16>> fromTask[2];
    // Asks twice, so an answer that held only for the first call would show up.
    TaskBody body{[&] {
        for (auto& p : fromTask) {
            uint16 id = 0;
            uint32 const rc = oswrap_GetTskId(&id);
            p.set_value({rc, id});
        }
        oswrap_ExtTsk();
    }};
    uint16 const task = startTask(body, "ident");
    for (auto& p : fromTask) EXPECT_EQ(p.get_future().get(), std::make_pair(OSWRAP_E_OK, task));

    // A foreign thread: an id from the other range on its first call, the same one afterwards.
    std::pair<uint32, uint16> first{0, 0}, second{0, 0};
    std::thread([&] {
        first.first = oswrap_GetTskId(&first.second);
        second.first = oswrap_GetTskId(&second.second);
    }).join();
    EXPECT_EQ(first.first, OSWRAP_E_OK);
    EXPECT_GE(first.second, OSWRAP_OTHER_TSKID_BASE);
    EXPECT_LT(first.second, OSWRAP_OTHER_TSKID_BASE + OSWRAP_OTHER_THREADS);
    EXPECT_EQ(second, first);

    // That thread has ended: its entry is free again for the next one (the lowest free is taken).
    auto const next = idOfNewThread();
    EXPECT_EQ(next.first, OSWRAP_E_OK);
    EXPECT_GE(next.second, OSWRAP_OTHER_TSKID_BASE);
    // At most the first thread's id, because that entry is free again and a lower one may be too.
    EXPECT_LE(next.second, first.second);

    EXPECT_EQ(oswrap_GetTskId(nullptr), OSWRAP_E_PAR);
}

// A thread must not be taken for a task merely because its old slot is in use again. The order is
// fixed by promises: the old thread reports its id, its task is deleted, the new task starts and
// reports the same id, and only then does the old thread ask again.
TEST_F(Layer, ThreadOfADeletedTaskNeverAnswersForTheSlotsNextTask) {
    constexpr uint16 kSlot = 7;
    T_OSW_CTSK ctsk = {};
    ctsk.task = &TaskBody::entry;
    ctsk.name = "old";

    // The old task's thread runs on after its task is deleted and asks again once the slot
    // holds a new, started task.
    std::promise<uint16> oldBefore;
    std::promise<void> slotReused;
    std::promise<std::vector<uint32>> oldAfter;
    TaskBody oldBody{[&] {
        uint16 id = 0;
        (void)oswrap_GetTskId(&id);
        oldBefore.set_value(id);
        slotReused.get_future().wait();
        // Collects result, id and result codes in a fixed order, which the test reads back by
        // index.
        std::vector<uint32> r;
        id = 0;
        r.push_back(oswrap_GetTskId(&id));
        r.push_back(id);
        r.push_back(oswrap_VtwaiTfl(nullptr, 0x1, OSWRAP_TMO_POL));
        r.push_back(oswrap_CheckReqTerminate());
        r.push_back(oswrap_ExtTsk());  // no task of this layer any more: returns
        oldAfter.set_value(r);
    }};
    ASSERT_EQ(oswrap_CreTsk(kSlot, &ctsk), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_StaTsk(kSlot, &oldBody), OSWRAP_E_OK);
    EXPECT_EQ(oldBefore.get_future().get(), kSlot);
    // Deleting the started task succeeds and doesn't stop its thread, which is still blocked on
    // slotReused.
    ASSERT_EQ(oswrap_DelTsk(kSlot), OSWRAP_E_OK);

    std::promise<uint16> newId;
    TaskBody newBody{[&] {
        uint16 id = 0;
        (void)oswrap_GetTskId(&id);
        newId.set_value(id);
        // Keeps the new task alive, and its slot occupied, until TerTsk at the end of the test.
        while (oswrap_VtwaiTfl(nullptr, 0x1, OSWRAP_TMO_FEVR) != OSWRAP_E_RLWAI) {
        }
        uint16 again = 0;
        (void)oswrap_GetTskId(&again);
        EXPECT_EQ(again, kSlot) << "the old thread's calls left the new task's identity alone";
        oswrap_ExtTsk();
    }};
    ctsk.name = "new";
    ASSERT_EQ(oswrap_CreTsk(kSlot, &ctsk), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_StaTsk(kSlot, &newBody), OSWRAP_E_OK);
    EXPECT_EQ(newId.get_future().get(), kSlot);

    // Must come after newId was received; earlier, the old thread might find the slot empty and
    // the test would prove nothing.
    slotReused.set_value();
    std::vector<uint32> const r = oldAfter.get_future().get();
    EXPECT_EQ(r[0], OSWRAP_E_OK);
    EXPECT_GE(r[1], OSWRAP_OTHER_TSKID_BASE) << "the old thread is a foreign thread now";
    EXPECT_EQ(r[2], OSWRAP_E_NOEXS);
    EXPECT_EQ(r[3], OSWRAP_E_NOEXS);
    EXPECT_EQ(r[4], OSWRAP_E_NOEXS);

    T_OSW_RTSK ref = {};
    ref.name = reinterpret_cast<char*>(UINTPTR_MAX);
    ASSERT_EQ(oswrap_RefTsk(&ref, kSlot), OSWRAP_E_OK);
    EXPECT_EQ(ref.tskstat, OSWRAP_TTS_RUN) << "the new task is still started";
    // Releases the new task's loop, after which the task checks its own id once more and ends.
    EXPECT_EQ(oswrap_TerTsk(kSlot), OSWRAP_E_OK);
}

// Fills the table of other threads and exits 0 when every id came out as it should.
[[noreturn]] void fillOtherThreadTable() {
    uint16 mainId = 0, again = 0;
    if (oswrap_GetTskId(&mainId) != OSWRAP_E_OK || oswrap_GetTskId(&again) != OSWRAP_E_OK) _exit(1);
    if (mainId != OSWRAP_OTHER_TSKID_BASE || again != mainId) _exit(2);
    // 100 more threads alive at once: 99 find room, the last gets id 0 and result 9.
    constexpr int kThreads = OSWRAP_OTHER_THREADS;
    // The three variables form a barrier: no thread ends before all have asked, so no entry is
    // freed and handed out twice.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::vector<std::pair<uint32, uint16>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            uint16 id = 0xFFFF;
            uint32 const rc = oswrap_GetTskId(&id);
            // Each thread writes its own element of a vector that no longer grows, so no lock is
            // needed.
            results[i] = {rc, id};
            std::unique_lock<std::mutex> lock(m);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == kThreads; });
        });
    }
    for (std::thread& t : threads) t.join();
    // A set drops duplicates, so its size also proves that the ids differ. The main thread holds
    // one of the 100 entries, which leaves 99 for the others and refuses one thread.
    std::set<uint16> ids;
    int full = 0;
    for (auto const& r : results) {
        if (r.first == OSWRAP_OVRTSK && r.second == 0) {
            ++full;
        } else if (r.first == OSWRAP_E_OK && r.second > OSWRAP_OTHER_TSKID_BASE) {
            ids.insert(r.second);
        }
    }
    _exit(full == 1 && ids.size() == kThreads - 1 ? 0 : 3);
}

TEST(OswrapThreads, OtherThreadsGetStableIdsUntilTheTableIsFull) {
    // The table of other threads is never emptied, so the check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fillOtherThreadTable(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace watching {

// What the handler saw: the data of its entries and the thread it ran on.
std::atomic<uint64> g_data{0};
std::atomic<pid_t> g_handlerThread{0};
// The descriptor the handler reads. A test sets it before starting its task.
std::atomic<int> g_source{-1};

// Takes the input and tells its own task so, as a socket layer would.
void handler(uint64 data) {
    g_data = data;
    g_handlerThread = gettid();
    // Reading an eventfd resets its count. Left unread, it would stay readable and the
    // level-triggered entry would be reported again.
    uint64 count = 0;
    (void)!read(g_source.load(), &count, sizeof count);
    uint16 self = 0;
    if (oswrap_GetTskId(&self) == OSWRAP_E_OK) (void)oswrap_VsetTfl(self, 0x2);
}

// Makes the calling task watch the source with the handler, its entry carrying data.
uint32 watch(int source, uint64 data) {
    int pollFd = -1;
    uint32 rc = oswrap_VwatchTfl(handler, &pollFd);
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = data;
    if (rc == OSWRAP_E_OK && epoll_ctl(pollFd, EPOLL_CTL_ADD, source, &ev) != 0) rc = OSWRAP_E_SYS;
    return rc;
}

}  // namespace watching

// The task makes three waits in a row, ended by descriptor input, by its flag and by its timeout.
// Before the first two it announces itself, so the test acts only once it is asleep and the
// wake-up itself is tested.
TEST_F(Layer, AWatchingTaskIsWokenByItsDescriptorsAndStillByItsFlag) {
    int const source = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(source, 0);
    watching::g_source = source;
    watching::g_data = 0;
    watching::g_handlerThread = 0;
    oswrap_test::Sleepers sleepers(1);
    std::promise<uint32> watched;
    std::promise<std::pair<uint32, uint32>> byInput, byFlag, byNothing;
    std::atomic<pid_t> taskThread{0};
    TaskBody body{[&] {
        taskThread = gettid();
        watched.set_value(watching::watch(source, 42));
        uint32 p = 0;
        sleepers.announce(0);
        // Bit 0x2 is wanted because the handler sets it; the input alone sets no bit of the flag.
        uint32 r = oswrap_VtwaiTfl(&p, 0x1 | 0x2, 10000);
        byInput.set_value({r, p});
        sleepers.announce(0);
        r = oswrap_VtwaiTfl(&p, 0x1, 10000);
        byFlag.set_value({r, p});
        r = oswrap_VtwaiTfl(&p, 0x4, 30);
        byNothing.set_value({r, p});
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "watcher");
    ASSERT_EQ(watched.get_future().get(), OSWRAP_E_OK);

    // Input on the descriptor: the handler runs on the task, inside its wait, and what it sets
    // on the task's own flag ends the wait.
    ASSERT_TRUE(sleepers.allAsleep());
    uint64 const one = 1;
    ASSERT_EQ(write(source, &one, sizeof one), (ssize_t)sizeof one);
    auto const input = byInput.get_future().get();
    EXPECT_EQ(input.first, OSWRAP_E_OK);
    EXPECT_EQ(input.second, 0x2u);
    EXPECT_EQ(watching::g_data.load(), 42u);
    EXPECT_EQ(watching::g_handlerThread.load(), taskThread.load());

    // A bit set from another thread still wakes it, at once.
    ASSERT_TRUE(sleepers.allAsleep());
    auto const start = std::chrono::steady_clock::now();
    ASSERT_EQ(oswrap_VsetTfl(id, 0x1), OSWRAP_E_OK);
    auto const flag = byFlag.get_future().get();
    EXPECT_EQ(flag.first, OSWRAP_E_OK);
    EXPECT_EQ(flag.second, 0x1u);
    // Half of the wait's 10 s timeout, so the wake-up came from the set bit.
    EXPECT_LT(msSince(start), 5000);

    // A timed wait ends with its time.
    auto const none = byNothing.get_future().get();
    EXPECT_EQ(none.first, OSWRAP_E_TMOUT);
    EXPECT_EQ(none.second, 0u);
    ASSERT_TRUE(waitDormant(id));
    EXPECT_EQ(oswrap_DelTsk(id), OSWRAP_E_OK);
    // The task is deleted by now, so no wait can still be watching the descriptor.
    close(source);

    // Only a task may watch.
    int pollFd = 0;
    // The test thread is no task, so the call is refused with OSWRAP_E_CTX and the descriptor is
    // set to -1.
    EXPECT_EQ(oswrap_VwatchTfl(watching::handler, &pollFd), OSWRAP_E_CTX);
    EXPECT_EQ(pollFd, -1);
    EXPECT_EQ(oswrap_VwatchTfl(watching::handler, nullptr), OSWRAP_E_PAR);
}

// A hold leaves the descriptors unread until it ends, however soon their input comes; the
// task's flag still ends a held wait at once, and so does the wait's own timeout.
TEST_F(Layer, AHeldWatchLeavesItsDescriptorsUntilTheHoldEndsButNotItsFlag) {
    int const source = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(source, 0);
    watching::g_source = source;
    watching::g_data = 0;
    oswrap_test::Sleepers sleepers(1);
    std::promise<uint32> watched;
    // The pattern, or the error code if the wait failed, together with the milliseconds since just
    // before the hold began.
    std::promise<std::pair<uint32, int64_t>> held;
    std::promise<uint32> byFlag, byTimeout;
    TaskBody body{[&] {
        watched.set_value(watching::watch(source, 7));
        auto const start = std::chrono::steady_clock::now();
        // The input arrives early in these 200 ms, so the wait may end only when the hold does.
        // The check allows 5 ms for rounding.
        oswrap_VholdWatch(200);
        sleepers.announce(0);
        uint32 p = 0;
        uint32 r = oswrap_VtwaiTfl(&p, 0x2, 10000);
        held.set_value({r == OSWRAP_E_OK ? p : r, msSince(start)});
        // Far longer than the rest of the test, so both remaining waits run entirely under the
        // hold.
        oswrap_VholdWatch(60000);
        sleepers.announce(0);
        r = oswrap_VtwaiTfl(&p, 0x1, 10000);
        byFlag.set_value(r == OSWRAP_E_OK ? p : r);
        r = oswrap_VtwaiTfl(&p, 0x4, 30);
        byTimeout.set_value(r);
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "holder");
    ASSERT_EQ(watched.get_future().get(), OSWRAP_E_OK);

    uint64 const one = 1;
    ASSERT_TRUE(sleepers.allAsleep());
    ASSERT_EQ(write(source, &one, sizeof one), (ssize_t)sizeof one);
    auto const first = held.get_future().get();
    EXPECT_EQ(first.first, 0x2u);
    EXPECT_GE(first.second, 195) << "the input was taken before the hold ended";
    EXPECT_EQ(watching::g_data.load(), 7u);

    // Reset, so that a handler call during the second hold would leave a trace.
    watching::g_data = 0;
    ASSERT_TRUE(sleepers.allAsleep());
    // This input stays unread: neither the wait ended by the flag nor the one that times out may
    // run the handler.
    ASSERT_EQ(write(source, &one, sizeof one), (ssize_t)sizeof one);
    auto const start = std::chrono::steady_clock::now();
    ASSERT_EQ(oswrap_VsetTfl(id, 0x1), OSWRAP_E_OK);
    EXPECT_EQ(byFlag.get_future().get(), 0x1u);
    EXPECT_LT(msSince(start), 5000);
    EXPECT_EQ(byTimeout.get_future().get(), OSWRAP_E_TMOUT);
    EXPECT_EQ(watching::g_data.load(), 0u) << "the input was taken during the hold";
    ASSERT_TRUE(waitDormant(id));
    EXPECT_EQ(oswrap_DelTsk(id), OSWRAP_E_OK);
    close(source);
}

// No descriptor is added to the watch, so nothing but the termination request can end the endless
// wait. It must give the same OSWRAP_E_RLWAI as for a task that watches nothing.
TEST_F(Layer, ATerminationRequestReachesAWatchingTask) {
    std::promise<void> waiting;
    std::atomic<uint32> rc{0};
    oswrap_test::Sleepers sleepers(1);
    TaskBody body{[&] {
        int pollFd = -1;
        EXPECT_EQ(oswrap_VwatchTfl(watching::handler, &pollFd), OSWRAP_E_OK);
        waiting.set_value();
        sleepers.announce(0);
        rc = oswrap_VtwaiTfl(nullptr, 0x1, OSWRAP_TMO_FEVR);
        oswrap_ExtTsk();
    }};
    uint16 const id = startTask(body, "watchterm");
    waiting.get_future().wait();
    ASSERT_TRUE(sleepers.allAsleep());
    EXPECT_EQ(oswrap_TerTsk(id), OSWRAP_E_OK);
    EXPECT_EQ(rc.load(), OSWRAP_E_RLWAI);
    EXPECT_EQ(oswrap_DelTsk(id), OSWRAP_E_OK);
}
