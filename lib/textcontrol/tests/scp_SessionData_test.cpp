/*
 * Checks the life of a protocol session and of a fixed-capacity list. Time comes from s_now, which
 * the timing tests move by hand, so limits are checked to the millisecond without sleeping. Memory
 * is watched through a counting heap: its live blocks per tag show how many decoders a session
 * holds, and it can make a chosen allocation fail. A session has to be initialized before it can
 * start, and a format change swaps its decoder while the old one lives on until
 * releaseReplacedDecoder.
 */
#include "oswrap_testclock.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpList.h"
#include "scp_ScpSessionData.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace SCP;
using scp_test::feed;
using scp_test::testHeap;
using scp_test::tokensOf;

namespace {

std::atomic<uint32> s_now{0};
uint32 testNow() { return s_now.load(); }

// Drives the software timers from s_now for the test's lifetime.
struct TestClock {
    // The counter is set before the hook is installed, so each test starts at 1000 ms whatever an
    // earlier one left behind. Tests declare the clock before the session, so the session is
    // destroyed first, while the hook is still in place.
    TestClock() {
        s_now = 1000;
        oswrap_detail::timerClock = &testNow;
    }
    ~TestClock() { oswrap_detail::timerClock = nullptr; }
    void advance(uint32 ms) { s_now += ms; }
};

// Every step of one timer pass: (index, due).
std::vector<std::pair<unsigned int, bool>> pass(ScpSessionData& s) {
    // Popping is not a pure read: a due entry starts its next interval and a lapsed one is erased.
    // Two passes at the same time can therefore differ.
    std::vector<std::pair<unsigned int, bool>> out;
    s.resetMeterStatusIterator();
    unsigned int index = 0, interval = 0;
    bool due = false;
    while (s.popMeterStatus(index, interval, due) == 0) out.push_back({index, due});
    return out;
}

}  // namespace

TEST(ScpSessionData, AFreshSessionHasTheDefaultsAndASecondInitializeChangesNothing) {
    ScpSessionData s;
    EXPECT_EQ(s.decoderPtr(), nullptr);
    EXPECT_EQ(s.start(), 0x80000000u);  // no tokenizer before initialize
    ASSERT_EQ(s.initialize(3), 0u);
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.getScpFormat(), 0u);
    ASSERT_NE(dynamic_cast<ScpDecoderRAW*>(s.decoderPtr()), nullptr);
    EXPECT_EQ(s.getEncoding(), 0u);
    EXPECT_EQ(s.getValueType(), 0u);
    EXPECT_EQ(s.getResolution(), 1000u);
    EXPECT_EQ(s.getKeepAliveInterval(), 0u);
    EXPECT_FALSE(s.isKeepAliveTimeout());
    EXPECT_EQ(testHeap().liveBlocks("ScpSessionData::m_pDecoder"), 1u);

    // 500 differs from the default of 1000, so a second initialize that reset the settings would
    // show below.
    ASSERT_EQ(s.setResolution(500), 0u);
    ScpAbstractDecoder* decoder = s.decoderPtr();
    EXPECT_EQ(s.initialize(3), 0x80000000u);
    EXPECT_EQ(s.decoderPtr(), decoder);
    EXPECT_EQ(s.getResolution(), 500u);
    EXPECT_EQ(s.start(), 0u);
    EXPECT_TRUE(s.isEnabled());
}

TEST(ScpSessionData, SettersRefuseOutOfRangeValuesAndKeepTheOldOne) {
    TestClock clock;
    ScpSessionData s;
    ASSERT_EQ(s.initialize(1), 0u);
    // The name selects the setter and getter. An expected result of 0 means the value is taken;
    // another result means the old value has to survive.
    struct Row {
        const char* what;
        uint32 value;
        uint32 expected;
    };
    // The rows share one session and run in order. The last one leaves a keep-alive of 2000 ms,
    // which the timer checks after the loop depend on.
    const Row rows[] = {{"encoding", 2, 0x80000004u},   {"encoding", 1, 0},       {"valuetype", 2, 0x80000004u},
                        {"valuetype", 1, 0},            {"resolution", 99, 0x80000004u}, {"resolution", 100, 0},
                        {"keepalive", 1999, 0x80000004u}, {"keepalive", 2000, 0}};
    for (const Row& r : rows) {
        const std::string what = r.what;
        uint32 before = 0, after = 0, result = 0;
        if (what == "encoding") {
            before = s.getEncoding();
            result = s.setEncoding(r.value);
            after = s.getEncoding();
        } else if (what == "valuetype") {
            before = s.getValueType();
            result = s.setValueType(r.value);
            after = s.getValueType();
        } else if (what == "resolution") {
            before = s.getResolution();
            result = s.setResolution(r.value);
            after = s.getResolution();
        } else {
            before = s.getKeepAliveInterval();
            result = s.setKeepAliveInterval(r.value);
            after = s.getKeepAliveInterval();
        }
        EXPECT_EQ(result, r.expected) << r.what << " " << r.value;
        // For example, resolution 99 is refused and the getter still gives 1000, while 100 is
        // accepted and read back as 100.
        EXPECT_EQ(after, r.expected == 0 ? r.value : before) << r.what << " " << r.value;
    }
    // The keep-alive of 2000 ms set above runs out unless reset.
    clock.advance(1999);
    // The interval was set at 1000 and is now 1999 ms old, one short of the limit. The reset at
    // 2999 moves the end to 4999, so the next check at 4998 still passes and the last step of 1 ms
    // reaches it.
    EXPECT_FALSE(s.isKeepAliveTimeout());
    EXPECT_EQ(s.setKeepAliveTimerReset(), 0u);
    clock.advance(1999);
    EXPECT_FALSE(s.isKeepAliveTimeout());
    clock.advance(1);
    EXPECT_TRUE(s.isKeepAliveTimeout());
}

TEST(ScpSessionData, WithoutKeepAliveTheTimerNeverRunsOut) {
    TestClock clock;
    ScpSessionData s;
    ASSERT_EQ(s.initialize(1), 0u);
    EXPECT_EQ(s.setKeepAliveTimerReset(), 0x80000000u);
    // The largest positive signed 32-bit distance, so a signed comparison of times would not yet
    // have turned negative.
    clock.advance(0x7FFFFFFFu);
    EXPECT_FALSE(s.isKeepAliveTimeout());
}

TEST(ScpSessionData, FormatChangesBuildOneTokenizerAndStopReturnsToRaw) {
    ScpSessionData s;
    ASSERT_EQ(s.initialize(1), 0u);
    EXPECT_EQ(s.changeScpFormat(1), 0u);
    ScpAbstractDecoder* json = s.decoderPtr();
    // Asking for the current format again succeeds but keeps the same decoder, so pointers to it
    // stay valid.
    EXPECT_EQ(s.changeScpFormat(1), 0u);
    EXPECT_EQ(s.decoderPtr(), json);
    s.releaseReplacedDecoder();
    EXPECT_EQ(testHeap().liveBlocks("ScpSessionData::m_pDecoder"), 1u);
    // Encoding and keep-alive are moved off their defaults so that the return to 0 after stop
    // proves a reset.
    ASSERT_EQ(s.setEncoding(1), 0u);
    ASSERT_EQ(s.setKeepAliveInterval(5000), 0u);
    EXPECT_EQ(s.stop(), 0u);
    EXPECT_EQ(s.getScpFormat(), 0u);
    EXPECT_NE(dynamic_cast<ScpDecoderRAW*>(s.decoderPtr()), nullptr);
    EXPECT_EQ(s.getEncoding(), 0u);
    EXPECT_EQ(s.getKeepAliveInterval(), 0u);
    EXPECT_FALSE(s.isEnabled());
}

TEST(ScpSessionData, AReplacedTokenizerStaysReadableUntilReleased) {
    ScpSessionData s;
    ASSERT_EQ(s.initialize(1), 0u);
    ScpAbstractDecoder* raw = s.decoderPtr();
    ASSERT_EQ(feed(*raw, "scpmode format json\n"), ScpAbstractDecoder::kComplete);
    const UnicodeJointString& tokens = raw->getDataTable();
    EXPECT_EQ(s.changeScpFormat(1), 0u);
    EXPECT_NE(s.decoderPtr(), raw);
    // The command's tables are still intact after the change.
    EXPECT_EQ(tokensOf(*raw), (std::vector<std::string>{"scpmode", "format", "json"}));
    EXPECT_EQ(tokens.getPieceCount(), 3u);
    // Two blocks are live: the raw decoder waiting for release and the new one. After the release,
    // raw points to freed memory and must not be used.
    EXPECT_EQ(testHeap().liveBlocks("ScpSessionData::m_pDecoder"), 2u);
    s.releaseReplacedDecoder();
    EXPECT_EQ(testHeap().liveBlocks("ScpSessionData::m_pDecoder"), 1u);
}

TEST(ScpSessionData, AFailedTokenizerAllocationShowsAtStart) {
    ScpSessionData s;
    ASSERT_EQ(s.initialize(1), 0u);
    // Arms the very next allocation, which is that of the new decoder. The format change still
    // returns 0, so a caller learns of the failure from the null decoder or from start.
    testHeap().failAllocation(1);
    EXPECT_EQ(s.changeScpFormat(1), 0u);
    EXPECT_EQ(s.decoderPtr(), nullptr);
    EXPECT_EQ(s.start(), 0x80000000u);
}

// A client that leaves in the middle of a command must not hand it to the next client of the slot.
TEST(ScpSessionData, StopDropsAHalfReceivedCommand) {
    // Three states a parser can be left in: between tokens, after the first byte of a two-byte
    // UTF-8 character, and inside an open quote.
    const char* const leftovers[] = {"set A 0 0 ", "set A 0 0 \xC3", "set A 0 \"op"};
    for (const char* left : leftovers) {
        ScpSessionData s;
        ASSERT_EQ(s.initialize(1), 0u);
        ASSERT_EQ(s.start(), 0u);
        unsigned int consumed = 0;
        (void)feed(*s.decoderPtr(), left, &consumed);
        EXPECT_EQ(s.stop(), 0u);
        ASSERT_EQ(s.start(), 0u);
        // Had the first leftover survived, the line would complete as "set A 0 0 5" instead of the
        // single token "5".
        ASSERT_EQ(feed(*s.decoderPtr(), "5\n"), ScpAbstractDecoder::kComplete) << left;
        EXPECT_EQ(tokensOf(*s.decoderPtr()), std::vector<std::string>{"5"}) << left;
        s.releaseReplacedDecoder();
    }
}

TEST(ScpSessionData, MeterSubscriptionsRenewFillAndLapse) {
    TestClock clock;
    ScpSessionData s;
    ASSERT_EQ(s.initialize(2), 0u);
    EXPECT_EQ(s.setMeterStart(5, 100), 0u);
    // Starting an index that is already subscribed renews its entry instead of adding one, so the
    // pass finds one entry and a slot is left for 6.
    EXPECT_EQ(s.setMeterStart(5, 100), 0u);
    EXPECT_EQ(pass(s).size(), 1u);
    EXPECT_EQ(s.setMeterStart(6, 300), 0u);
    EXPECT_EQ(s.setMeterStart(7, 100), 0x80000005u);
    EXPECT_EQ(s.setMeterStart(5, 200), 0u);  // renewal of a full list

    // First due one interval after it was made; the renewal keeps the course of 100 ms.
    clock.advance(99);
    EXPECT_EQ(pass(s), (std::vector<std::pair<unsigned int, bool>>{{5, false}, {6, false}}));
    clock.advance(1);
    EXPECT_EQ(pass(s), (std::vector<std::pair<unsigned int, bool>>{{5, true}, {6, false}}));
    // From the report on the new interval of 200 ms applies.
    clock.advance(199);
    EXPECT_EQ(pass(s), (std::vector<std::pair<unsigned int, bool>>{{5, false}, {6, false}}));
    clock.advance(1);
    EXPECT_EQ(pass(s), (std::vector<std::pair<unsigned int, bool>>{{5, true}, {6, true}}));

    // Reported until 10 s after the last start; a step erases one lapsed subscription and
    // reports the next, so the second goes one pass later.
    clock.advance(10000 - 300 - 1);
    EXPECT_EQ(pass(s).size(), 2u);
    clock.advance(1);
    EXPECT_EQ(pass(s).size(), 1u);
    EXPECT_TRUE(pass(s).empty());
    // Index 7 was refused while the list was full; the lapsed entries have given their slots back.
    EXPECT_EQ(s.setMeterStart(7, 100), 0u);
    EXPECT_EQ(pass(s).size(), 1u);
}

TEST(ScpSessionData, SubscriptionsOutliveStopAndStopUnsubscribes) {
    TestClock clock;
    ScpSessionData s;
    ASSERT_EQ(s.initialize(2), 0u);
    ASSERT_EQ(s.setMeterStart(1, 100), 0u);
    ASSERT_EQ(s.setMeterStart(2, 100), 0u);
    EXPECT_EQ(s.stop(), 0u);
    EXPECT_EQ(pass(s).size(), 2u);
    EXPECT_EQ(s.setMeterStop(1), 0u);
    // Stopping an index that has no subscription counts as success.
    EXPECT_EQ(s.setMeterStop(9), 0u);
    // Not due, because the clock has not moved since the subscription was made.
    EXPECT_EQ(pass(s), (std::vector<std::pair<unsigned int, bool>>{{2, false}}));
    s.releaseReplacedDecoder();
}

TEST(ScpSessionData, CapacityZeroRefusesEverySubscription) {
    ScpSessionData s;
    // A capacity of 0 is a valid setup; subscriptions then get the same code as on a full list.
    ASSERT_EQ(s.initialize(0), 0u);
    EXPECT_EQ(s.setMeterStart(1, 100), 0x80000005u);
    EXPECT_TRUE(pass(s).empty());
}

TEST(ScpList, FillsTheLowestFreeSlotAndIteratesInInsertionOrder) {
    ScpList<int> list;
    EXPECT_EQ(list.push_back(1), 0x80000000u);  // no storage yet
    ASSERT_EQ(list.initialize(3), 0u);
    EXPECT_EQ(list.initialize(3), 0x80000000u);
    EXPECT_EQ(testHeap().liveBlocks("ScpList<T>::m_pObjects"), 1u);
    EXPECT_EQ(testHeap().liveBlocks("ScpList<T>::m_pListInfo"), 1u);
    ASSERT_EQ(list.push_back(10), 0u);
    ASSERT_EQ(list.push_back(20), 0u);
    ASSERT_EQ(list.push_back(30), 0u);
    EXPECT_EQ(list.push_back(40), 0x80000000u);
    // Remembers the address of the first slot, to be compared with where the newest entry lands.
    const int* slot0 = &*list.begin();
    // Erase returns the iterator to the following entry, here 20, so a loop can go on from it.
    auto it = list.erase(list.begin());  // frees slot 0
    EXPECT_EQ(*it, 20);
    ASSERT_EQ(list.push_back(40), 0u);
    std::vector<int> seen;
    const int* last = nullptr;
    for (auto i = list.begin(); i != list.end(); ++i) {
        seen.push_back(*i);
        last = &*i;
    }
    EXPECT_EQ(seen, (std::vector<int>{20, 30, 40}));
    EXPECT_EQ(last, slot0);  // the newest entry took the lowest free slot
    // Erasing the end iterator is harmless and gives the end back.
    EXPECT_EQ(list.erase(list.end()) == list.end(), true);
}

TEST(ScpList, RefusesWhatTheHeapCannotGive) {
    ScpList<int> a;
    EXPECT_EQ(a.initialize(0x1000000u), 0x80000000u);
    // The list needs two blocks, objects and list info. The first succeeds and the second fails,
    // and the list must then report a capacity of 0 rather than stay half built.
    testHeap().failAllocation(2);
    ScpList<int> b;
    EXPECT_EQ(b.initialize(4), 0x80000000u);
    EXPECT_EQ(b.capacity(), 0u);
}
