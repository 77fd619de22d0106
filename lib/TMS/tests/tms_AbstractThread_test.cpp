#include "tms_TestThread.h"

#include "hlib_TestHooks.h"
#include "tms_HeldWakeups.h"
#include "tms_TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace TMS;
using namespace tms_test;

namespace {

const DataMap& none() { return AbstractMessage::getNullDataMap(); }

bool deviceLogHas(const std::string& text) {
    for (const auto& l : hlib_test::logLines())
        if (l.message == text) return true;
    return false;
}

std::vector<ThreadStatus> statusList(const TestThread& t) {
    std::vector<ThreadStatus> out;
    for (const auto& c : t.statuses()) out.push_back(c.status);
    return out;
}

}  // namespace

typedef ThreadFixture AbstractThreadTest;

TEST_F(AbstractThreadTest, StatesFollowTheRequests) {
    hlib_test::resetHooks();
    TestThread t;
    init(t, "Life");
    EXPECT_EQ(t.start(none()), 0u);
    EXPECT_EQ(t.status(), RUN);
    EXPECT_EQ(t.pause(none()), 0u);
    EXPECT_EQ(t.status(), PAUSE);
    EXPECT_EQ(t.start(none()), 0u);
    EXPECT_EQ(t.stop(none()), 0u);
    EXPECT_EQ(t.status(), STOP);
    EXPECT_EQ(t.pause(none()), 0u);  // ignored in STOP, and returns at once
    EXPECT_EQ(t.status(), STOP);
    EXPECT_EQ(t.release(), 0u);

    const std::vector<ThreadStatus> expected = {OPENING, STOP, RUN, PAUSE, RUN, STOP, CLOSING, CLOSED};
    EXPECT_EQ(statusList(t), expected);
    EXPECT_EQ(t.status(), UNINITIALIZED);
    EXPECT_EQ(t.name(), nullptr);
    EXPECT_TRUE(getThreadByName("Life").isNull());
    EXPECT_TRUE(deviceLogHas("[i] AbstractThread[Life] - onInitialize\n"));
    EXPECT_TRUE(deviceLogHas("[i] AbstractThread[Life] - onChangeStatus(PAUSE)\n"));
    EXPECT_TRUE(deviceLogHas("[i] AbstractThread[Life] - onFinalize\n"));

    // A released thread can be initialised again.
    init(t, "Life2");
    EXPECT_EQ(t.start(none()), 0u);
    EXPECT_EQ(&getThreadByName("Life2"), &t);
}

TEST_F(AbstractThreadTest, InitialisationResults) {
    TestThread t;
    EXPECT_EQ(t.initialize("", 0, 0, 0x4000, 0x1000, 10, 0, none()), 0x80000002u);
    EXPECT_EQ(t.initialize((const char*)nullptr, 0, 0, 0x4000, 0x1000, 10, 0, none()), 0x80000002u);
    EXPECT_EQ(t.initialize(0xFFFF, "Fixed", 0, 0, 0x4000, 0x1000, 10, 0, none()), 0x80000002u);
    EXPECT_EQ(t.initialize("NoLog", 0, 0, 0x4000, 0x1000, 0, 0, none()), 0x80000000u);
    EXPECT_EQ(t.status(), UNINITIALIZED);
    init(t, "Init");
    EXPECT_EQ(t.initialize("Again", 0, 0, 0x4000, 0x1000, 10, 0, none()), 1u);
    EXPECT_STREQ(t.name(), "Init");

    TestThread fixed;
    ASSERT_EQ(fixed.initialize(7, "Fixed", 0, 0, 0x4000, 0x1000, 10, 0, none()), 0u);
    EXPECT_EQ(fixed.taskId(), 7);
    EXPECT_EQ(&getThreadByTaskId(7), &fixed);
}

TEST_F(AbstractThreadTest, MessagesBeforeTheThreadRuns) {
    TestThread never;
    AbstractMessage user(1u);
    SystemMessage sys(SYSMSG_START, none());
    EXPECT_EQ(never.sendMessage(user), 0x80000000u);  // below STOP
    EXPECT_EQ(never.sendMessage(sys), 0x80000004u);   // its queue has no mutex yet
    EXPECT_EQ(never.sendMessage(AbstractMessage()), 0x80000006u);
    EXPECT_EQ(never.sendEvent(0), 0x80000000u);

    // A start request sent while the thread is still opening is served once its loop runs.
    TestThread t;
    t.onInit = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    ASSERT_EQ(t.initialize("Opening", 0, 0, 0x4000, 0x1000, 10, 0, none()), 0u);
    EXPECT_EQ(t.sendMessage(user), 0x80000000u);
    EXPECT_EQ(t.start(none()), 0u);
    EXPECT_EQ(t.status(), RUN);
}

TEST_F(AbstractThreadTest, EventsWaitWhileStopped) {
    TestThread t;
    init(t, "Events", 0, 0);
    EXPECT_EQ(t.sendEvent(32), 0x80000002u);
    const int before = t.wakeups();
    EXPECT_EQ(t.sendEvent(5), 0u);
    EXPECT_EQ(t.sendEvent(0), 0u);
    // A bit the loop serves while stopped, raised after the events: once its pass has run, the
    // events had reached the thread and were held back.
    EXPECT_EQ(t.sendThreadStatus(true), 0u);
    ASSERT_TRUE(eventually([&] { return t.wakeups() > before; }));
    EXPECT_TRUE(t.events().empty());
    EXPECT_EQ(t.start(none()), 0u);
    // Deferred bits are served at the first wake-up after leaving STOP.
    EXPECT_EQ(t.sendEvent(16), 0u);
    ASSERT_TRUE(eventually([&] { return t.events().size() >= 3; }));
    const std::vector<uint32> expected = {0, 5, 16};
    EXPECT_EQ(t.events(), expected);
}

// Events raised while a scope is open set their bits at once and wake their threads only when
// the raiser delivers; scopes nest, and several events to one thread share its wake-up.
TEST_F(AbstractThreadTest, HeldWakeupsWaitForTheirDelivery) {
    TestThread a, b;
    init(a, "HeldA", 0, 0);
    init(b, "HeldB", 0, 0);
    ASSERT_EQ(a.start(none()), 0u);
    ASSERT_EQ(b.start(none()), 0u);
    {
        HeldWakeups outer;
        {
            HeldWakeups inner;
            EXPECT_EQ(a.sendEvent(3), 0u);
        }
        EXPECT_EQ(a.sendEvent(7), 0u);
        EXPECT_EQ(b.sendEvent(4), 0u);
        EXPECT_EQ(b.sendEvent(32), 0x80000002u);
    }
    // A pass for another bit, raised after the events: it finds no event wake-up to serve.
    for (TestThread* t : {&a, &b}) {
        const int before = t->wakeups();
        EXPECT_EQ(t->sendThreadStatus(true), 0u);
        ASSERT_TRUE(eventually([&] { return t->wakeups() > before; }));
        EXPECT_TRUE(t->events().empty());
    }
    deliverHeldWakeups();
    ASSERT_TRUE(eventually([&] { return a.events().size() >= 2 && b.events().size() >= 1; }));
    EXPECT_EQ(a.events(), (std::vector<uint32>{3, 7}));
    EXPECT_EQ(b.events(), (std::vector<uint32>{4}));
    // Delivered once: nothing is kept any more, and without a scope an event wakes at once.
    deliverHeldWakeups();
    EXPECT_EQ(a.sendEvent(9), 0u);
    ASSERT_TRUE(eventually([&] { return a.events().size() >= 3; }));
    EXPECT_EQ(a.events(), (std::vector<uint32>{3, 7, 9}));
}

// A thread whose loop has ended stays registered until its release, but no tick reaches its
// object any more: its owner may destroy it meanwhile.
TEST_F(AbstractThreadTest, ATickNeverReachesAThreadWhoseLoopEnded) {
    struct Ticked : TestThread {
        ~Ticked() override { (void)release(); }
        std::atomic<int> ticks{0};
        uint32 timerTrigger(uint32 now) override {
            ++ticks;
            return TestThread::timerTrigger(now);
        }
    };
    Ticked t;
    init(t, "Ended", 0, 10);
    ASSERT_EQ(t.start(none()), 0u);
    ASSERT_TRUE(eventually([&] { return t.ticks.load() > 0; }));
    t.postJob([&] { t.endLoopFromOwnTask(); });
    ASSERT_TRUE(eventually([&] { return t.status() == DESTROY; }));
    const int ticks = t.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(t.ticks.load(), ticks);
    EXPECT_EQ(&getThreadByName("Ended"), &t);
    EXPECT_EQ(t.release(), 0u);
    EXPECT_TRUE(getThreadByName("Ended").isNull());
    // Registered again, it is ticked again.
    init(t, "Ended", 0, 10);
    ASSERT_TRUE(eventually([&] { return t.ticks.load() > ticks; }));
}

// A thread that asks for an idle wait is called once the wait passes without work; work that comes
// within it is served as usual, and a thread that no longer asks is never called.
TEST_F(AbstractThreadTest, IdleHookRunsOnceTheWaitPassesWithoutWork) {
    struct Idling : TestThread {
        ~Idling() override { (void)release(); }
        std::atomic<bool> armed{false};
        std::atomic<int> idles{0};
        std::atomic<int> eventsWhenIdle{-1};
        uint32 idleWaitMs() const override { return armed.load() ? 1 : TestThread::idleWaitMs(); }
        uint32 onIdle() override {
            eventsWhenIdle = static_cast<int>(events().size());
            armed = false;
            ++idles;
            return TestThread::onIdle();
        }
    };
    Idling t;
    init(t, "Idling", 0, 0);
    ASSERT_EQ(t.start(none()), 0u);
    EXPECT_EQ(t.idleWaitMs(), OSWRAP_TMO_FEVR);
    t.runOnThread([&] {
        t.armed = true;
        EXPECT_EQ(t.sendEvent(4), 0u);
    });
    ASSERT_TRUE(eventually([&] { return t.idles.load() == 1; }));
    // The event raised before the wait was served first.
    EXPECT_EQ(t.eventsWhenIdle.load(), 1);
    EXPECT_EQ(t.events(), (std::vector<uint32>{4}));
    // Disarmed: events are served, the hook stays quiet.
    EXPECT_EQ(t.sendEvent(6), 0u);
    ASSERT_TRUE(eventually([&] { return t.events().size() == 2; }));
    t.runOnThread([] {});
    EXPECT_EQ(t.idles.load(), 1);
}

TEST_F(AbstractThreadTest, FullQueueAndServingOneMessagePerPass) {
    hlib_test::resetHooks();
    TestThread t(1);
    init(t, "Busy", 0, 0);
    ASSERT_EQ(t.start(none()), 0u);
    t.block();
    AbstractMessage m1(1u), m2(2u), m3(3u);
    ASSERT_EQ(t.sendMessage(m1), 0u);
    ASSERT_TRUE(eventually([&] { return t.isBlocked(); }));
    EXPECT_EQ(t.sendMessage(m2), 0u);
    EXPECT_EQ(t.sendMessage(m3), 0x80000008u);
    EXPECT_TRUE(deviceLogHas("[i] AbstractThread[Busy]::sendMessage (call from [NullThread]) - Busy!\n"));
    t.open();
    ASSERT_TRUE(eventually([&] { return t.messages().size() == 2; }));

    TestThread q(5);
    init(q, "Three", 0, 0);
    ASSERT_EQ(q.start(none()), 0u);
    q.block();
    AbstractMessage first(10u);
    ASSERT_EQ(q.sendMessage(first), 0u);
    ASSERT_TRUE(eventually([&] { return q.isBlocked(); }));
    int before = q.wakeups();
    for (uint32 id = 11; id <= 13; ++id) {
        AbstractMessage m(id);
        ASSERT_EQ(q.sendMessage(m), 0u);
    }
    q.open();
    ASSERT_TRUE(eventually([&] { return q.messages().size() == 4 && q.wakeups() >= before + 4; }));
    const std::vector<uint32> order = {10, 11, 12, 13};
    EXPECT_EQ(q.messages(), order);
    EXPECT_EQ(q.wakeups(), before + 4);  // one pass, and one wake-up, per message
}

TEST_F(AbstractThreadTest, PauseDropsUserMessages) {
    TestThread t;
    init(t, "Pause", 0, 0);
    ASSERT_EQ(t.start(none()), 0u);
    ASSERT_EQ(t.pause(none()), 0u);
    AbstractMessage m(42u);
    EXPECT_EQ(t.sendMessage(m), 0u);
    EXPECT_EQ(t.start(none()), 0u);
    EXPECT_EQ(t.status(), RUN);
    AbstractMessage after(43u);
    EXPECT_EQ(t.sendMessage(after), 0u);
    ASSERT_TRUE(eventually([&] { return !t.messages().empty(); }));
    EXPECT_EQ(t.messages(), std::vector<uint32>{43});
}

TEST_F(AbstractThreadTest, RequestsOnItselfAreRefused) {
    TestThread t;
    init(t, "Self");
    ASSERT_EQ(t.start(none()), 0u);
    std::vector<uint32> results;
    t.runOnThread([&] {
        results.push_back(t.start(none()));
        results.push_back(t.stop(none()));
        results.push_back(t.pause(none()));
        results.push_back(t.release());
        results.push_back(t.waitForRelease());
        AbstractMessage own(5u);
        results.push_back(t.sendMessage(own));  // handled at once
        EXPECT_EQ(&getCurrentThread(), &t);
        AbstractMessage sourced(6u);
        EXPECT_STREQ(sourced.fromWhere(), "Self");
    });
    const std::vector<uint32> expected = {0x80000003u, 0x80000003u, 0x80000003u, 0x80000003u, 0x80000003u, 0u};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(t.status(), RUN);
    EXPECT_EQ(t.messages(), std::vector<uint32>{5});
    EXPECT_TRUE(getCurrentThread().isNull());
}

TEST_F(AbstractThreadTest, WaitsGiveUpWhenTheLoopCannotRun) {
    TestThread t;
    init(t, "Gone");
    // A termination request ends the loop without a release message.
    ASSERT_EQ(oswrap_TerTsk(t.taskId()), 0u);
    ASSERT_TRUE(eventually([&] { return t.status() == DESTROY; }));
    EXPECT_EQ(t.waitStatus(RUN), 0x80000000u);
    EXPECT_EQ(t.waitForRelease(), 0u);
    EXPECT_EQ(t.release(), 0u);
    EXPECT_EQ(t.status(), UNINITIALIZED);
}

TEST_F(AbstractThreadTest, TimerTriggerAndThreadTimers) {
    TestThread idle;
    EXPECT_EQ(idle.timerTrigger(0), 0x80000000u);  // below STOP

    TestThread t;
    init(t, "Tick", 0, 100);
    ASSERT_EQ(t.start(none()), 0u);
    const auto started = std::chrono::steady_clock::now();
    t.runOnThread([&] {
        EXPECT_EQ(t.timers().addTimer(1, 100, false, t), 0u);
        EXPECT_EQ(t.timers().getTimer(1).start(), 0u);
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<uint32> counts = t.timerCounts();
    // The sleep may last longer on a loaded machine: the upper bounds follow the time taken.
    const auto periods = static_cast<size_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 100);
    // About one call a period; a generous lower bound for loaded machines.
    EXPECT_GE(counts.size(), 15u);
    EXPECT_LE(counts.size(), periods + 1);
    ASSERT_FALSE(counts.empty());
    // Counts keep up with the periods even when one call covered several.
    const uint32 last = counts.back();
    EXPECT_GE(last, counts.size());
    EXPECT_GE(last, 20u);
    EXPECT_LE(last, periods + 1);

    TestThread quiet;
    init(quiet, "Quiet", 0, 0);
    ASSERT_EQ(quiet.start(none()), 0u);
    quiet.startObjectTimer(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(quiet.timerCounts().empty());  // timer period 0: object timers never run
}

// The tick source makes no tick that no thread's period needs, and a period armed while it
// sleeps towards a later one is served on time.
TEST_F(AbstractThreadTest, TicksComeOnlyWhenAPeriodIsDue) {
    struct Counted : TestThread {
        ~Counted() override { (void)release(); }
        std::atomic<int> ticks{0};
        uint32 timerTrigger(uint32 now) override {
            ++ticks;
            return TestThread::timerTrigger(now);
        }
    };
    const OSTimer& source = OSTimer::getInstance();
    Counted quiet;
    init(quiet, "NoPeriod", 0, 0);
    ASSERT_EQ(quiet.start(none()), 0u);
    // Only the source's first tick, which always comes, may have reached it.
    const int quietTicks = quiet.ticks.load();
    EXPECT_LE(quietTicks, 1);
    uint64 before = source.tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(source.tickCount(), before);  // a 10 ms tick would have made about 20
    EXPECT_EQ(quiet.ticks.load(), quietTicks);

    // A 60 s period: a tick when it is first due, and the next one 60 s later.
    TestThread slow;
    init(slow, "Slow", 0, 60000);
    ASSERT_EQ(slow.start(none()), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = source.tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(source.tickCount(), before + 1);

    // Armed while the source sleeps towards the slow period, a 20 ms period runs at once: long
    // before the slow tick, however slowly this machine runs the threads.
    TestThread fast;
    const auto armed = std::chrono::steady_clock::now();
    init(fast, "Fast", 0, 20);
    ASSERT_EQ(fast.start(none()), 0u);
    fast.startObjectTimer(20);
    ASSERT_TRUE(eventually([&] { return fast.timerCounts().size() >= 5; }));
    EXPECT_LT(std::chrono::steady_clock::now() - armed, std::chrono::seconds(30));
    // Every tick goes to every thread: the quiet one is offered them too.
    EXPECT_GT(quiet.ticks.load(), quietTicks);
}

// A quiet period keeps the ticks away from a thread whose timer has nothing to serve; ended, the
// thread is ticked by its own period again at once, and its object timers count the periods they
// missed meanwhile.
TEST_F(AbstractThreadTest, AQuietPeriodHoldsTheTicksBackUntilItEnds) {
    struct Quiet : TestThread {
        ~Quiet() override { (void)release(); }
        using AbstractThread::setQuietTimerPeriod;
    };
    Quiet t;
    init(t, "Quiet", 0, 10);
    ASSERT_EQ(t.start(none()), 0u);
    t.startObjectTimer(10);
    t.runOnThread([&] { t.setQuietTimerPeriod(60000); });
    EXPECT_EQ(t.timerPeriod(), 10u);
    EXPECT_EQ(t.timerPeriodNow(), 60000u);
    // A tick already on its way may still come; 10 ms ones would have made about 30.
    const size_t held = t.timerCounts().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(t.timerCounts().size(), held + 1);

    const size_t quiet = t.timerCounts().size();
    const uint32 lastCount = quiet == 0 ? 0 : t.timerCounts().back();
    t.runOnThread([&] { t.setQuietTimerPeriod(0); });
    EXPECT_EQ(t.timerPeriodNow(), 10u);
    // Long before the 60 s period, however slowly this machine runs the threads.
    ASSERT_TRUE(eventually([&] { return t.timerCounts().size() >= quiet + 5; }));
    const std::vector<uint32> counts = t.timerCounts();
    // Counted once the call that ends them is made: the next call shows them.
    EXPECT_GE(counts[quiet + 1] - lastCount, 15u);
}

TEST_F(AbstractThreadTest, TimerTriggerRaisesTheBitOncePerPeriod) {
    struct Case {
        const char* what;
        uint32 periodMs;
        uint32 quietMs;
        std::vector<uint32> firingTicks;  // of the ticks 0 to 30, 10 ms apart
    };
    struct Quietable : TestThread {
        using AbstractThread::setQuietTimerPeriod;
    };
    const Case cases[] = {
        {"100 ms period: every tenth tick", 100, 0, {0, 10, 20, 30}},
        {"10 ms period, quiet at 100 ms: every tenth tick", 10, 100, {0, 10, 20, 30}},
        {"100 ms period, quiet at 50 ms: the longer one", 100, 50, {0, 10, 20, 30}},
        {"10 ms period, quiet ended: every tick", 10, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                                       16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
        {"period 0, quiet at 100 ms: never", 0, 100, {}},
        {"period 0: never", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quietable t;
        init(t, "Trigger", 0, c.periodMs);
        t.setQuietTimerPeriod(c.quietMs == 0 ? 1000 : c.quietMs);
        if (c.quietMs == 0) t.setQuietTimerPeriod(0);
        // Only this test's ticks reach the thread.
        ASSERT_EQ(deleteThreadToRepository(t), 0u);
        ASSERT_EQ(t.start(none()), 0u);
        ASSERT_TRUE(eventually([&] { return t.wakeups() >= 1; }));  // the pass that served the start
        const int before = t.wakeups();
        const uint32 base = nowMs() + 0x40000000u;  // far beyond the trigger set on entering RUN
        int fired = 0;
        for (uint32 tick = 0; tick <= 30; ++tick) {
            EXPECT_EQ(t.timerTrigger(base + tick * 10), 0u);
            if (std::find(c.firingTicks.begin(), c.firingTicks.end(), tick) == c.firingTicks.end()) continue;
            ++fired;
            // Each raise is served before the next one, so none merge.
            ASSERT_TRUE(eventually([&] { return t.wakeups() >= before + fired; })) << "tick " << tick;
            EXPECT_EQ(t.wakeups(), before + fired) << "tick " << tick;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(t.wakeups(), before + fired);
    }
}

TEST_F(AbstractThreadTest, SameNameTwice) {
    TestThread first, second;
    init(first, "Twin");
    init(second, "Twin");
    EXPECT_EQ(&getThreadByName("Twin"), &second);
    EXPECT_EQ(&getThreadByTaskId(first.taskId()), &first);
    EXPECT_EQ(&getThreadByTaskId(second.taskId()), &second);
    uint16 firstTask = first.taskId();
    EXPECT_EQ(first.release(), 0u);
    // The later thread keeps its entry; the released one is found no more.
    EXPECT_EQ(&getThreadByName("Twin"), &second);
    EXPECT_TRUE(getThreadByTaskId(firstTask).isNull() || &getThreadByTaskId(firstTask) == &second);
    ThreadNameMap all;
    EXPECT_EQ(getAllThreads(all), 0u);
    EXPECT_EQ(all.count("Twin"), 1u);
    EXPECT_EQ(second.release(), 0u);
    EXPECT_TRUE(getThreadByName("Twin").isNull());
}

TEST_F(AbstractThreadTest, NullThreadAcceptsEverything) {
    AbstractThread& n = getThreadByName("Nobody");
    EXPECT_TRUE(n.isNull());
    EXPECT_STREQ(n.name(), "NullThread");
    EXPECT_EQ(&n, &getCurrentThread());
    AbstractMessage m(1u);
    EXPECT_EQ(n.sendMessage(m), 0u);
    EXPECT_EQ(n.sendMessageWithWaiting(m), 0u);
    EXPECT_EQ(n.sendEvent(40), 0u);
    EXPECT_EQ(n.start(none()), 0u);
    EXPECT_EQ(n.release(), 0u);
    EXPECT_LT(n.status(), STOP);
    char line[8];
    EXPECT_TRUE(HLIB_FAILED(n.logger().get(0, line, sizeof line)));  // it has no log lines
    HVariant v;
    EXPECT_TRUE(HLIB_FAILED(n.getSysParam(v, "x", 0)));
    EXPECT_EQ(addThreadToRepository(n), 0x80000003u);
}
