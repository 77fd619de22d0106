// Update accessors: the status table, lookups, announcements to "HUI", requests to "SlotControl",
// the pending list, registration and the end of update mode.
#include "updateaccessor_BasaltUpdateAccessor.h"

#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using BASALT::BasaltUpdateAccessor;
using BASALT::UpdateStatus;
using BASALT::UpdateTarget;
using tms_test::eventually;

namespace {

// Update accessors are driven from a worker thread inside a real thread tree, where the root holds
// the system parameters, and peers named "HUI" and "SlotControl" record what the accessors send. A
// test first calls initializeBasaltUpdate, then publishes "RunMode" 3 if it needs update mode;
// outside that mode setters only store. A setter or request gives 0 when done, 1 when its message
// was put on the accessor's pending list, and this value when refused or failed. Later passes send
// what is pending.
constexpr uint32 E_FAIL = 0x80000000u;

// A thread whose queue can be made to refuse, as a full one does after its retries.
class Peer : public tms_test::TestThread {
public:
    uint32 sendMessageWithWaiting(const TMS::AbstractMessage& m) override {
        // The refusal returns before the base class sees the message, so a refused message is
        // never recorded and a test can count only real deliveries.
        if (refuse.load()) return 0x80000006u;
        return tms_test::TestThread::sendMessageWithWaiting(m);
    }
    // Atomic because the test's thread sets it while the worker reads it during a send.
    std::atomic<bool> refuse{false};
};

std::string text(const TMS::AbstractMessage& m, const char* key) {
    const char* s = m.data(key).toString();
    return s ? s : "<none>";
}

// The keys come in the order of the message's map, so an expected list has to be written in that
// order.
std::vector<std::string> keys(const TMS::AbstractMessage& m) {
    std::vector<std::string> out;
    for (const auto& kv : m.arguments()) out.push_back(kv.first);
    return out;
}

// Gives each test a running root and worker. The two peers stay uninitialized until a test calls
// startPeer, so a test can also check what happens when the receiver is missing.
class UpdateAccessorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(oswrap_init(), 0u); }
    static void TearDownTestSuite() { (void)oswrap_exit(); }

    void SetUp() override {
        // What the hooks recorded outlives a test, and some tests count debug breaks, so each
        // starts from an empty record.
        hlib_test::resetHooks();
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        // The system information is registered while the root is stopped, before any thread runs
        // that reads or sets a parameter.
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        ASSERT_EQ(worker.initialize("Worker", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(worker.waitStatus(TMS::STOP), 0u);
        // The worker joins the tree before the root starts, because it is never started by itself:
        // the root's start brings it to RUN, which the wait below confirms.
        ASSERT_EQ(root.addThread(worker), 0u);
        ASSERT_EQ(root.start(none), 0u);
        ASSERT_TRUE(eventually([this] { return worker.status() == TMS::RUN; }));
    }
    void TearDown() override {
        (void)BASALT::finalizeBasaltUpdate();
        // A peer that no test started is still UNINITIALIZED and is skipped, and MissingOrBusyHui
        // releases its peer itself. The peers are not part of the root's tree, so releasing the
        // root does not stand in for this.
        for (Peer* p : {&hui, &slot})
            if (p->status() != TMS::UNINITIALIZED) (void)p->release();
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
    }

    // A peer stands alone: it is not added to the root and therefore needs its own start, after it
    // has reached STOP.
    void startPeer(Peer& p, const char* name) {
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(p.initialize(name, 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(p.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(p.start(none), 0u);
    }

    // Sets a system parameter from the worker and waits until the worker's own copy shows it.
    void publish(const char* name, uint32 value) {
        worker.runOnThread([&] {
            EXPECT_EQ(worker.setSysParam(name, 0, HVariant(value)), 0u);
            EXPECT_EQ(worker.flushSysParam(), 0u);
        });
        // The flush returns before the new value has come back to the worker. Without this wait an
        // accessor called next could still see the old mode.
        ASSERT_TRUE(eventually([&] { return sysParam(name) == value; }));
    }
    // A missing row or an invalid value gives 0xFFFFFFFF, which no test expects, so it cannot be
    // confused with a row that holds 0.
    uint32 sysParam(const char* name) {
        HVariant v;
        return worker.getSysParam(v, name, 0) == 0 && v.isValid() ? v.toUInt32() : 0xFFFFFFFFu;
    }
    // Runs fn on the worker and gives its result.
    uint32 onWorker(const std::function<uint32()>& fn) {
        // The start value differs from 0, 1 and E_FAIL, so a job that never ran is not taken for a
        // result. The job writes r by reference, which relies on runOnThread returning only after
        // the job has ended.
        uint32 r = 0xDEADu;
        worker.runOnThread([&] { r = fn(); });
        return r;
    }

    TMS::SystemThread root{5};
    tms_test::TestThread worker;
    Peer hui;
    Peer slot;
};

}  // namespace

TEST(UpdateAccessorTable, EveryTransitionAgainstTheTable) {
    // Rows: from; columns: to, in status order.
    const char* const allowed[9] = {
        "011101000",  // Invalid: None, WaitReady, Ready, EndSuccess
        "000000000",  // None
        "000100001",  // WaitReady: Ready, EndAbort
        "000010001",  // Ready: Updating, EndAbort
        "000001111",  // Updating: EndSuccess, EndFail, EndDead, EndAbort
        "000000000",  // EndSuccess
        "001100000",  // EndFail: WaitReady, Ready
        "000000000",  // EndDead
        "000000000",  // EndAbort
    };
    // The characters are indexed by target status: allowed[6][2] is '1', so EndFail may go back to
    // WaitReady. The diagonal is all '0', so setting the current status again is refused, and
    // column 0 is all '0', so nothing returns to Invalid.
    for (uint32 from = 0; from < 9; ++from) {
        for (uint32 to = 0; to < 9; ++to)
            EXPECT_EQ(BasaltUpdateAccessor::canChangeStatus(UpdateStatus(from), UpdateStatus(to)), allowed[from][to] == '1')
                << from << " -> " << to;
        // Status 9 is one past the last and must be refused from every status, not looked up
        // beyond the row.
        EXPECT_FALSE(BasaltUpdateAccessor::canChangeStatus(UpdateStatus(from), UpdateStatus(9)));
    }
    const char* const names[] = {"Invalid",    "None",    "WaitReady", "Ready",   "Updating",
                                 "EndSuccess", "EndFail", "EndDead",   "EndAbort"};
    for (uint32 s = 0; s < 9; ++s) EXPECT_STREQ(BASALT::updateStatusName(UpdateStatus(s)), names[s]);
}

TEST_F(UpdateAccessorTest, TargetTextsArePrefixFreeAndNameTheirRows) {
    // Lookup by text accepts a longer text that begins with a target's text, so "DSPX" finds the
    // DSP. If one target's text began with another's, such a lookup would be ambiguous. Both
    // orders of each pair are tried, since only the head of ta is compared.
    for (uint32 a = 0; a < 9; ++a)
        for (uint32 b = 0; b < 9; ++b) {
            if (a == b) continue;
            const std::string ta = BASALT::updateTargetText(UpdateTarget(a));
            const std::string tb = BASALT::updateTargetText(UpdateTarget(b));
            EXPECT_NE(ta.compare(0, tb.size(), tb), 0) << ta << " begins with " << tb;
        }
    // The rows the system information holds: the sub-modules, the FPGA, the DSP, the further module.
    for (uint32 t = 0; t < 9; ++t) {
        const std::string key = std::string("UpdateState/") + BASALT::updateTargetText(UpdateTarget(t));
        HVariant v;
        // A row exists only if the call succeeds and also yields a valid value; either one alone
        // is not enough.
        const bool row = worker.getSysParam(v, key.c_str(), 0) == 0 && v.isValid();
        const bool expected = t != BASALT::UPDATE_TARGET_MAIN && t != BASALT::UPDATE_TARGET_CARD &&
                              t != BASALT::UPDATE_TARGET_DANTE;
        EXPECT_EQ(row, expected) << key;
    }
    EXPECT_STREQ(BASALT::updateTargetText(BASALT::UPDATE_TARGET_NONE), "");
}

TEST_F(UpdateAccessorTest, LookupsNeverAnswerNull) {
    // Before the accessors exist every lookup gives the null accessor (status "Invalid").
    worker.runOnThread([] {
        // The targets are 0 to 8; 9 is included to show that a number past them is answered the
        // same way.
        for (uint32 t = 0; t < 10; ++t) {
            BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(UpdateTarget(t));
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->isValid());
            EXPECT_EQ(a->getTargetType(), BASALT::UPDATE_TARGET_NONE);
            EXPECT_EQ(a->getStatus(), BASALT::UPDATE_STATUS_INVALID);
        }
    });
    // Asking too early is an ordinary case for the accessors and must not raise a debug break.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    worker.runOnThread([] {
        for (uint32 t = 0; t < 9; ++t) {
            BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(UpdateTarget(t));
            EXPECT_TRUE(a->isValid());
            EXPECT_EQ(a->getTargetType(), UpdateTarget(t));
            EXPECT_EQ(BasaltUpdateAccessor::get(BASALT::updateTargetText(UpdateTarget(t))), a);
        }
        BasaltUpdateAccessor* dsp = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_DSP);
        // Only the beginning has to match, in a plain text as in a variant; "DS" below is too
        // short and finds nothing.
        EXPECT_EQ(BasaltUpdateAccessor::get("DSPX"), dsp);
        EXPECT_EQ(BasaltUpdateAccessor::get(HVariant("DSP2", 8)), dsp);
        TMS::AbstractMessage m(0);
        (void)m.addData("Target", "DSP");
        EXPECT_EQ(BasaltUpdateAccessor::get(m), dsp);
        BasaltUpdateAccessor* none = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_NONE);
        EXPECT_FALSE(none->isValid());
        // A text that is too short, a null pointer, a variant that holds a number, a target out of
        // range and a message without "Target" all give the same null accessor, so callers can use
        // the result without a null check.
        for (BasaltUpdateAccessor* a : {BasaltUpdateAccessor::get("DS"), BasaltUpdateAccessor::get(static_cast<const char*>(nullptr)),
                                        BasaltUpdateAccessor::get(HVariant(7u)), BasaltUpdateAccessor::get(UpdateTarget(42)),
                                        BasaltUpdateAccessor::get(TMS::AbstractMessage(0))})
            EXPECT_EQ(a, none);
        // The null accessor's own getters answer as any other's.
        EXPECT_FALSE(none->getLastError().isValid());
        EXPECT_FALSE(none->getUpdateInfo("Denominator").isValid());
        EXPECT_TRUE(none->getUpdateInfoMap().empty());
    });
}

TEST_F(UpdateAccessorTest, OutsideUpdateModeSettersStoreAndSendNothing) {
    startPeer(hui, "HUI");
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_FPGA);
    // The accessor starts as Invalid, from which the table allows a direct step to Ready.
    EXPECT_EQ(onWorker([&] { return a->setStatus(BASALT::UPDATE_STATUS_READY); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setProgress(3, 10); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setAbortEnable(true); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant(-5)); }), 0u);
    worker.runOnThread([&] {
        EXPECT_FALSE(a->isUpdateMode());
        EXPECT_EQ(a->getStatus(), BASALT::UPDATE_STATUS_READY);
        unsigned n = 0, d = 0;
        EXPECT_EQ(a->getProgress(n, d), 0u);
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(d, 10u);
        EXPECT_EQ(a->getNumerator(), 3u);
        EXPECT_EQ(a->getDenominator(), 10u);
        EXPECT_TRUE(a->isAbortEnable());
        EXPECT_EQ(a->getLastError().toInt32(), -5);
    });
    // Refused changes: a transition outside the table, a status beyond the last, an invalid error.
    EXPECT_EQ(onWorker([&] { return a->setStatus(BASALT::UPDATE_STATUS_NONE); }), E_FAIL);
    // A value past the last status is refused like a forbidden transition, and the stored status
    // stays.
    EXPECT_EQ(onWorker([&] { return a->setStatus(UpdateStatus(9)); }), E_FAIL);
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant()); }), E_FAIL);
    // The refused invalid error did not overwrite the earlier one.
    EXPECT_EQ(a->getLastError().toInt32(), -5);
    // The empty job goes through the peer's queue behind anything sent before it. Once it has run,
    // an empty record proves that nothing was sent, not merely that nothing has arrived yet.
    hui.runOnThread([] {});
    EXPECT_TRUE(hui.received().empty());
}

TEST_F(UpdateAccessorTest, AnnouncementsReachHuiInUpdateMode) {
    startPeer(hui, "HUI");
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    // From here on each change is announced; the same calls without this line would only store.
    publish("RunMode", 3);
    BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_MODULE_B);
    EXPECT_EQ(onWorker([&] { return a->isUpdateMode() ? 1u : 0u; }), 1u);
    // The first status change starts from Invalid, which is why the message checked below carries
    // "Invalid" as "Prev".
    EXPECT_EQ(onWorker([&] { return a->setStatus(BASALT::UPDATE_STATUS_WAIT_READY); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setProgress(1, 4); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setProgress(1, 4); }), 0u);  // unchanged: nothing sent
    EXPECT_EQ(onWorker([&] { return a->setAbortEnable(true); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setAbortEnable(true); }), 0u);  // unchanged: nothing sent
    EXPECT_EQ(onWorker([&] { return a->setAbortEnable(false); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant(7u)); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant("bad image", 100)); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant(2.5f)); }), 0u);
    const unsigned char bytes[3] = {1, 2, 3};
    EXPECT_EQ(onWorker([&] { return a->setError(HVariant(bytes, 3)); }), 0u);
    // Eight messages are due: one status, one progress, two for the abort flag and four errors.
    // The two repeated calls add none.
    ASSERT_TRUE(eventually([&] { return hui.received().size() == 8; }));
    // A surplus message could still be queued when the count reaches eight; the empty job lets it
    // arrive, so the exact count below would catch it.
    hui.runOnThread([] {});
    const std::vector<TMS::AbstractMessage> got = hui.received();
    ASSERT_EQ(got.size(), 8u);
    for (const TMS::AbstractMessage& m : got) {
        EXPECT_EQ(m.messageType(), TMS::MESSAGE_USER);
        EXPECT_EQ(m.messageId(), 0x20000001u);
        EXPECT_EQ(text(m, "Target"), "ModuleB");
    }
    typedef std::vector<std::string> K;
    EXPECT_EQ(text(got[0], "CommandName"), "Status");
    EXPECT_EQ(text(got[0], "Prev"), "Invalid");
    EXPECT_EQ(text(got[0], "Current"), "WaitReady");
    // The map sorts its keys, so "Current" comes before "Prev" although the list says nothing
    // about the order in which they were added.
    EXPECT_EQ(keys(got[0]), (K{"CommandName", "Current", "Prev", "Target"}));
    EXPECT_EQ(text(got[1], "CommandName"), "Progress");
    EXPECT_EQ(got[1].data("Numerator"), HVariant(1u));
    EXPECT_EQ(got[1].data("Denominator"), HVariant(4u));
    EXPECT_EQ(text(got[2], "CommandName"), "Enable");
    EXPECT_EQ(text(got[2], "Type"), "Abort");
    EXPECT_EQ(text(got[2], "Value"), "Enable");
    EXPECT_EQ(text(got[3], "Value"), "Disable");
    EXPECT_EQ(text(got[4], "CommandName"), "Error");
    // The reason keeps the type of the error that was set: unsigned number, text, float or bytes,
    // in the order of the calls.
    EXPECT_EQ(got[4].data("Reason"), HVariant(7u));
    EXPECT_EQ(text(got[5], "Reason"), "bad image");
    EXPECT_EQ(got[6].data("Reason"), HVariant(2.5f));
    EXPECT_EQ(got[7].data("Reason"), HVariant(bytes, 3));
}

TEST_F(UpdateAccessorTest, MissingOrBusyHui) {
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    publish("RunMode", 3);
    BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_DSP);
    // No "HUI": a debug break and a failure, the value stored all the same.
    hlib_test::resetHooks();
    // A missing receiver is a failure and leaves nothing pending, unlike a receiver that refuses,
    // whose message is kept for later.
    EXPECT_EQ(onWorker([&] { return a->setProgress(1, 2); }), E_FAIL);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
    EXPECT_EQ(a->getNumerator(), 1u);
    EXPECT_TRUE(a->pendingMessages().empty());

    // A "HUI" that refuses: the announcement waits in the list and a later pass delivers it.
    startPeer(hui, "HUI");
    hui.refuse = true;
    // The result 1 tells the caller that the value is stored and the message is waiting, so it
    // should not be sent again.
    EXPECT_EQ(onWorker([&] { return a->setProgress(2, 2); }), 1u);
    ASSERT_EQ(a->pendingMessages().size(), 1u);
    // An entry pairs the receiver's name with the message. The thread is looked up again when the
    // entry is sent, so it may have gone by then.
    EXPECT_EQ(a->pendingMessages().front().first, "HUI");
    // Still refused: re-queued, one entry a pass.
    EXPECT_EQ(onWorker([&] { return a->sendPendingMessage(); }), 0u);
    EXPECT_EQ(a->pendingMessages().size(), 1u);
    hui.refuse = false;
    // The cyclic call serves the accessors' pending lists, so no accessor has to be named here.
    EXPECT_EQ(onWorker([] { return BASALT::cyclicProcessBasaltUpdate(); }), 0u);
    EXPECT_TRUE(a->pendingMessages().empty());
    ASSERT_TRUE(eventually([&] { return hui.received().size() == 1; }));
    EXPECT_EQ(text(hui.received()[0], "CommandName"), "Progress");
    // Progress 1 of 2 failed while there was no "HUI" and was never queued, so the only message to
    // arrive is 2 of 2.
    EXPECT_EQ(hui.received()[0].data("Numerator"), HVariant(2u));
    EXPECT_EQ(onWorker([&] { return a->sendPendingMessage(); }), 0u);  // nothing left

    // An entry for a thread that no longer runs is dropped.
    hui.refuse = true;
    EXPECT_EQ(onWorker([&] { return a->setProgress(3, 3); }), 1u);
    hui.refuse = false;  // the release goes through the same queue
    ASSERT_EQ(hui.release(), 0u);
    // Releasing the peer does not touch the list; the entry stays until the next pass finds no
    // running thread.
    ASSERT_EQ(a->pendingMessages().size(), 1u);
    EXPECT_EQ(onWorker([&] { return a->sendPendingMessage(); }), 0u);
    EXPECT_TRUE(a->pendingMessages().empty());
}

TEST_F(UpdateAccessorTest, StartAndAbortRequests) {
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_CARD);
    // Deferred: queued whatever the mode.
    EXPECT_EQ(onWorker([&] { return a->requestStart(true); }), 1u);
    // Not deferred outside update mode: refused.
    EXPECT_EQ(onWorker([&] { return a->requestAbort(false); }), E_FAIL);
    publish("RunMode", 3);
    // No "SlotControl": a debug break.
    hlib_test::resetHooks();
    // As with "HUI", a missing receiver fails at once and queues nothing, so the pending list
    // still holds only the deferred start.
    EXPECT_EQ(onWorker([&] { return a->requestAbort(false); }), E_FAIL);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
    startPeer(slot, "SlotControl");
    EXPECT_EQ(onWorker([&] { return a->requestAbort(false); }), 0u);
    slot.refuse = true;
    EXPECT_EQ(onWorker([&] { return a->requestStart(false); }), 1u);
    // The two entries are the deferred start from the beginning and the start just refused.
    ASSERT_EQ(a->pendingMessages().size(), 2u);
    slot.refuse = false;
    // A pass handles one entry, so two entries need two passes.
    EXPECT_EQ(onWorker([&] { return a->sendPendingMessage(); }), 0u);
    EXPECT_EQ(onWorker([&] { return a->sendPendingMessage(); }), 0u);
    EXPECT_TRUE(a->pendingMessages().empty());
    ASSERT_TRUE(eventually([&] { return slot.received().size() == 3; }));
    const std::vector<TMS::AbstractMessage> got = slot.received();
    // The abort was sent directly and overtakes the deferred start, although that was requested
    // first. The two starts then follow from the list.
    const char* const types[] = {"Abort", "Start", "Start"};
    for (size_t i = 0; i < got.size(); ++i) {
        // Requests to "SlotControl" carry 0x20000000, while announcements to "HUI" carry
        // 0x20000001.
        EXPECT_EQ(got[i].messageId(), 0x20000000u);
        EXPECT_EQ(text(got[i], "CommandName"), "Request");
        EXPECT_EQ(text(got[i], "Target"), "CARD");
        EXPECT_EQ(text(got[i], "Type"), types[i]);
    }
    // A request from a thread that is not running is refused.
    EXPECT_EQ(a->requestStart(false), E_FAIL);
}

TEST_F(UpdateAccessorTest, Registration) {
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    BasaltUpdateAccessor* mainAccessor = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_MAIN);
    BasaltUpdateAccessor* dsp = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_DSP);
    BasaltUpdateAccessor* fpga = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_FPGA);
    BasaltUpdateAccessor::InfoMap info{{"Denominator", HVariant(40u)}, {"Version", HVariant("1.2", 10)}};
    // Not from a running thread; not for a target without a row.
    EXPECT_EQ(dsp->registerUpdateInfo(true, info), E_FAIL);
    EXPECT_EQ(onWorker([&] { return mainAccessor->registerUpdateInfo(false, info); }), E_FAIL);
    EXPECT_EQ(onWorker([&] { return dsp->registerUpdateInfo(true, info); }), 0u);
    // The row tells how a target registered: 2 with information, 1 without, and 0 while it has
    // not. It changes asynchronously, hence the wait.
    ASSERT_TRUE(eventually([&] { return sysParam("UpdateState/DSP") == 2; }));
    // The denominator is taken from the map, so progress has its total before the first
    // setProgress call.
    EXPECT_EQ(dsp->getDenominator(), 40u);
    EXPECT_EQ(std::string(dsp->getUpdateInfo("Version").toString()), "1.2");
    EXPECT_FALSE(dsp->getUpdateInfo("Missing").isValid());
    EXPECT_EQ(onWorker([&] { return dsp->registerUpdateInfo(false, {}); }), E_FAIL);  // registered already

    // Without information: 1, the map untouched.
    EXPECT_EQ(onWorker([&] { return fpga->registerUpdateInfo(false, info); }), 0u);
    ASSERT_TRUE(eventually([&] { return sysParam("UpdateState/FPGA") == 1; }));
    EXPECT_TRUE(fpga->getUpdateInfoMap().empty());

    // A denominator missing or not a whole number: refused, flag and map kept, the row unwritten.
    BasaltUpdateAccessor* modA = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_MODULE_A);
    // In turn: no denominator, a number given as text, a fraction and a negative number.
    const BasaltUpdateAccessor::InfoMap bad[] = {
        {{"Version", HVariant("2", 10)}},
        {{"Denominator", HVariant("40", 10)}},
        {{"Denominator", HVariant(4.5f)}},
        {{"Denominator", HVariant(-1)}},
    };
    for (const BasaltUpdateAccessor::InfoMap& m : bad) {
        EXPECT_EQ(onWorker([&] { return modA->registerUpdateInfo(true, m); }), E_FAIL);
        // The map is stored even though the registration is refused, so it holds the one entry of
        // the latest attempt, while the denominator stays 0.
        EXPECT_EQ(modA->getUpdateInfoMap().size(), m.size());
        EXPECT_EQ(modA->getDenominator(), 0u);
    }
    // Lets whatever is already queued for the worker run first, so that a row written by mistake
    // would show.
    worker.runOnThread([] {});
    EXPECT_EQ(sysParam("UpdateState/ModuleA"), 0u);
    // A signed 9 is accepted where -1 was not. The refused attempts left the row at 0, so the
    // target can still register.
    EXPECT_EQ(onWorker([&] { return modA->registerUpdateInfo(true, {{"Denominator", HVariant(9)}}); }), 0u);
    EXPECT_EQ(modA->getDenominator(), 9u);
}

TEST_F(UpdateAccessorTest, TheLastTargetToSucceedEndsUpdateMode) {
    // In update mode the setters announce to "HUI"; without this peer they would return a failure
    // instead of 0.
    startPeer(hui, "HUI");
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    publish("RunMode", 3);
    BasaltUpdateAccessor* dsp = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_DSP);
    BasaltUpdateAccessor* fpga = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_FPGA);
    BasaltUpdateAccessor* card = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_CARD);
    // Both targets take the full path, Invalid to Ready to Updating, because the table allows no
    // direct step from Invalid to Updating.
    for (BasaltUpdateAccessor* a : {dsp, fpga}) {
        EXPECT_EQ(onWorker([&] { return a->setStatus(BASALT::UPDATE_STATUS_READY); }), 0u);
        EXPECT_EQ(onWorker([&] { return a->setStatus(BASALT::UPDATE_STATUS_UPDATING); }), 0u);
    }
    // A target with status None does not hold update mode open, and neither do the targets still
    // at Invalid.
    EXPECT_EQ(onWorker([&] { return card->setStatus(BASALT::UPDATE_STATUS_NONE); }), 0u);
    // One still updating: update mode stays.
    EXPECT_EQ(onWorker([&] { return dsp->setStatus(BASALT::UPDATE_STATUS_END_SUCCESS); }), 0u);
    worker.runOnThread([] {});
    // The FPGA is still Updating, so the DSP's success alone must leave the mode at 3.
    EXPECT_EQ(sysParam("RunMode"), 3u);
    EXPECT_EQ(onWorker([&] { return fpga->setStatus(BASALT::UPDATE_STATUS_END_SUCCESS); }), 0u);
    // The second success leaves no target updating, and the accessor itself sets "RunMode" back to
    // 0; the new value reaches the worker a little later.
    ASSERT_TRUE(eventually([&] { return sysParam("RunMode") == 0; }));
    // Statuses after the end accept no change.
    EXPECT_EQ(onWorker([&] { return fpga->setStatus(BASALT::UPDATE_STATUS_READY); }), E_FAIL);
}

TEST_F(UpdateAccessorTest, ConcurrentSettersAndReaders) {
    ASSERT_EQ(BASALT::initializeBasaltUpdate(), 0u);
    BasaltUpdateAccessor* a = BasaltUpdateAccessor::get(BASALT::UPDATE_TARGET_MODULE_C);
    const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
    tms_test::TestThread t1, t2, reader;
    int n = 0;
    // These threads are outside the root's tree, so each is started here and released at the end.
    for (tms_test::TestThread* t : {&t1, &t2, &reader}) {
        const char* names[] = {"T1", "T2", "Reader"};
        ASSERT_EQ(t->initialize(names[n++], 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(t->waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(t->start(none), 0u);
    }
    // Counts finished jobs: the reader runs until both writers have added one, then adds its own,
    // so 3 means that all have ended.
    std::atomic<int> done{0};
    std::atomic<uint32> seen{0};
    ASSERT_EQ(t1.postJob([&] {
        for (unsigned i = 0; i < 2000; ++i) (void)a->setProgress(i, 2000);
        ++done;
    }), 0u);
    ASSERT_EQ(t2.postJob([&] {
        (void)a->setStatus(BASALT::UPDATE_STATUS_READY);
        // Each round goes from Ready to Updating to EndFail and back to Ready, steps the table
        // allows, so it can repeat without end and always finishes at Ready.
        for (unsigned i = 0; i < 1000; ++i) {
            (void)a->setStatus(BASALT::UPDATE_STATUS_UPDATING);
            (void)a->setStatus(BASALT::UPDATE_STATUS_END_FAIL);
            (void)a->setStatus(BASALT::UPDATE_STATUS_READY);
            (void)a->setAbortEnable(i % 2 == 0);
        }
        ++done;
    }), 0u);
    ASSERT_EQ(reader.postJob([&] {
        while (done.load() < 2) {
            unsigned num = 0, den = 0;
            (void)a->getProgress(num, den);
            // Adding the values up makes use of every read; the sum itself is not checked, since
            // it depends on timing.
            seen += a->getStatus() + (a->isAbortEnable() ? 1u : 0u) + num;
        }
        ++done;
    }), 0u);
    // The jobs use locals of this test by reference, so it must not go on to its end before all
    // three are done.
    ASSERT_TRUE(eventually([&] { return done.load() == 3; }));
    // Only t1 sets progress, so its last call, 1999 of 2000, must stand whatever t2 did in
    // between.
    EXPECT_EQ(a->getNumerator(), 1999u);
    EXPECT_EQ(a->getStatus(), BASALT::UPDATE_STATUS_READY);
    for (tms_test::TestThread* t : {&t1, &t2, &reader}) EXPECT_EQ(t->release(), 0u);
}
