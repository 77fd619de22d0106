/*
 * Checks the state one OscSessionData holds: its settings, subscription set, meter list,
 * keep-alive and session timers, and the static session number counter. Timed tests use a fixture
 * that replaces the timer clock with a counter, so deadlines can be tested to the millisecond
 * without sleeping. Meters are read through a helper that rewinds the iterator and pops entries
 * until the call fails; in these tests expired meters disappear and due flags are taken up during
 * such a pass. A session is given its meter capacity by initialize before meters are started, and
 * a second call is refused.
 */
#include "hosc_OscSessionData.h"

#include "hlib_HHeapManager.h"
#include "oswrap_testclock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace HOSC;

namespace {

uint32 sNow = 0;
uint32 fakeNow() { return sNow; }

// Drives every software timer from a counter the test moves.
class FakeClock : public ::testing::Test {
protected:
    // The counter starts 4096 ms below 0x80000000, so a test that advances further, such as the
    // 6000 ms step in the meter life test, also takes the timers across the sign bit. It is reset
    // for each test, before the clock is installed, so no test depends on the time another one
    // reached.
    void SetUp() override {
        sNow = 0x7FFFF000u;
        oswrap_detail::timerClock.store(&fakeNow);
    }
    // The hook is a global, so it is cleared here to keep the frozen counter out of tests that do
    // not use this fixture.
    void TearDown() override { oswrap_detail::timerClock.store(nullptr); }
    static void advance(uint32 ms) { sNow += ms; }
};

struct MeterStatus {
    uint32 index;
    uint32 interval;
    bool due;
    bool operator==(const MeterStatus& o) const { return index == o.index && interval == o.interval && due == o.due; }
};

// Makes one full pass over the meter list and returns the entries in list order. A pass is not a
// pure read: it takes up due periods, so two walks at the same time can differ in their due flags.
std::vector<MeterStatus> walk(OscSessionData& s) {
    std::vector<MeterStatus> out;
    (void)s.resetMeterStatusIterator();
    MeterStatus m{};
    while (s.popMeterStatus(m.index, m.interval, m.due) == HLIB_OK) out.push_back(m);
    // The pop that ends the loop must clear all three outputs; m still held the last entry before
    // that call, so stale values would show here.
    EXPECT_EQ(m.index, 0u);
    EXPECT_EQ(m.interval, 0u);
    EXPECT_FALSE(m.due);
    return out;
}

}  // namespace

TEST(OscSessionData, ConstructionAndStopValues) {
    OscSessionData s;
    EXPECT_EQ(s.getOscFormat(), OSC_FORMAT_DEFAULT);
    // The resolution is 0 until initialize gives it its default of 1000.
    EXPECT_EQ(s.getResolution(), 0u);
    EXPECT_EQ(s.getMaxMessageNum(), 0xFFFFFFFFu);
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.initialize(4), HLIB_OK);
    EXPECT_EQ(s.getResolution(), 1000u);

    EXPECT_EQ(s.start(), HLIB_OK);
    EXPECT_TRUE(s.isEnabled());
    // Each value is moved away from what stop is expected to restore, since a setting left at its
    // default could not show that stop had reset it.
    ASSERT_EQ(s.setEncoding(OSC_ENCODING_1), HLIB_OK);
    ASSERT_EQ(s.setValueType(OSC_VALUE_NORMALIZED), HLIB_OK);
    ASSERT_EQ(s.setSnapshotType(OSC_SNAPSHOT_TEXT), HLIB_OK);
    ASSERT_EQ(s.setResolution(500), HLIB_OK);
    EXPECT_EQ(s.setKeepAliveInterval(3000), HLIB_OK);
    EXPECT_EQ(s.setTxPort(50000), HLIB_OK);
    EXPECT_EQ(s.setMaxMessageNum(1), HLIB_OK);
    EXPECT_EQ(s.startKeepAlive(), HLIB_OK);
    EXPECT_EQ(s.setSessionNo(12), HLIB_OK);
    EXPECT_EQ(s.subscribeAddress({1}), HLIB_OK);
    EXPECT_EQ(s.setMeterStart(2, 100), HLIB_OK);
    ASSERT_EQ(s.getScpSessionParam().setNotifyAddressType(1), HLIB_OK);

    EXPECT_EQ(s.stop(), HLIB_OK);
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.getEncoding(), OSC_ENCODING_0);
    EXPECT_EQ(s.getValueType(), OSC_VALUE_RAW);
    EXPECT_EQ(s.getSnapshotType(), OSC_SNAPSHOT_INDEX);
    EXPECT_EQ(s.getResolution(), 1000u);
    EXPECT_EQ(s.getKeepAliveInterval(), 0u);
    EXPECT_EQ(s.getTxPort(), 0u);
    EXPECT_EQ(s.getMaxMessageNum(), 0xFFFFFFFFu);
    EXPECT_FALSE(s.isKeepAliveActive());
    EXPECT_EQ(s.getSessionNo(), 0u);
    EXPECT_TRUE(s.getSubscriptions().empty());
    // Left alone by a stop: the meter list, the format and the SCP value.
    EXPECT_TRUE(s.isMeterEnable());
    EXPECT_EQ(s.getOscFormat(), OSC_FORMAT_DEFAULT);
    EXPECT_EQ(s.getScpSessionParam().getNotificationAddressType(), 1u);
}

TEST(OscSessionData, SettersRefuseOutOfRangeAndKeepTheOldValue) {
    OscSessionData s;
    ASSERT_EQ(s.initialize(1), HLIB_OK);
    // The lowest accepted resolution is 100: 99 is refused and leaves 1000 in place, while 100 is
    // taken.
    EXPECT_EQ(s.setResolution(99), 0x80000004u);
    EXPECT_EQ(s.getResolution(), 1000u);
    EXPECT_EQ(s.setResolution(100), HLIB_OK);
    EXPECT_EQ(s.getResolution(), 100u);
    EXPECT_EQ(s.setValueType(static_cast<OscValueType>(2)), 0x80000004u);
    EXPECT_EQ(s.getValueType(), OSC_VALUE_RAW);
    EXPECT_EQ(s.setSnapshotType(static_cast<OscSnapshotType>(7)), 0x80000004u);
    EXPECT_EQ(s.setEncoding(static_cast<OscEncoding>(2)), 0x80000004u);
    // A bad format is reported with a different code from the range errors above, so callers can
    // tell the two apart.
    EXPECT_EQ(s.changeOscFormat(static_cast<OscFormat>(0)), 0x80000001u);
    EXPECT_EQ(s.getOscFormat(), OSC_FORMAT_DEFAULT);
}

TEST(OscSessionData, InitializeSizesTheMeterListOnce) {
    const std::vector<std::pair<uint32, uint32>> cases = {
        {0, HLIB_E_FAIL}, {1, HLIB_OK}, {16777216, HLIB_E_FAIL}, {0xFFFFFFFFu, HLIB_E_FAIL}};
    // Each capacity gets a new session, because an initialized one would refuse the next call
    // whatever its argument. The streamed value names the failing row.
    for (const auto& c : cases) {
        OscSessionData s;
        EXPECT_EQ(s.initialize(c.first), c.second) << c.first;
    }
    OscSessionData s;
    ASSERT_EQ(s.initialize(2), HLIB_OK);
    ASSERT_EQ(s.setResolution(200), HLIB_OK);
    // A second initialisation is refused and changes nothing.
    EXPECT_EQ(s.initialize(3), HLIB_E_FAIL);
    EXPECT_EQ(s.getResolution(), 200u);

    // Without a capacity every meter start is refused and nothing is reported.
    OscSessionData none;
    EXPECT_EQ(none.initialize(0), HLIB_E_FAIL);
    EXPECT_EQ(none.setMeterStart(1, 100), 0x80000005u);
    EXPECT_FALSE(none.isMeterEnable());
    uint32 i, v;
    bool due;
    EXPECT_EQ(none.popMeterStatus(i, v, due), HLIB_E_FAIL);
}

TEST(OscSessionData, MeterPoolsComeFromTheLibraryHeap) {
    // Records the tag of each allocation and then passes the request on to the base class, so the
    // session still receives real memory.
    class CountingHeap : public HLIB::GlobalHeapManagerBase {
    public:
        void* allocateMemory(uint32 size, bool trace, const char* tag) override {
            tags.push_back(tag);
            return GlobalHeapManagerBase::allocateMemory(size, trace, tag);
        }
        std::vector<std::string> tags;
    };
    // Static because the heap is registered by reference under id 29 and the test does not
    // unregister it; a local object would leave that entry dangling.
    static CountingHeap heap;
    ASSERT_EQ(HLIB::SubscribeHeapId(29, heap), HLIB_OK);
    setOscHeapId(29);
    {
        // The inner scope destroys the session while heap 29 is still selected, before the id goes
        // back to 0.
        OscSessionData s;
        ASSERT_EQ(s.initialize(3), HLIB_OK);
    }
    setOscHeapId(0);
    // Comparing the whole list fixes both the order and the number of allocations: one for the
    // objects, one for the list information, and no more for a capacity of 3.
    EXPECT_EQ(heap.tags, (std::vector<std::string>{"OscList<T>::m_pObjects", "OscList<T>::m_pListInfo"}));
    EXPECT_EQ(sizeof(OscMeterSetting), 56u);
}

TEST(OscSessionData, Subscriptions) {
    OscSessionData s;
    EXPECT_TRUE(s.isSubscribed(42));  // none: every index
    EXPECT_EQ(s.subscribeAddress({}), 0x80000004u);
    EXPECT_EQ(s.unsubscribeAddress({}), 0x80000004u);
    // Indexes behave as a sorted set: {5, 3, 5} followed by {3} leaves {3, 5}.
    EXPECT_EQ(s.subscribeAddress({5, 3, 5}), HLIB_OK);
    EXPECT_EQ(s.subscribeAddress({3}), HLIB_OK);
    EXPECT_EQ(s.getSubscriptions(), (std::vector<uint32>{3, 5}));
    EXPECT_TRUE(s.isSubscribed(5));
    EXPECT_FALSE(s.isSubscribed(4));
    // Index 9 was never subscribed; it is ignored and does not stop 5 from being removed.
    EXPECT_EQ(s.unsubscribeAddress({5, 9}), HLIB_OK);
    EXPECT_EQ(s.getSubscriptions(), (std::vector<uint32>{3}));
    // Removing the last index returns the session to the unfiltered state, so index 4, refused
    // above while {3, 5} was held, is accepted again.
    EXPECT_EQ(s.unsubscribeAddress({3}), HLIB_OK);
    EXPECT_TRUE(s.getSubscriptions().empty());
    EXPECT_TRUE(s.isSubscribed(4));
}

TEST_F(FakeClock, MeterListCapacityRenewalAndStop) {
    OscSessionData s;
    ASSERT_EQ(s.initialize(4), HLIB_OK);
    for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(s.setMeterStart(10 + i, 100), HLIB_OK);
    // The four slots are taken by 10 to 13, so a new index is refused, whereas index 11 can still
    // be renewed in the full list.
    EXPECT_EQ(s.setMeterStart(20, 100), 0x80000005u);
    // Present: renewed, not refused; the interval is rounded down to tens.
    EXPECT_EQ(s.setMeterStart(11, 259), HLIB_OK);
    EXPECT_EQ(walk(s), (std::vector<MeterStatus>{{10, 100, false}, {11, 250, false}, {12, 100, false}, {13, 100, false}}));

    // Stopping frees the slot; a new entry goes to the end of the list.
    EXPECT_EQ(s.setMeterStop(11), HLIB_OK);
    // Stopping an index that is not in the list succeeds and changes nothing.
    EXPECT_EQ(s.setMeterStop(99), HLIB_OK);
    EXPECT_EQ(s.setMeterStart(20, 30), HLIB_OK);
    EXPECT_EQ(walk(s), (std::vector<MeterStatus>{{10, 100, false}, {12, 100, false}, {13, 100, false}, {20, 30, false}}));
    for (uint32 i : {10u, 12u, 13u, 20u}) EXPECT_EQ(s.setMeterStop(i), HLIB_OK);
    EXPECT_FALSE(s.isMeterEnable());
    EXPECT_TRUE(walk(s).empty());
}

TEST_F(FakeClock, MeterIntervalsAreDueAsStartedThenRounded) {
    OscSessionData s;
    ASSERT_EQ(s.initialize(4), HLIB_OK);
    ASSERT_EQ(s.setMeterStart(1, 105), HLIB_OK);
    ASSERT_EQ(s.setMeterStart(2, 5), HLIB_OK);
    // Timer passes every 10 ms: record at which passes each meter is due.
    std::vector<uint32> due1, due2;
    // The 420 ms covered give 42 passes and stay far below the ten second meter life, so neither
    // meter expires during the loop.
    for (uint32 t = 10; t <= 420; t += 10) {
        advance(10);
        for (const MeterStatus& m : walk(s)) {
            if (!m.due) continue;
            (m.index == 1 ? due1 : due2).push_back(t);
        }
    }
    // 105 ms after the start (seen at the 110 ms pass), then every 100 ms.
    EXPECT_EQ(due1, (std::vector<uint32>{110, 210, 310, 410}));
    // Interval 5 is 0 after rounding: due at every pass.
    EXPECT_EQ(due2.size(), 42u);
}

TEST_F(FakeClock, MeterLifeEndsTenSecondsAfterTheLastStart) {
    OscSessionData s;
    ASSERT_EQ(s.initialize(2), HLIB_OK);
    ASSERT_EQ(s.setMeterStart(1, 1000), HLIB_OK);
    ASSERT_EQ(s.setMeterStart(2, 1000), HLIB_OK);
    // This pass takes up the period that has run out by 6000 ms, before meter 2 is renewed.
    advance(6000);
    (void)walk(s);
    // A renewal keeps the running period but restarts the life.
    ASSERT_EQ(s.setMeterStart(2, 1000), HLIB_OK);
    // At 9999 ms meter 1 is 1 ms short of its life. The next step reaches 10000 and removes it,
    // while meter 2 is only 4000 ms past its renewal.
    advance(3999);
    EXPECT_EQ(walk(s).size(), 2u);
    advance(1);
    std::vector<MeterStatus> left = walk(s);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].index, 2u);
    // Although 10000 is a multiple of the 1000 ms interval, meter 2 is not due: its period runs on
    // from the pass at 9999 ms and not on a fixed grid from the start.
    EXPECT_FALSE(left[0].due);
    // Meter 2 was renewed at 6000 ms, so 15999 is its last live millisecond and 16000 ends it.
    advance(5999);
    EXPECT_EQ(walk(s).size(), 1u);
    advance(1);
    EXPECT_TRUE(walk(s).empty());
    EXPECT_FALSE(s.isMeterEnable());
}

TEST_F(FakeClock, KeepAlive) {
    OscSessionData s;
    ASSERT_EQ(s.initialize(1), HLIB_OK);
    EXPECT_FALSE(s.isKeepAliveActive());
    EXPECT_TRUE(s.isKeepAliveTimeout());  // interval 0
    // A timer that has not been started cannot be reset.
    EXPECT_EQ(s.setKeepAliveTimerReset(), HLIB_E_FAIL);

    // Interval 0: active while the current request is answered, timed out at the next check.
    EXPECT_EQ(s.startKeepAlive(), HLIB_OK);
    EXPECT_TRUE(s.isKeepAliveActive());
    EXPECT_TRUE(s.isKeepAliveTimeout());

    EXPECT_EQ(s.setKeepAliveInterval(3000), HLIB_OK);
    EXPECT_EQ(s.startKeepAlive(), HLIB_OK);
    advance(2999);
    EXPECT_FALSE(s.isKeepAliveTimeout());
    // The reset comes at 2999 ms. The next check is 5998 ms after the start, beyond the 3000 ms
    // interval, so it passes only if the reset restarted the count.
    EXPECT_EQ(s.setKeepAliveTimerReset(), HLIB_OK);
    advance(2999);
    EXPECT_FALSE(s.isKeepAliveTimeout());
    advance(1);
    EXPECT_TRUE(s.isKeepAliveTimeout());
    EXPECT_EQ(s.stopKeepAlive(), HLIB_OK);
    EXPECT_FALSE(s.isKeepAliveActive());
    EXPECT_EQ(s.getKeepAliveInterval(), 0u);

    // The session timer does not time out before its first reset, however far the clock has moved.
    // After a reset it runs for a fixed 10000 ms.
    EXPECT_FALSE(s.isSessionTimeout());
    EXPECT_EQ(s.setSessionTimerReset(), HLIB_OK);
    advance(9999);
    EXPECT_FALSE(s.isSessionTimeout());
    advance(1);
    EXPECT_TRUE(s.isSessionTimeout());
}

TEST(OscSessionData, SessionNumbersWrapAfter2147483648) {
    // The hook sets the last number issued, so the next call returns one more. The counter is
    // static and is set explicitly to make the result independent of earlier tests.
    testhooks::setSessionNoCounter(0);
    EXPECT_EQ(OscSessionData::makeSessionNo(), 1u);
    EXPECT_EQ(OscSessionData::makeSessionNo(), 2u);
    testhooks::setSessionNoCounter(2147483646u);
    EXPECT_EQ(OscSessionData::makeSessionNo(), 2147483647u);
    EXPECT_EQ(OscSessionData::makeSessionNo(), 2147483648u);
    // After 2147483648 the sequence restarts at 1 and skips 0, the value a stopped session
    // reports.
    EXPECT_EQ(OscSessionData::makeSessionNo(), 1u);
    EXPECT_EQ(OscSessionData::makeSessionNo(), 2u);
}

// Ten senders asking for the longest interval must not lock others out for weeks: the interval in
// effect is at most ten minutes, and a client that goes quiet loses its slot then.
TEST_F(FakeClock, KeepAliveIntervalIsCappedAtTenMinutes) {
    // The rows cover both sides of the limit: 600001 is cut to 600000, 600000 is kept, and 1000
    // shows that short intervals pass unchanged.
    const struct {
        uint32 asked;
        uint32 held;
    } rows[] = {{0x7FFFFFFFu, 600000u}, {0xFFFFFFFFu, 600000u}, {600001u, 600000u}, {600000u, 600000u}, {1000u, 1000u}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        OscSessionData s;
        ASSERT_EQ(s.initialize(1), HLIB_OK);
        EXPECT_EQ(s.setKeepAliveInterval(row.asked), HLIB_OK);
        EXPECT_EQ(s.getKeepAliveInterval(), row.held);
        EXPECT_EQ(s.startKeepAlive(), HLIB_OK);
        // The timeout is measured against the held value, which shows that the cap governs the
        // running timer as well as the getter.
        advance(row.held - 1);
        EXPECT_FALSE(s.isKeepAliveTimeout());
        advance(1);
        EXPECT_TRUE(s.isKeepAliveTimeout());
    }
}
