// The latched main loop and the termination-signal watcher.
#include "ossupport_MainLoop.h"
#include "ossupport_SignalWatcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using OSSUPPORT::MainLoop;
using OSSUPPORT::SignalWatcher;

namespace {

// run() in a task; true when it returned within the limit.
bool runReturns(MainLoop& loop, int limitMs = 10000) {
    // The launch policy forces a real thread, so wait_for() can time out instead of finding a
    // deferred task. The future's destructor waits for that thread, so it never outlives the loop
    // it refers to.
    auto done = std::async(std::launch::async, [&loop] { loop.run(); });
    return done.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
}

}  // namespace

// Covers the latch: a stop made before anybody waits must still end this run() and the next one.
TEST(MainLoop, StopBeforeRunIsKept) {
    MainLoop loop;
    EXPECT_FALSE(loop.isStopped());
    loop.stop();
    EXPECT_TRUE(loop.isStopped());
    EXPECT_TRUE(runReturns(loop));
    // A further run after the stop returns at once as well.
    EXPECT_TRUE(runReturns(loop));
}

// The flag is raised just before run(), so the stop may arrive shortly before the wait or during
// it; the latch makes both orders end alike.
TEST(MainLoop, StopFromAnotherThreadEndsRun) {
    MainLoop loop;
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    std::thread runner([&] {
        entered = true;
        loop.run();
        left = true;
    });
    while (!entered) std::this_thread::yield();
    // Nobody has called stop() yet, so run() cannot have returned, however the threads are
    // scheduled.
    EXPECT_FALSE(left.load());
    std::thread stopper([&] { loop.stop(); });
    stopper.join();
    runner.join();
    // Read after the join, so the runner's last write has surely happened.
    EXPECT_TRUE(left.load());
}

// Eight threads make 800 stops in all while run() starts, so repeated and overlapping calls must
// neither block nor undo the latch.
TEST(MainLoop, ManyStopsFromManyThreads) {
    MainLoop loop;
    std::vector<std::thread> stoppers;
    for (int i = 0; i < 8; ++i)
        stoppers.emplace_back([&] {
            for (int k = 0; k < 100; ++k) loop.stop();
        });
    EXPECT_TRUE(runReturns(loop));
    // Joined before the loop goes out of scope, because the threads hold a reference to it.
    for (auto& t : stoppers) t.join();
    EXPECT_TRUE(loop.isStopped());
}

// Compares addresses, as two calls must reach the same static object.
TEST(MainLoop, ProcessLoopIsOneObject) { EXPECT_EQ(&MainLoop::getMain(), &MainLoop::getMain()); }

// Each case runs in a child process: the signal mask and the signals are process-wide.
TEST(SignalWatcherDeathTest, FirstAndLaterSignalsReachTheirHandlers) {
    // This style runs the test program anew for the child, so threads of earlier tests do not
    // exist when the signals are blocked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGTERM goes to the first handler, which releases run(); only then is SIGINT sent, so the
    // two are never pending together and their order is certain. The later handler stores the
    // number from the watcher's thread, hence the atomic. Exit code 10 means the watcher did not
    // start, 11 that a wrong signal number arrived.
    EXPECT_EXIT(
        {
            (void)SignalWatcher::blockTerminationSignals();
            MainLoop loop;
            std::atomic<int> later{0};
            SignalWatcher watcher;
            if (watcher.start([&](int) { loop.stop(); }, [&](int s) { later = s; })) _exit(10);
            kill(getpid(), SIGTERM);
            loop.run();
            kill(getpid(), SIGINT);
            while (later.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)watcher.stop();
            _exit(later.load() == SIGINT ? 0 : 11);
        },
        ::testing::ExitedWithCode(0), "");
}

// After stop() the signals are still blocked, so a SIGINT neither ends the child nor reaches a
// handler.
TEST(SignalWatcherDeathTest, StopEndsTheWatcherAndLeavesSignalsPending) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second start() must be refused while the first thread exists, else the child exits with
    // 12; 13 means the thread is still joinable after stop(). The child exits with 0 only when no
    // handler ran and sigpending() lists SIGINT.
    EXPECT_EXIT(
        {
            (void)SignalWatcher::blockTerminationSignals();
            SignalWatcher watcher;
            std::atomic<int> calls{0};
            if (watcher.start([&](int) { ++calls; }, [&](int) { ++calls; })) _exit(10);
            if (watcher.start(nullptr, nullptr) == 0) _exit(12);
            (void)watcher.stop();
            if (watcher.isRunning()) _exit(13);
            kill(getpid(), SIGINT);
            sigset_t pending;
            sigpending(&pending);
            _exit(calls.load() == 0 && sigismember(&pending, SIGINT) ? 0 : 11);
        },
        ::testing::ExitedWithCode(0), "");
}
