/*
 * Exercises the functions that keep two component databases, "Component" and "ComponentFT", in
 * step: creating, resizing and destroying a component, seeding its delays, resetting status
 * values, naming ports and handing out accessors. Most tests create a component through the
 * function under test and then read both databases directly, looking up the index in each. Delay
 * seeding also needs a configuration in the audio-configuration store, which is a singleton and
 * must be released after the test. The last test takes the databases away and checks what the same
 * functions answer then.
 */
#include "kestrel_Config.h"

#include "kestrel_AudioConfig.h"
#include "kestrel_ComponentDBFixture.h"
#include "kestrel_KRVDManagerAccessor.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace kestrel_test;

namespace {

// The name under which breaks from the tested functions are recorded; it has no file extension and
// must match exactly.
char const* const kSrc = "lib/kestrel/manager/config/kestrel_Config";
// The failure code that resizing returns when the databases are gone. It differs from kFail, which
// creating and naming return in the same situation.
constexpr uint32 kNullDBWrite = 0x80080000u;

// Adds the audio-configuration store to the two databases, but initialises it just for the tests
// that call storeFrameDelays().
class ConfigFunctions : public ComponentDatabases {
protected:
    void TearDown() override {
        // Clearing comes before finalising, because a finalised store refuses to clear and keeps
        // its contents for the next test.
        if (m_audioConfig) {
            (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
            (void)KESTREL::AudioConfigDB::singleton().finalize();
        }
        // An override replaces the base teardown, so it has to be called explicitly or the
        // databases would stay behind.
        ComponentDatabases::TearDown();
    }

    // Stores a configuration whose components carry these frame delays.
    void storeFrameDelays(std::vector<std::pair<uint32, std::vector<uint32>>> const& components) {
        KESTREL::AudioConfigDB& store = KESTREL::AudioConfigDB::singleton();
        ASSERT_EQ(0u, store.initialize());
        // Set as soon as initialize() succeeds, so the store is released even if storing the
        // configuration fails afterwards.
        m_audioConfig = true;
        KESTREL::AudioConfig config;
        // The list order is kept and a uniqID may appear twice, which the seeding test uses to see
        // which record wins.
        for (auto const& [uniqID, delays] : components) {
            KESTREL::AudioConfigComponent component;
            component.uniqID = uniqID;
            component.name = "Probe";
            component.majorVersion = 1;
            component.numX = 4;
            component.numY = 1;
            component.frameDelayParameters = delays;
            config.components.push_back(component);
        }
        ASSERT_EQ(0u, store.setAudioConfig(config));
    }

    // Reads the delays at X 0 to 3, so the component must have at least four X elements for the
    // result to mean anything.
    static std::vector<uint32> delays(PDB::IParameterDB& d, uint32 uniqID) {
        std::vector<uint32> out;
        for (uint32 x = 0; x < 4; ++x) {
            out.push_back(u32(d, uniqID, kDelay, x));
        }
        return out;
    }

    bool m_audioConfig = false;
};

TEST_F(ConfigFunctions, CreatesTheVelumComponentInBoth) {
    loadVelum();
    // 128 by 64 is accepted, while an X of 129 is refused further down.
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(1, "Velum", 1, 128, 64, 0));
    for (PDB::IParameterDB* d : {&db(), &dbFT()}) {
        SCOPED_TRACE(d->name());
        uint32 const c = indexIn(*d, 1);
        ASSERT_NE(0xFFFFFFFFu, c);
        EXPECT_EQ(224u, d->addressNum(c));
        EXPECT_EQ("Velum", d->componentName(c));
        EXPECT_EQ(128u, d->componentInfo(c).numX());
        EXPECT_EQ(64u, d->componentInfo(c).numY());
    }
    // Present already, in both: refused, and neither loses the one it holds.
    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(1, "Velum", 1, 128, 64, 0));
    EXPECT_TRUE(holds(db(), 1));
    EXPECT_TRUE(holds(dbFT(), 1));

    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(2, "Velum", 1, 129, 64, 0)); // out of range
    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(2, "Velum", 2, 1, 1, 0));    // no such version
    EXPECT_FALSE(holds(db(), 2));
    EXPECT_FALSE(holds(dbFT(), 2));
    // The refusals above may have recorded breaks of their own; from here the count covers the
    // null name alone.
    hlib_test::resetHooks();
    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(2, nullptr, 1, 1, 1, 0));
    EXPECT_EQ(1u, breaksIn(kSrc));

    EXPECT_EQ(0u, KESTREL::destroyComponentParameterDB(1));
    EXPECT_FALSE(holds(db(), 1));
    EXPECT_FALSE(holds(dbFT(), 1));
}

// Frame delays are seeded only for 100000 to 109999, from the stored configuration's record.
TEST_F(ConfigFunctions, SeedsFrameDelaysOfDelayComponents) {
    // Three delays for components with four X elements, so the last element must stay at its
    // default of 0.
    std::vector<uint32> const listed = {11, 22, 33};
    // 99999 and 110000 lie just outside the range and have delays on record, so zeros there come
    // from the range check and not from a missing record. 100000 is listed twice, with different
    // delays.
    storeFrameDelays({{99999, listed},
                      {100000, listed},
                      {109999, {7, 8, 9, 10}},
                      {110000, listed},
                      {100001, {}},
                      {100000, {1, 1, 1}}});
    struct Row {
        uint32 uniqID;
        std::vector<uint32> expected;
    } const rows[] = {
        {99999, {0, 0, 0, 0}},   {100000, {11, 22, 33, 0}}, // the first record of the uniqID
        {109999, {7, 8, 9, 10}}, {110000, {0, 0, 0, 0}},
        {100001, {0, 0, 0, 0}},  {100002, {0, 0, 0, 0}}, // listed without delays; not listed
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.uniqID);
        // The record is found by uniqID while the component is being created, so the configuration
        // has to be stored first.
        ASSERT_EQ(0u, KESTREL::createComponentParameterDB(row.uniqID, "Probe", 1, 4, 1, 0));
        EXPECT_EQ(row.expected, delays(db(), row.uniqID));
        EXPECT_EQ(row.expected, delays(dbFT(), row.uniqID));
    }
    uint8 factor = 0;
    HVariant value;
    ASSERT_EQ(0u, db().getVariant(value, indexIn(db(), 100000), kDelay, 0, 0, &factor, 0));
    // The seeded value carries 255, the same number that these tests pass last to setUInt32. The
    // variable started at 0, so the 255 came from the call.
    EXPECT_EQ(255u, factor);
}

// A component that only one database accepts is taken out of it again, so the two stay in step.
TEST_F(ConfigFunctions, PartialAddLeavesNeitherHoldingIt) {
    // Both directions are tried, as the database that refuses may be the first or the second one
    // to be asked.
    for (bool ftFirst : {true, false}) {
        SCOPED_TRACE(ftFirst);
        uint32 const uniqID = ftFirst ? 5 : 6;
        PDB::IParameterDB& taken = ftFirst ? dbFT() : db();
        PDB::IParameterDB& other = ftFirst ? db() : dbFT();
        // Created two wide, while the later request asks for four, so the width tells afterwards
        // whose component is still there.
        ASSERT_EQ(0u, taken.addComponent(PDB::UniqId(uniqID), "Probe", 1, 2, 1, 0));
        // 42 differs from the default of 5, so a component that was removed and added again would
        // be noticed.
        ASSERT_EQ(0u, taken.setUInt32(indexIn(taken, uniqID), kVol, 0, 0, 42, 255));

        // One database takes the component and the other already has it. The call fails as a whole
        // and has to remove just the one it added itself.
        EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(uniqID, "Probe", 1, 4, 1, 0));
        EXPECT_FALSE(holds(other, uniqID));
        // The component that was there before is the earlier owner's, untouched.
        ASSERT_TRUE(holds(taken, uniqID));
        EXPECT_EQ(2u, taken.componentInfo(indexIn(taken, uniqID)).numX());
        EXPECT_EQ(42u, u32(taken, uniqID, kVol, 0));
    }
}

TEST_F(ConfigFunctions, ResizeWaitsUntilNoThreadUsesTheComponent) {
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(9, "Probe", 1, 4, 1, 0));
    // Two promises fix the order: the resize is tried after the thread has begun its use, and the
    // use ends after the refusal was checked.
    std::promise<void> begun;
    std::promise<void> end;
    std::thread user([&] {
        EXPECT_EQ(0u, KESTREL::beginUseComponentParameterDBByThread(9));
        begun.set_value();
        end.get_future().wait();
        // The use is ended by the thread that began it.
        EXPECT_EQ(0u, KESTREL::endUseComponentParameterDBByThread(9));
    });
    begun.get_future().wait();
    hlib_test::resetHooks();
    // The call returns a failure at once and does not block. If it waited for the user, the test
    // would hang, because the promise that lets the user finish is fulfilled further down.
    EXPECT_EQ(kFail, KESTREL::resizeComponentParameterDB(9, 8, 2, true));
    EXPECT_EQ(1u, breaksIn(kSrc));
    // A refused resize must leave both databases at the old size, not just the one tried first.
    EXPECT_EQ(4u, db().componentInfo(indexIn(db(), 9)).numX());
    EXPECT_EQ(4u, dbFT().componentInfo(indexIn(dbFT(), 9)).numX());
    end.set_value();
    // Joining guarantees that the use has ended before the second attempt; fulfilling the promise
    // alone would not.
    user.join();

    EXPECT_EQ(0u, KESTREL::resizeComponentParameterDB(9, 8, 2, true));
    for (PDB::IParameterDB* d : {&db(), &dbFT()}) {
        SCOPED_TRACE(d->name());
        EXPECT_EQ(8u, d->componentInfo(indexIn(*d, 9)).numX());
        EXPECT_EQ(2u, d->componentInfo(indexIn(*d, 9)).numY());
    }
    // X may be at most 8. Only failure as such is checked here, not a particular code.
    EXPECT_TRUE(HLIB_FAILED(KESTREL::resizeComponentParameterDB(9, 9, 1, true))); // out of range
}

// The two databases may hold a component at different indexes: each call looks it up in each.
TEST_F(ConfigFunctions, EachDatabaseUsesItsOwnIndex) {
    storeFrameDelays({{100005, {5, 6, 7, 8}}});
    // Put into "ComponentFT" alone, so that the next component gets a different index there than
    // in "Component".
    ASSERT_EQ(0u, dbFT().addComponent(PDB::UniqId(900), "Probe", 1, 4, 1, 0));
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(100005, "Probe", 1, 4, 1, 0));
    // The precondition of the whole test: with equal indexes, a function that used one index for
    // both databases would pass unnoticed.
    ASSERT_NE(indexIn(db(), 100005), indexIn(dbFT(), 100005));
    EXPECT_EQ((std::vector<uint32>{5, 6, 7, 8}), delays(dbFT(), 100005));
    // Component 900 is the one that would receive the delays if the index from the wrong database
    // were used.
    EXPECT_EQ((std::vector<uint32>{0, 0, 0, 0}), delays(dbFT(), 900));

    EXPECT_EQ(0u, KESTREL::resizeComponentParameterDB(100005, 2, 3, true));
    EXPECT_EQ(2u, dbFT().componentInfo(indexIn(dbFT(), 100005)).numX());
    EXPECT_EQ(3u, dbFT().componentInfo(indexIn(dbFT(), 100005)).numY());
    EXPECT_EQ(4u, dbFT().componentInfo(indexIn(dbFT(), 900)).numX());
    EXPECT_EQ(1u, dbFT().componentInfo(indexIn(dbFT(), 900)).numY());

    // X 1 is still valid after the resize to two X elements.
    EXPECT_EQ(0u, KESTREL::setUserPortNameParam(100005, kStr, 1, 0, "Out"));
    HVariant text;
    ASSERT_EQ(0u, dbFT().getVariant(text, indexIn(dbFT(), 100005), kStr, 1, 0, nullptr, 0));
    EXPECT_STREQ("Out", text.toString());
    // The neighbour still reads its default text at the same address and element, so the name did
    // not land there.
    ASSERT_EQ(0u, dbFT().getVariant(text, indexIn(dbFT(), 900), kStr, 1, 0, nullptr, 0));
    EXPECT_STREQ("abcdefg", text.toString());
}

TEST_F(ConfigFunctions, StatusResetTouchesOnlyReadOnlyVolatileAddresses) {
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(3, "Probe", 1, 4, 1, 0));
    for (PDB::IParameterDB* d : {&db(), &dbFT()}) {
        uint32 const c = indexIn(*d, 3);
        // Three addresses get values away from their defaults: Status is read-only and volatile,
        // Fixed is read-only but nonvolatile, Vol is volatile but writable.
        ASSERT_EQ(0u, d->setUInt32(c, kStatus, 0, 0, 50, 255));
        ASSERT_EQ(0u, d->setUInt32(c, kFixed, 0, 0, 60, 255));
        ASSERT_EQ(0u, d->setUInt32(c, kVol, 0, 0, 70, 255));
    }
    EXPECT_EQ(0u, KESTREL::clearComponentAllStatusParameters(3));
    // Back at the default of 3, while Fixed keeps 60 and Vol keeps 70.
    EXPECT_EQ(3u, u32(db(), 3, kStatus, 0));
    EXPECT_EQ(60u, u32(db(), 3, kFixed, 0));
    EXPECT_EQ(70u, u32(db(), 3, kVol, 0));
    EXPECT_EQ(50u, u32(dbFT(), 3, kStatus, 0));                   // "Component" only
    EXPECT_EQ(0u, KESTREL::clearComponentAllStatusParameters(4)); // not held: nothing to do
}

TEST_F(ConfigFunctions, UserPortNames) {
    loadVelum();
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(1, "Velum", 1, 8, 4, 0));
    // The plug-in's addresses are looked up by their text, since there is no enum for them as
    // there is for Probe.
    uint32 const name = db().getAddressIndex(PDB::UniqId(1), "OBA/Label/Name");
    uint32 const pair = db().getAddressIndex(PDB::UniqId(1), "OBA/Object/Pair");
    ASSERT_NE(0xFFFFFFFFu, name);
    ASSERT_NE(0xFFFFFFFFu, pair);

    EXPECT_EQ(0u, KESTREL::setUserPortNameParam(1, name, 3, 0, "Kick"));
    EXPECT_EQ("Kick", KESTREL::getUserPortNameParam(1, name, 3, 0));
    HVariant text;
    // Setting a name writes both databases; the copy in "ComponentFT" is read directly to prove
    // it.
    ASSERT_EQ(0u, dbFT().getVariant(text, indexIn(dbFT(), 1), name, 3, 0, nullptr, 0));
    EXPECT_STREQ("Kick", text.toString());
    EXPECT_EQ("", KESTREL::getUserPortNameParam(1, name, 128, 0)); // no such element

    // Numbers are not formatted.
    ASSERT_EQ(0u, db().setUInt32(indexIn(db(), 1), pair, 0, 0, 1, 255));
    EXPECT_EQ("", KESTREL::getUserPortNameParam(1, pair, 0, 0));
    EXPECT_EQ(kFail, KESTREL::setUserPortNameParam(2, name, 0, 0, "Nobody"));
}

// Collects the events it receives as a bit mask. The mask is atomic because the thread sets it
// while the test polls it.
class RecordingThread : public TMS::AbstractThread {
public:
    RecordingThread() : TMS::AbstractThread(5) {}
    // Released in this destructor, while the mask and the override of onReceiveEvent still exist;
    // by the time the base destructor runs they are gone.
    ~RecordingThread() override { (void)release(); }
    uint32 onReceiveEvent(uint32 bit) override {
        // The event number becomes a bit position, so event 18 sets 1 << 18; it works for numbers
        // below 32.
        events.fetch_or(1u << bit);
        return 0;
    }
    std::atomic<uint32> events{0};
};

TEST_F(ConfigFunctions, SignalFlowChangeWakesVDProtocol) {
    EXPECT_EQ(0u, KESTREL::notifySignalFlowParamChanged(1, 2, 3, 4)); // no such thread: nothing happens

    ASSERT_EQ(0u, TMS::createThreadRepository());
    {
        // The inner scope ends the thread before the thread repository is destroyed.
        RecordingThread thread;
        // The notification finds its receiver by this name, so it has to be exactly "VDProtocol".
        ASSERT_EQ(0u, thread.initialize("VDProtocol", 0, 0, 0x4000, 0x10000, 10, 0,
                                        TMS::AbstractMessage::getNullDataMap()));
        // The thread must have reached STOP before it is started.
        ASSERT_EQ(0u, thread.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, thread.start(TMS::AbstractMessage::getNullDataMap()));
        EXPECT_EQ(0u, KESTREL::notifySignalFlowParamChanged(1, 2, 3, 4));
        bool seen = false;
        // The event arrives asynchronously, so the mask is polled for up to 20000 rounds of at
        // least a millisecond each; the loop ends as soon as the bit is seen.
        for (int i = 0; i < 20000 && !seen; ++i) {
            seen = (thread.events.load() & (1u << 18)) != 0;
            if (!seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_TRUE(seen);
        // Equality, not just the one bit, shows that no other event was sent.
        EXPECT_EQ(1u << 18, thread.events.load());
    }
    (void)TMS::destroyThreadRepository();
}

TEST_F(ConfigFunctions, ManagerAccessorsPickTheirDatabase) {
    ASSERT_EQ(0u, KESTREL::createComponentParameterDB(3, "Probe", 1, 4, 1, 0));
    // Written to "ComponentFT" alone, so the two accessors can be told apart by value: 17 there
    // against the default of -5 in "Component".
    ASSERT_EQ(0u, dbFT().setSInt32(indexIn(dbFT(), 3), kS32, 0, 0, 17, 240));
    PARRAY::ArrayAccessorForServer coef, raw, current, hold;
    KESTREL::IManagerAccessor_V1* forCoef =
        KESTREL::createManagerAccessor(3, 4, 1, coef, raw, current, hold, true);
    KESTREL::IManagerAccessor_V1* forLogic =
        KESTREL::createManagerAccessor(3, 4, 1, coef, raw, current, hold, false);
    ASSERT_NE(nullptr, forCoef);
    ASSERT_NE(nullptr, forLogic);
    // The interface does not tell which database is used, so the concrete accessor type is asked.
    EXPECT_EQ(&dbFT(), static_cast<KESTREL::KRVDManagerAccessor*>(forCoef)->database());
    EXPECT_EQ(&db(), static_cast<KESTREL::KRVDManagerAccessor*>(forLogic)->database());
    EXPECT_EQ(17, forCoef->getParamSInt32(kS32, 0, 0));
    EXPECT_EQ(-5, forLogic->getParamSInt32(kS32, 0, 0));

    // The order matters: write the database, reflect the change to the accessor, then read through
    // the accessor.
    ASSERT_EQ(0u, db().setSInt32(indexIn(db(), 3), kS32, 0, 0, 9, 255));
    EXPECT_EQ(0u, KESTREL::reflectParamChangeToManagerAccessor(forLogic, kS32, 0, 0));
    EXPECT_EQ(9, forLogic->getParamSInt32(kS32, 0, 0));
    EXPECT_EQ(0u, KESTREL::reflectParamChangeToManagerAccessor(nullptr, kS32, 0, 0));

    EXPECT_EQ(0u, KESTREL::destroyManagerAccessor(forCoef));
    // The pointer is taken by reference and set to null, so a repeated destroy, as done with the
    // other accessor below, is harmless.
    EXPECT_EQ(nullptr, forCoef);
    EXPECT_EQ(0u, KESTREL::destroyManagerAccessor(forLogic));
    EXPECT_EQ(0u, KESTREL::destroyManagerAccessor(forLogic));
}

// Without the databases at their positions every write reaches the null database and fails.
TEST_F(ConfigFunctions, WithoutTheDatabasesEveryWriteFails) {
    // The base teardown copes with this, since it skips entries that are no longer valid.
    ASSERT_EQ(0u, PDB::destroyPDB(KESTREL::kComponentFTPDBInstance));
    // "Component" alone accepts the component, and gives it back.
    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(3, "Probe", 1, 4, 1, 0));
    EXPECT_FALSE(holds(db(), 3));

    ASSERT_EQ(0u, PDB::destroyPDB(KESTREL::kComponentPDBInstance));
    (void)PDB::gPDBCollection.clear();
    EXPECT_EQ(kFail, KESTREL::createComponentParameterDB(3, "Probe", 1, 4, 1, 0));
    // With no databases, resizing passes on the null database's own code, while creating and
    // naming answer with the general failure.
    EXPECT_EQ(kNullDBWrite, KESTREL::resizeComponentParameterDB(3, 4, 1, true));
    EXPECT_EQ(kFail, KESTREL::setUserPortNameParam(3, kStr, 0, 0, "x"));
    EXPECT_EQ("", KESTREL::getUserPortNameParam(3, kStr, 0, 0));
    EXPECT_EQ(0u, KESTREL::clearComponentAllStatusParameters(3));

    PARRAY::ArrayAccessorForServer coef, raw, current, hold;
    KESTREL::IManagerAccessor_V1* accessor =
        KESTREL::createManagerAccessor(3, 4, 1, coef, raw, current, hold, false);
    // An accessor is still created without a database; the absence shows when it is used, as a
    // refused write and a read of 0.
    ASSERT_NE(nullptr, accessor);
    EXPECT_EQ(kFail, accessor->setParamUInt32(kDelay, 0, 0, 1));
    EXPECT_EQ(0u, accessor->getParamUInt32(kDelay, 0, 0));
    EXPECT_EQ(0u, KESTREL::destroyManagerAccessor(accessor));
}

} // namespace
