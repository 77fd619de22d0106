/*
 * Drives a parameter database through its public calls and checks values, return codes, callbacks
 * and dirty marks together. Tests share a fixture that registers the test types, initializes a
 * database under a caller-owned lock, and adds components that are then addressed by slot index,
 * by unique id or by a cached address id. A write goes by way of range checks and the component's
 * strategy to the stored value, then to dirty marks and subscriber callbacks; a mark becomes
 * visible to a scan only after a capture. Subscriptions and component use are kept per thread, so
 * several tests run steps on short-lived threads and join them before looking at the results.
 */
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBFixture.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_TestDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// The result is compared with the database's lists element by element, so the order of the values
// counts: ids({4, 8, 6}) does not equal ids({4, 6, 8}).
std::list<UniqId> ids(std::initializer_list<uint32> values) {
    std::list<UniqId> out;
    for (uint32 v : values) {
        out.push_back(UniqId(v));
    }
    return out;
}

// The answer depends on the calling thread, so call this on the thread whose view is wanted. A
// failing call is recorded by EXPECT and the list is still returned, so the caller's own
// comparison runs as well.
std::list<UniqId> newList(IParameterDB& db) {
    std::list<UniqId> out;
    EXPECT_EQ(0u, db.newComponentList(out));
    return out;
}

std::list<UniqId> removingList(IParameterDB& db) {
    std::list<UniqId> out;
    EXPECT_EQ(0u, db.removingComponentList(out));
    return out;
}

// Runs f on a thread of its own and waits for it.
template <typename F> void onOtherThread(F f) {
    // The join makes it sound for f to capture locals by reference and for the caller to read what
    // f wrote. An ASSERT inside f would leave only f, not the test.
    std::thread t(f);
    t.join();
}

// The lock is declared before the database, so it is destroyed after it; the database holds a
// pointer to it from SetUp on. Swapping the two members would leave the database's destructor with
// a dead lock.
struct LiveDB : ::testing::Test {
    ReadWriteMutex lock;
    ParameterDB db;

    void SetUp() override {
        // Types come first because addComponent looks them up by name and version and answers
        // PDB_E_NOTREGISTERED for one it does not find.
        registerDbTypes();
        ASSERT_EQ(0u, db.initialize(3, "Status", &lock));
        // Resetting last gives each test empty hook records, so anything logged during
        // registration or initialization cannot enter its counts.
        hlib_test::resetHooks();
    }
    // ASSERT in a helper returns from the helper only. After a failed add the test goes on, and
    // its later checks will usually fail too.
    void add(uint32 uid, char const* type = "DbT") {
        ASSERT_EQ(0u, db.addComponent(UniqId(uid), type, 1, 0, 0, 0));
    }
};

} // namespace

// ---- structure, components and look-ups

TEST_F(LiveDB, SlotsAreReusedAndNeverShrink) {
    add(5);
    add(9);
    add(2);
    // Nobody uses component 9, so its slot 1 is free at once. The next add, 7, takes slot 1
    // instead of growing the table to a fourth slot.
    EXPECT_EQ(0u, db.reqRemoveComponent(UniqId(9)));
    add(7);
    EXPECT_EQ(1u, db.getComponentIndex(UniqId(7)));
    EXPECT_EQ(3u, db.componentNum());
    EXPECT_EQ(3u, db.componentIndexNum());
    EXPECT_EQ(7u, db._getComponent(1).componentInfo().uniqId().value());
    EXPECT_EQ(0xFFFFFFFFu, db.getComponentIndex(UniqId(9)));

    // Slot 2 is the last one, and still the index count stays 3 while the component count drops to
    // 2. Code that walks indices must therefore expect invalid slots, at the end as well as in the
    // middle.
    EXPECT_EQ(0u, db.reqRemoveComponent(UniqId(2)));
    EXPECT_EQ(3u, db.componentIndexNum());
    EXPECT_FALSE(db._getComponent(2).isValid());
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(2, 0, 0, 0, 5, 255));
    EXPECT_EQ("", db.componentName(2));

    // A taken UniqId changes nothing.
    EXPECT_EQ(PDB_E_ARG, db.addComponent(UniqId(5), "DbU", 1, 0, 0, 0));
    // Components 5 and 7 remain, and slot 0 is still a DbT although the refused call named DbU.
    EXPECT_EQ(2u, db.componentNum());
    EXPECT_EQ("DbT", db.componentName(0));
}

TEST_F(LiveDB, AddComponentFailures) {
    struct Row {
        char const* name;
        char const* type;
        uint32 version;
        uint32 x;
        short generation;
        uint32 result;
    };
    // Each row breaks one argument and leaves the others valid, so the result code can be tied to
    // that argument.
    std::vector<Row> const rows = {
        {"null type name", nullptr, 1, 0, 0, PDB_E_ARG},
        {"negative generation", "DbT", 1, 0, -1, PDB_E_ARG},
        {"unknown type", "Nope", 1, 0, 0, PDB_E_NOTREGISTERED},
        {"unknown version", "DbT", 2, 0, 0, PDB_E_NOTREGISTERED},
        {"X beyond the type's range", "DbT", 1, 9, 0, PDB_E_ARG},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        hlib_test::resetHooks();
        // A refused add must not leave an empty slot behind either, which is why the index count
        // is checked beside the component count.
        EXPECT_EQ(r.result, db.addComponent(UniqId(1), r.type, r.version, r.x, 0, r.generation));
        EXPECT_EQ(0u, db.componentNum());
        EXPECT_EQ(0u, db.componentIndexNum());
    }
    hlib_test::resetHooks();
    // X and Y differ here so that their order in the log line shows: the message reads id 4, type
    // Nope, X 2, Y 1. The version, 3, does not appear in it.
    EXPECT_EQ(PDB_E_NOTREGISTERED, db.addComponent(UniqId(4), "Nope", 3, 2, 1, 0));
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[E] 4:Nope 2 1 Component not found.\n", hlib_test::logLines()[0].message);
    EXPECT_EQ(PDB_E_ARG, db.addComponent(UniqId(4), ComponentInfo()));

    // By description: the type's own sizes, the given UniqId.
    ComponentInfo t = dbTypeT();
    // The description is given an X size of 3 and the id 77, and neither survives the add: the
    // component ends up with X size 1 and id 8.
    ASSERT_EQ(0u, t.resize(3, 1, 0));
    ASSERT_EQ(0u, t.setUniqId(UniqId(77)));
    ASSERT_EQ(0u, db.addComponent(UniqId(8), t));
    EXPECT_EQ(8u, db.uniqId(0).value());
    EXPECT_EQ(1u, db.paramInfo(0, 0).xSize());
}

TEST_F(LiveDB, LookUpsAndAttributes) {
    add(12);
    // The resize reaches the parameter itself: "Gain" reports an X size of 3 below, while the
    // number of addresses stays 3 because that counts parameters, not elements.
    ASSERT_EQ(0u, db.resizeComponent(0, 3, 1, false, 255));
    EXPECT_EQ(0u, db.setUserName(0, "Front"));
    EXPECT_EQ(0u, db.setAttribute(0, 6));
    EXPECT_EQ("DbT", db.componentName(0));
    EXPECT_EQ(1u, db.componentVersion(0));
    EXPECT_EQ("Front", db.userName(0));
    EXPECT_EQ(6u, db.attribute(0));
    EXPECT_EQ(3u, db.addressNum(0));
    EXPECT_EQ(3u, db.paramInfo(0, 0).xSize());
    EXPECT_EQ(1u, db.getAddressIndex(UniqId(12), "Name"));
    EXPECT_EQ(0xFFFFFFFFu, db.getAddressIndex(UniqId(13), "Name"));
    EXPECT_EQ(0xFFFFFFFFu, db.getAddressIndex(UniqId(12), "Nope"));

    // The instance id 3 and the name "Status" are the ones given to initialize in SetUp. A
    // successful look-up also fills in slot, generation and address index, so the id arrives
    // already cached.
    AddressId const id = db.getAddressId(UniqId(12), "Gain");
    EXPECT_EQ("Status", id.pdbName());
    EXPECT_TRUE(id.isCached());
    EXPECT_EQ(3u, id.instanceId());
    EXPECT_EQ(0u, id.componentIndex());
    EXPECT_EQ(db.generation(0), id.generation());
    EXPECT_EQ(0u, id.addressIndex());
    AddressId const byIndex = db.getAddressId(0u, 2u);
    EXPECT_EQ("On", byIndex.address());
    EXPECT_EQ(12u, byIndex.uniqId().value());
    EXPECT_EQ(2u, byIndex.addressIndex());
    // A missing component, a missing address name and a bad index are not reported as errors here;
    // the caller gets an id that is not cached and has to ask.
    EXPECT_FALSE(db.getAddressId(UniqId(13), "Gain").isCached());
    EXPECT_FALSE(db.getAddressId(UniqId(12), "Nope").isCached());
    EXPECT_FALSE(db.getAddressId(5u, 0u).isCached());

    struct Path {
        char const* path;
        bool named;
        uint32 uid;
        char const* address;
    };
    // The path splits at its first slash, so "12/a/b" gives the address "a/b". The number before
    // it tolerates a leading blank and sign, and text or nothing counts as 0. Without a slash, or
    // with the eleven digits of "12345678901", no id is formed.
    std::vector<Path> const paths = {
        {"12/Gain", true, 12, "Gain"},   {"x/Gain", true, 0, "Gain"}, {"/Gain", true, 0, "Gain"},
        {" +12/Gain", true, 12, "Gain"}, {"Gain", false, 0, ""},      {"12345678901/Gain", false, 0, ""},
        {"12/a/b", true, 12, "a/b"},
    };
    for (Path const& p : paths) {
        SCOPED_TRACE(p.path);
        AddressId const got = db.getAddressId(p.path);
        if (!p.named) {
            EXPECT_EQ("", got.pdbName());
            EXPECT_FALSE(got.isCached());
            continue;
        }
        // The two-argument look-up serves as the reference, so a path must give the same id,
        // address, cache state and crc. For "12/a/b" that means both are uncached, as no such
        // address exists.
        AddressId const want = db.getAddressId(UniqId(p.uid), p.address);
        EXPECT_EQ(want.uniqId(), got.uniqId());
        EXPECT_EQ(want.address(), got.address());
        EXPECT_EQ(want.isCached(), got.isCached());
        EXPECT_EQ(want.crc(), got.crc());
    }
    EXPECT_EQ("", db.getAddressId(static_cast<char const*>(nullptr)).pdbName());
}

// Uses a database of its own instead of the fixture, because the state before the first initialize
// is part of what is checked.
TEST(ParameterDB, InitializeAndClear) {
    registerDbTypes();
    // The locks outlive the database.
    ReadWriteMutex first, second;
    ParameterDB db;
    EXPECT_FALSE(db.isValid());
    hlib_test::resetHooks();
    // Twelve characters are the longest name accepted: this one has thirteen and is refused with
    // one debug break, leaving the database invalid and unnamed. The twelve-character name below
    // passes.
    EXPECT_EQ(PDB_E_ARG, db.initialize(1, "ABCDEFGHIJKLM", nullptr));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_FALSE(db.isValid());
    EXPECT_EQ("", db.name());

    // The lock held during initialize is the one in force before it, and it is the one let go.
    ASSERT_EQ(0u, db.initialize(1, "ABCDEFGHIJKL", &first));
    EXPECT_TRUE(db.isValid());
    EXPECT_EQ("ABCDEFGHIJKL", db.name());
    ASSERT_EQ(0u, db.initialize(2, "Other", &second));
    EXPECT_FALSE(first.isWriterActive());
    EXPECT_FALSE(second.isWriterActive());
    EXPECT_EQ(2u, db.instanceId());
    ASSERT_EQ(0u, db.addComponent(UniqId(1), "DbU", 1, 0, 0, 0));
    // Locking through the database now reaches the second lock, which shows that the repeated
    // initialize really replaced the first one.
    ASSERT_EQ(0u, db.writeLock());
    EXPECT_TRUE(second.isWriterActive());
    ASSERT_EQ(0u, db.writeUnlock());

    // Used components, and a caller other than the owner, refuse clearing.
    ASSERT_EQ(0u, db.useComponent(UniqId(1)));
    hlib_test::resetHooks();
    // Both calls must refuse before touching anything: initialize would also discard the component
    // in use, and the count of 1 afterwards shows that it did not.
    EXPECT_EQ(PDB_E_INUSE, db.clear());
    EXPECT_EQ(PDB_E_INUSE, db.initialize(4, "Again", &second));
    EXPECT_EQ(1u, db.componentNum());
    // Passing false gives up the use without removing the component, so the refusal on the other
    // thread below cannot come from a remaining user.
    ASSERT_EQ(0u, db.releaseComponent(false));
    uint32 fromOther = 0;
    onOtherThread([&] { fromOther = db.clear(); });
    EXPECT_EQ(PDB_E_INUSE, fromOther);
    EXPECT_EQ(1u, db.componentNum());
    // Finalizing drops the slots together with the components, unlike removal of single
    // components, which leaves the index count where it was.
    EXPECT_EQ(0u, db.finalize());
    EXPECT_EQ(0u, db.componentNum());
    EXPECT_EQ(0u, db.componentIndexNum());
}

TEST_F(LiveDB, UsersDeferRemoval) {
    add(5);
    CountingSubscriber sub;
    // The subscription gives this thread a record in the database. Without one its removing list
    // would be empty whatever happens to the component.
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    ASSERT_EQ(0u, db.useComponent(UniqId(5)));
    std::list<UniqId> otherRemoving;
    // 99 is a value the release is not expected to return, so reading 0 later proves that the call
    // on the other thread ran and succeeded.
    uint32 otherRelease = 99;
    CountingSubscriber own;
    std::thread other([&] {
        EXPECT_EQ(0u, db.addDirtyFlag(2, &own, SubscribeAttr(0)));
        EXPECT_EQ(0u, db.useComponent(UniqId(5)));
    });
    other.join();
    EXPECT_TRUE(db.isComponentUsed(UniqId(5)));
    EXPECT_TRUE(db.isComponentUsed());
    // Counted relative to this point, so the check below concerns the removal request alone and
    // not callbacks caused by the set-up above.
    int const configsBefore = sub.configs.load();
    // The request succeeds although the component is still in use: it is only noted, subscribers
    // are told once, and the component stays until its users let go.
    EXPECT_EQ(0u, db.reqRemoveComponent(UniqId(5)));
    EXPECT_EQ(configsBefore + 1, sub.configs.load());
    EXPECT_EQ(ids({5}), removingList(db));
    // Asking again is accepted and adds no second entry to the list.
    EXPECT_EQ(0u, db.reqRemoveComponent(UniqId(5)));
    EXPECT_EQ(ids({5}), removingList(db));
    EXPECT_EQ(PDB_E_ARG, db.reqRemoveComponent(UniqId(6)));

    EXPECT_EQ(0u, db.releaseComponent(UniqId(5), true));
    // This thread's list empties as soon as it has released the component, while the component
    // itself is still there, as the count of 1 shows.
    EXPECT_TRUE(removingList(db).empty());
    EXPECT_EQ(1u, db.componentNum());
    onOtherThread([&] {
        otherRemoving.clear();
        EXPECT_EQ(0u, db.removingComponentList(otherRemoving));
        otherRelease = db.releaseComponent(UniqId(5), true);
    });
    EXPECT_EQ(ids({5}), otherRemoving);
    EXPECT_EQ(0u, otherRelease);
    EXPECT_EQ(0u, db.componentNum());
    EXPECT_EQ(PDB_E_ARG, db.useComponent(UniqId(5)));
    EXPECT_EQ(PDB_E_ARG, db.releaseComponent(UniqId(5), true));
}

TEST_F(LiveDB, ReleaseAllRemovesUnusedComponents) {
    add(3);
    add(1);
    add(2);
    // Of the three components only 2 has a user. The release-all from another thread removes 3 and
    // 1 and leaves 2 in its original slot, index 2, because slots are not compacted.
    ASSERT_EQ(0u, db.useComponent(UniqId(2)));
    uint32 r = 99;
    onOtherThread([&] { r = db.releaseComponent(true); });
    EXPECT_EQ(0u, r);
    EXPECT_EQ(1u, db.componentNum());
    EXPECT_EQ(2u, db.getComponentIndex(UniqId(2)));
    // The component now has no user left, yet it stays: only a release that passes true removes
    // unused components.
    ASSERT_EQ(0u, db.releaseComponent(false));
    EXPECT_FALSE(db.isComponentUsed());
    EXPECT_EQ(1u, db.componentNum());
}

TEST_F(LiveDB, NewComponentListOfALateSubscriber) {
    add(4);
    add(8);
    add(6);
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(10, &sub, SubscribeAttr(0)));
    // The order is that of adding, not of the ids. Asking twice gives the same list, so reading it
    // does not consume it.
    EXPECT_EQ(ids({4, 8, 6}), newList(db));
    EXPECT_EQ(ids({4, 8, 6}), newList(db));
    // Using a component is what takes it off the list. The form without an id, further down, uses
    // them all and so empties the list.
    ASSERT_EQ(0u, db.useComponent(UniqId(8)));
    EXPECT_EQ(ids({4, 6}), newList(db));
    add(1);
    EXPECT_EQ(ids({4, 6, 1}), newList(db));
    ASSERT_EQ(0u, db.useComponent());
    EXPECT_TRUE(newList(db).empty());
    // The single callback belongs to the add of component 1. The three adds before the
    // subscription are not reported afterwards, and using components causes no callback.
    EXPECT_EQ(1, sub.configs.load());
    // A thread without a record sees empty lists.
    onOtherThread([&] {
        EXPECT_TRUE(newList(db).empty());
        EXPECT_TRUE(removingList(db).empty());
    });
    ASSERT_EQ(0u, db.releaseComponent(false));
}

TEST_F(LiveDB, MakeNewIdAvoidsUsedIds) {
    for (int i = 0; i < 20; ++i) {
        UniqId const id = db.makeNewId();
        ASSERT_TRUE(id.isValid());
        ASSERT_EQ(0xFFFFFFFFu, db.getComponentIndex(id));
        // Adding the component is what makes the id taken, so each pass asks for a new id with one
        // more in use.
        ASSERT_EQ(0u, db.addComponent(id, "DbU", 1, 0, 0, 0));
    }
    EXPECT_EQ(20u, db.componentNum());
}

// ---- subscriptions and dirty flags

TEST_F(LiveDB, SubscriptionsAndTheScan) {
    add(1);
    add(2);
    CountingSubscriber a, b;
    ASSERT_EQ(0u, db.addDirtyFlag(0x10001, &a, SubscribeAttr(0)));
    // Subscribing a known id again returns success but keeps the first entry: the subscriber stays
    // a and the set number stays 0, which is why b receives no callback later.
    EXPECT_EQ(0u, db.addDirtyFlag(0x10001, &b, SubscribeAttr(1)));
    ASSERT_EQ(0u, db.addDirtyFlag(0x20001, &b, SubscribeAttr(1)));
    EXPECT_EQ(0u, db.getDirtyFlagSet(0x10001));
    EXPECT_EQ(1u, db.getDirtyFlagSet(0x20001));
    EXPECT_EQ(0xFFFFFFFFu, db.getDirtyFlagSet(7));

    // Both subscribed from this thread: one record, one callback per write.
    EXPECT_EQ(0u, db.setSInt32(1, 0, 0, 0, 5, 255));
    EXPECT_EQ(0u, db.setSInt32(1, 0, 0, 0, 6, 255));
    EXPECT_EQ(2, a.sets.load());
    EXPECT_EQ(0, b.sets.load());
    // Index 9 does not exist, so the write is refused before any subscriber is called.
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(9, 0, 0, 0, 6, 255));
    EXPECT_EQ(2, a.sets.load());

    // Two writes to the same element leave one mark, since a mark is a flag and not a queue. The
    // second collect finds nothing because the first has consumed it.
    EXPECT_EQ((std::vector<Found>{Found(1, 0, 0, 0)}), collect(db, 0x10001));
    EXPECT_TRUE(collect(db, 0x10001).empty());
    // Emptying set 0 did not touch set 1, which still holds its own mark of the same writes.
    ASSERT_EQ(0u, db.captureDirtyFlag(1));
    EXPECT_TRUE(db.getDirty(1, 1, 0, 0, 0));
    // This write comes after the capture, so the scan in progress must not see it: it finds
    // "Gain", then PDB_S_NOMORE. The mark waits for the next capture, made by the collect below.
    ASSERT_EQ(0u, db.setBool(1, 2, 0, 0, true, 255));
    unsigned int c = 0, ad = 0, x = 0, y = 0;
    ASSERT_EQ(0u, db.checkNextDirty(1, c, ad, x, y, false));
    EXPECT_EQ(Found(1, 0, 0, 0), Found(c, ad, x, y));
    EXPECT_EQ(PDB_S_NOMORE, db.checkNextDirty(1, c, ad, x, y, false));
    EXPECT_EQ((std::vector<Found>{Found(1, 2, 0, 0)}), collect(db, 0x20001));

    // Within one component the scan stops at its end, c unchanged.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 1, 255));
    ASSERT_EQ(0u, db.setSInt32(1, 0, 0, 0, 1, 255));
    ASSERT_EQ(0u, db.captureDirtyFlag(0));
    c = ad = x = y = 0;
    ASSERT_EQ(0u, db.checkNextDirty(0, c, ad, x, y, true));
    EXPECT_EQ(0u, c);
    EXPECT_EQ(PDB_S_NOMORE, db.checkNextDirty(0, c, ad, x, y, true));
    EXPECT_EQ(0u, c);
    // With the last argument true the scan stays inside component c, so the caller moves to the
    // next one by setting c and resetting the other three positions.
    c = 1;
    ad = x = y = 0;
    ASSERT_EQ(0u, db.checkNextDirty(0, c, ad, x, y, true));
    EXPECT_EQ(Found(1, 0, 0, 0), Found(c, ad, x, y));
    // The mark of "On" made before this capture is still there.
    ASSERT_EQ(0u, db.checkNextDirty(0, c, ad, x, y, true));
    EXPECT_EQ(Found(1, 2, 0, 0), Found(c, ad, x, y));
    EXPECT_EQ(PDB_S_NOMORE, db.checkNextDirty(0, c, ad, x, y, false));
    EXPECT_EQ(0x80000000u, db.captureDirtyFlag(5));

    // Free slots are stepped over; clearAllDirty empties the captured flags.
    ASSERT_EQ(0u, db.reqRemoveComponent(UniqId(1)));
    // Removing id 1 freed slot 0, but component 2 keeps index 1, so it is still written under that
    // index.
    ASSERT_EQ(0u, db.setSInt32(1, 0, 0, 0, 2, 255));
    ASSERT_EQ(0u, db.captureDirtyFlag(0));
    EXPECT_EQ(0u, db.clearAllDirty(0));
    EXPECT_TRUE(collect(db, 0x10001).empty());
    ASSERT_EQ(0u, db.setSInt32(1, 0, 0, 0, 3, 255));
    EXPECT_EQ((std::vector<Found>{Found(1, 0, 0, 0)}), collect(db, 0x10001));
}

// Runs of answers under one lock find what the scan one by one finds, in the same order, over
// free slots and run ends anywhere; a full run leaves the cursor on its last answer.
TEST_F(LiveDB, ScanRunsAnswerAsTheScanOneByOne) {
    for (uint32 uid = 1; uid <= 5; ++uid) add(uid);
    // Leaves slot 2 free in the middle of the table, so both scans have to step over a hole.
    ASSERT_EQ(0u, db.reqRemoveComponent(UniqId(3)));
    CountingSubscriber one, runs;
    // Both sets have the same attribute and therefore receive the same marks. One is read by the
    // single-step scan as the reference, the other in runs.
    ASSERT_EQ(0u, db.addDirtyFlag(0x10001, &one, SubscribeAttr(0)));
    ASSERT_EQ(0u, db.addDirtyFlag(0x20001, &runs, SubscribeAttr(0)));
    int const set = static_cast<int>(db.getDirtyFlagSet(0x20001));
    uint32 seed = 7;
    // A fixed seed makes a failure repeatable. The upper half of the state is used because the low
    // bits of such a generator repeat after short cycles; unsigned overflow simply wraps.
    auto next = [&seed](uint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // A round makes at most 11 writes, so runs of 1 to 3 can end in the middle of the answers,
    // while a run of 64 can never fill up.
    for (uint32 const run : {1u, 2u, 3u, 64u}) {
        for (int round = 0; round < 3; ++round) {
            uint32 const writes = next(12);
            for (uint32 w = 0; w < writes; ++w) {
                uint32 const c = db.getComponentIndex(UniqId(1 + next(5)));
                // Id 3 was removed above, so about one draw in five finds no component and is
                // skipped.
                if (c == 0xFFFFFFFFu) continue;
                if (next(2) == 0) {
                    uint32 const x = next(db.paramInfo(c, 0).xSize());
                    ASSERT_EQ(0u, db.setSInt32(c, 0, x, 0, static_cast<int>(next(200)) - 100, 255));
                } else {
                    ASSERT_EQ(0u, db.setBool(c, 2, 0, 0, next(2) == 1, 255));
                }
            }
            std::vector<Found> const expected = collect(db, 0x10001);
            // No write happens between the two captures, so both sets hold the same positions.
            ASSERT_EQ(0u, db.captureDirtyFlag(set));
            std::vector<Found> got;
            unsigned int c = 0, a = 0, x = 0, y = 0;
            std::vector<IParameterDB::DirtyPosition> out(run);
            uint32 r = PDB_OK;
            while (r == PDB_OK) {
                // Starts one above the permitted maximum, so a call that fails to set n is caught
                // by the check that follows.
                uint32 n = run + 1;
                r = db.checkNextDirties(set, c, a, x, y, out.data(), run, n);
                ASSERT_LE(n, run);
                for (uint32 i = 0; i < n; ++i) got.emplace_back(out[i].c, out[i].a, out[i].x, out[i].y);
                // PDB_OK promises a full run and a cursor from which the next call goes on. Five
                // marks read in runs of 2 give 2, 2 and then 1, the last with PDB_S_NOMORE, so
                // answers must be taken before the result ends the loop.
                if (r == PDB_OK) {
                    ASSERT_EQ(run, n);
                    EXPECT_EQ(got.back(), Found(c, a, x, y));
                }
            }
            EXPECT_EQ(PDB_S_NOMORE, r);
            EXPECT_EQ(expected, got) << "run " << run << ", round " << round;
        }
    }
}

TEST_F(LiveDB, LateSubscriberGetsFlagsInEveryComponent) {
    add(1);
    add(2);
    CountingSubscriber early;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &early, SubscribeAttr(0)));
    CountingSubscriber late;
    onOtherThread([&] {
        EXPECT_EQ(0u, db.addDirtyFlag(2, &late, SubscribeAttr(0)));
        // Components that existed before the subscription count as new for this thread, just as if
        // they had been added afterwards.
        EXPECT_EQ(ids({1, 2}), newList(db));
    });
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 4, 255));
    ASSERT_EQ(0u, db.setSInt32(1, 0, 0, 0, 4, 255));
    // The writes are made on the main thread after the subscribing thread has ended. Its
    // subscriber is still called, once per write, and both components carry marks for its set.
    EXPECT_EQ(2, late.sets.load());
    EXPECT_EQ((std::vector<Found>{Found(0, 0, 0, 0), Found(1, 0, 0, 0)}), collect(db, 2));
    EXPECT_EQ((std::vector<Found>{Found(0, 0, 0, 0), Found(1, 0, 0, 0)}), collect(db, 1));
}

TEST_F(LiveDB, EveryWriteCallsEachSubscriberThreadOnceAndAClearedDatabaseNoneOfBefore) {
    add(1);
    CountingSubscriber own, other, again;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &own, SubscribeAttr(0)));
    // A second subscription of the same thread is no second callback.
    ASSERT_EQ(0u, db.addDirtyFlag(3, &again, SubscribeAttr(0)));
    onOtherThread([&] { EXPECT_EQ(0u, db.addDirtyFlag(2, &other, SubscribeAttr(0))); });
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 4, 255));
    EXPECT_EQ(1, own.sets.load());
    EXPECT_EQ(1, other.sets.load());
    EXPECT_EQ(0, again.sets.load());

    ASSERT_EQ(0u, db.clear());
    add(1);
    // Written with no subscription in place after the clear. The counts of 1 at the end show that
    // neither this write nor the next reached the old subscribers, even though id 1 is subscribed
    // again.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 5, 255));
    CountingSubscriber fresh;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &fresh, SubscribeAttr(0)));
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 6, 255));
    EXPECT_EQ(1, fresh.sets.load());
    EXPECT_EQ(1, own.sets.load());
    EXPECT_EQ(1, other.sets.load());
}

TEST_F(LiveDB, ManualCallbackThreadsWakeNobody) {
    add(1);
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    ASSERT_EQ(0u, db.registerManualCallbackSetPDBParameter(ThreadId::current()));
    // Registering the same thread twice is accepted and changes nothing.
    ASSERT_EQ(0u, db.registerManualCallbackSetPDBParameter(ThreadId::current()));
    // Only the callback is left out: the value is stored and the dirty mark is set, so a
    // registered thread has to look for changes by scanning.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 9, 255));
    EXPECT_EQ(0, sub.sets.load());
    EXPECT_EQ(9, db.getSInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ((std::vector<Found>{Found(0, 0, 0, 0)}), collect(db, 1));
    // The registration concerns the thread that writes, not the one that subscribed: a write from
    // an unregistered thread does call the subscriber.
    onOtherThread([&] { EXPECT_EQ(0u, db.setSInt32(0, 0, 0, 0, 10, 255)); });
    EXPECT_EQ(1, sub.sets.load());
}

TEST_F(LiveDB, RecallBracketMarksOnlyRecallSubscribers) {
    add(1);
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    ASSERT_EQ(0u, db.addDirtyFlag(2, &sub, SubscribeAttr(1)));
    ASSERT_EQ(0u, db._BeginRecall());
    EXPECT_TRUE(db._IsRecalling());
    // During a recall the mark goes only to the set subscribed with attribute 1; the set with
    // attribute 0 stays empty although the same value changed.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 9, 255));
    ASSERT_EQ(0u, db._EndRecall());
    EXPECT_FALSE(db._IsRecalling());
    EXPECT_TRUE(collect(db, 1).empty());
    EXPECT_EQ(1u, collect(db, 2).size());

    EXPECT_EQ(0u, db._SuppressLink());
    // Suppression is a switch and not a count: after two calls a single _UnsuppressLink ends it,
    // so brackets must not be nested.
    EXPECT_EQ(0u, db._SuppressLink());
    EXPECT_TRUE(db._IsLinkSuppressed());
    EXPECT_EQ(0u, db._UnsuppressLink());
    EXPECT_FALSE(db._IsLinkSuppressed());
}

TEST_F(LiveDB, ConfigurationCallbacks) {
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    add(1);
    EXPECT_EQ(1, sub.configs.load());
    ASSERT_EQ(0u, db.resizeComponent(0, 2, 1, true, 255));
    EXPECT_EQ(2, sub.configs.load());
    // An X size of 0 is refused. Errors have the top bit set, which tells them from success codes
    // with extra information, and a refused resize sends no callback.
    EXPECT_NE(0u, db.resizeComponent(0, 0, 1, true, 255) & 0x80000000u);
    EXPECT_EQ(2, sub.configs.load());
    ASSERT_EQ(0u, db.reqRemoveComponent(UniqId(1)));
    EXPECT_EQ(3, sub.configs.load());
    ASSERT_NE(0u, db.addComponent(UniqId(1), "Nope", 1, 0, 0, 0));
    EXPECT_EQ(3, sub.configs.load());
}

// ---- typed access

TEST_F(LiveDB, WritePathByIndexAndByAddress) {
    ScriptedStrategy strategy;
    ASSERT_EQ(0u, db.addComponent(UniqId(40), dbTypeT(&strategy)));
    // Gives "Gain" a second element, so that (1, 0) is valid for it and out of range for the other
    // two parameters.
    ASSERT_EQ(0u, db.resizeComponent(0, 2, 1, false, 255));
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    (void)collect(db, 1);

    // The changes field tells whether the write would alter the value if the strategy let it
    // through, so the two refused rows have it true while their stored value is still the default.
    struct Row {
        char const* name;
        uint32 address;
        HVariant write;
        bool disable, deny;
        uint32 result;
        HVariant stored;
        bool changes;
    };
    // Clamping still counts as success: 500 is stored as the limit 100 and reported by 0x20. A
    // value of the wrong kind is refused instead, with the old text "n" kept.
    std::vector<Row> const rows = {
        {"in range", 0, HVariant(42), false, false, 0, HVariant(42), true},
        {"clamped above max", 0, HVariant(500), false, false, 0x20, HVariant(100), true},
        {"clamped below min", 0, HVariant(-500), false, false, 0x20, HVariant(-100), true},
        {"unchanged", 0, HVariant(0), false, false, 0, HVariant(0), false},
        {"bool 5 clamps to 1", 2, HVariant(5u), false, false, 0x20, HVariant(1u), true},
        {"text given a number", 1, HVariant(5u), false, false, 0x80020000, HVariant("n", 1), false},
        {"text", 1, HVariant("abc", 3), false, false, 0, HVariant("abc", 3), true},
        {"refused when disabled", 0, HVariant(7), true, false, 0x80000100, HVariant(0), true},
        {"refused when denied", 0, HVariant(7), false, true, 0x80000004, HVariant(0), true},
    };
    for (int byAddress = 0; byAddress < 2; ++byAddress) {
        for (Row const& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (byAddress ? " by address" : " by index"));
            // Puts all values and factors back before each row, so rows do not depend on each
            // other. It must come before the strategy flags are set, or the strategy could refuse
            // the reset itself.
            ASSERT_EQ(0u, db.setDefault(0, 255));
            (void)collect(db, 1);
            strategy.disable = r.disable;
            strategy.deny = r.deny;
            strategy.checks.clear();
            strategy.links = 0;
            sub.sets = 0;
            // A new id for each row, so the write by address starts without a cached slot and has
            // to find the component by its id.
            AddressId const id("Status", UniqId(40),
                               r.address == 0 ? "Gain" : (r.address == 1 ? "Name" : "On"));
            uint32 const result = byAddress ? db.setVariant(id, 1, 0, r.write, 241)
                                            : db.setVariant(0, r.address, 1, 0, r.write, 241);
            // Element (1, 0) exists only in "Gain"; the others are 1 × 1.
            uint32 const x = r.address == 0 ? 1 : 0;
            // For the 1 × 1 parameters the first write must fail on its position, so the row's own
            // result is checked on a second write to (0, 0).
            if (r.address != 0) {
                EXPECT_EQ(PDB_E_ARG, result);
                uint32 const again = byAddress ? db.setVariant(id, 0, 0, r.write, 241)
                                               : db.setVariant(0, r.address, 0, 0, r.write, 241);
                EXPECT_EQ(r.result, again);
            } else {
                EXPECT_EQ(r.result, result);
            }
            HVariant stored;
            uint8 factor = 0;
            EXPECT_EQ(0u, byAddress ? db.getVariant(stored, id, x, 0, &factor, 0)
                                    : db.getVariant(stored, 0, r.address, x, 0, &factor, 0));
            EXPECT_FALSE(stored != r.stored);
            // Only an accepted change takes the new factor 241, calls the link once and leaves one
            // mark. An unchanged or refused write keeps the factor 255 from the reset and does
            // neither.
            bool const accepted = r.changes && !r.disable && !r.deny;
            EXPECT_EQ(accepted ? 241 : 255, factor);
            EXPECT_EQ(accepted ? 241 : 255,
                      byAddress ? db.getFactor(id, x, 0) : db.getFactor(0, r.address, x, 0));
            EXPECT_EQ(accepted ? 1 : 0, strategy.links);
            EXPECT_EQ(accepted ? 1u : 0u, collect(db, 1).size());
            // Subscribers are called even when nothing was stored. The check is a lower bound
            // because rows other than "Gain" write twice.
            EXPECT_GE(sub.sets.load(), 1);
        }
    }
    strategy.disable = strategy.deny = false;

    // Typed setters and getters through both ways of addressing.
    AddressId const gain = db.getAddressId(UniqId(40), "Gain");
    EXPECT_EQ(0u, db.setSInt32(gain, 0, 0, -7, 255));
    EXPECT_EQ(-7, db.getSInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setSInt32(0, 0, 1, 0, 3, 255));
    EXPECT_FLOAT_EQ(3.0f, db.getFloat(gain, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setUInt32(gain, 1, 0, 9, 255));
    EXPECT_EQ(9u, db.getUInt32(gain, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setBool(AddressId("Status", UniqId(40), "On"), 0, 0, true, 255));
    EXPECT_TRUE(db.getBool(0, 2, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setString(0, 1, 0, 0, "xy", 255));
    HVariant v;
    ASSERT_EQ(0u, db.getVariant(v, AddressId("Status", UniqId(40), "Name"), 0, 0, nullptr, 0));
    EXPECT_FALSE(v != HVariant("xy", 2));
    HVariant min, max, def;
    EXPECT_EQ(0u, db.getRange(min, max, gain, 0, 0));
    EXPECT_EQ(100, max.toInt32());
    EXPECT_EQ(0u, db.getDefault(def, 0, 0, 0, 0));
    EXPECT_EQ(0, def.toInt32());
    EXPECT_TRUE(db.checkPosRange(gain, 1, 0));
    EXPECT_FALSE(db.checkPosRange(gain, 2, 0));
    EXPECT_FALSE(db.checkPosRange(0, 0, 2, 0));
    EXPECT_EQ(&db.paramInfo(0, 0), &db.paramInfo(gain));
    // Three scopes of reset are used in turn: one element, a whole parameter by address, and a
    // whole parameter by index. The form with only a component index, used in the loop above,
    // covers the whole component.
    EXPECT_EQ(0u, db.setDefault(gain, 1, 0, 255));
    EXPECT_EQ(0, db.getSInt32(gain, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setDefault(gain, 255));
    EXPECT_EQ(0u, db.setDefault(0, 0, 255));
    (void)collect(db, 1);
    // Marks the one element without writing a value, so its neighbour at (0, 0) must stay
    // unmarked.
    EXPECT_EQ(0u, db.setDirty(gain, 1, 0, 255));
    ASSERT_EQ(0u, db.captureDirtyFlag(0));
    EXPECT_TRUE(db.getDirty(0, gain, 1, 0));
    EXPECT_FALSE(db.getDirty(0, gain, 0, 0));
    EXPECT_EQ(0u, db.reevaluate(255));

    // Unknown component index: the null component's answers.
    uint32 result = 0;
    // Starts at 0 so that the 255 read below must have been written by the failing call: even then
    // the out parameters are filled in.
    uint8 factor = 0;
    EXPECT_EQ(0u, db.getUInt32(9, 0, 0, 0, &factor, 0, &result));
    EXPECT_EQ(PDB_E_STATE, result);
    EXPECT_EQ(255, factor);
    EXPECT_EQ(255, db.getFactor(9, 0, 0, 0));
}

TEST_F(LiveDB, AddressIdOfAnAbsentComponentCachesOnceItExists) {
    AddressId const id("Status", UniqId(33), "Gain");
    // A failed look-up leaves the id uncached, so a later use tries again. The first success fills
    // the cache, which happens through a const id.
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(id, 0, 0, 5, 255));
    EXPECT_FALSE(id.isCached());
    add(33);
    EXPECT_EQ(0u, db.setSInt32(id, 0, 0, 5, 255));
    EXPECT_TRUE(id.isCached());
    EXPECT_EQ(5, db.getSInt32(id, 0, 0, nullptr, 0, nullptr));
}

TEST_F(LiveDB, StaleCacheNeverReachesTheComponentInTheReusedSlot) {
    add(1);
    add(2);
    // The id now remembers slot 0, and the write of 11 shows that the cache works before the slot
    // changes hands.
    AddressId const old = db.getAddressId(UniqId(1), "Gain");
    ASSERT_TRUE(old.isCached());
    ASSERT_EQ(0u, db.setSInt32(old, 0, 0, 11, 255));
    ASSERT_EQ(0u, db.reqRemoveComponent(UniqId(1)));
    add(3); // takes slot 0
    ASSERT_EQ(0u, db.getComponentIndex(UniqId(3)));
    // The remembered slot is occupied, but by component 3. The call has to notice this and fail;
    // otherwise 22 would land in the wrong component, which the next line rules out.
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(old, 0, 0, 22, 255));
    EXPECT_EQ(0, db.getSInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0, db.getSInt32(old, 0, 0, nullptr, 0, nullptr));

    // Its own component comes back elsewhere: the id reaches it again.
    add(1);
    // Slots 0 and 1 are taken, so component 1 returns in slot 2. The old id finds it by its unique
    // id and replaces the remembered slot, as the last check shows.
    ASSERT_EQ(2u, db.getComponentIndex(UniqId(1)));
    EXPECT_EQ(0u, db.setSInt32(old, 0, 0, 33, 255));
    EXPECT_EQ(33, db.getSInt32(2, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0, db.getSInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(2u, old.componentIndex());
}

TEST_F(LiveDB, RefusedLocksChangeNothing) {
    add(1);
    std::thread reader;
    ASSERT_EQ(0u, db.readLock());
    // A thread holding only the read lock is refused the write lock.
    hlib_test::resetHooks();
    // The refusal has to come at once: waiting for the write lock would block for ever, since the
    // reader it waits for is this very thread.
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(0, 0, 0, 0, 5, 255));
    EXPECT_EQ(PDB_E_STATE, db.addComponent(UniqId(2), "DbT", 1, 0, 0, 0));
    EXPECT_EQ(PDB_E_STATE, db.reqRemoveComponent(UniqId(1)));
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(AddressId("Status", UniqId(1), "Gain"), 0, 0, 5, 255));
    EXPECT_EQ(PDB_E_STATE, db.addDirtyFlag(1, nullptr, SubscribeAttr(0)));
    EXPECT_EQ(PDB_E_STATE, db._BeginRecall());
    EXPECT_EQ(PDB_E_STATE, db.recall(db, ImportAttr(0), 255));
    // Exporting only reads, so it works under the read lock. It also provides a well-formed image,
    // which ties the refused import below to the lock and not to bad data.
    std::vector<uint8> image(db.exportBinarySize());
    EXPECT_EQ(0u, db.exportBinary(image.data(), static_cast<uint32>(image.size()), 0));
    EXPECT_EQ(PDB_E_STATE,
              db.importBinary(image.data(), static_cast<uint32>(image.size()), ImportAttr(1), 255));
    EXPECT_EQ(0, db.getSInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(0u, db.readUnlock());
    EXPECT_EQ(1u, db.componentNum());
    // The refused subscription must not have left a half-made entry, just as the refused add left
    // the count at 1.
    EXPECT_EQ(0xFFFFFFFFu, db.getDirtyFlagSet(1));
    EXPECT_FALSE(db._IsRecalling());
}

// A description handed out stays readable and unchanged whatever happens to its component later:
// removal by another thread, a resize, another type added back under the same id.
TEST_F(LiveDB, DescriptionsOutliveTheirComponent) {
    ASSERT_EQ(0u, db.addComponent(UniqId(1), "DbT", 1, 4, 1, 0));
    uint32 const c = db.getComponentIndex(UniqId(1));
    uint32 const name = db.getAddressIndex(UniqId(1), "Name");
    uint32 const gain = db.getAddressIndex(UniqId(1), "Gain");
    ParameterInfo const* byIndex = nullptr;
    ParameterInfo const* byAddress = nullptr;
    ParameterInfo const* gainInfo = nullptr;
    // Fetched on a thread that ends before the descriptions are used, so their lifetime cannot
    // hang on the thread that asked.
    onOtherThread([&] {
        byIndex = &db.paramInfo(c, name);
        byAddress = &db.paramInfo(db.getAddressId(UniqId(1), "Name"));
        gainInfo = &db.paramInfo(c, gain);
    });
    ASSERT_EQ(4u, gainInfo->xSize());

    // One copy per distinct description: asking again, or for the same description after a
    // round of resizes, hands out the same object.
    EXPECT_EQ(byIndex, &db.paramInfo(c, name));
    EXPECT_EQ(byIndex, byAddress);
    // A resize hands out a different description instead of changing the old one: the new one says
    // 2 while the pointer held since before still says 4.
    ASSERT_EQ(0u, db.resizeComponent(c, 2, 1, true, 0));
    EXPECT_EQ(2u, db.paramInfo(c, gain).xSize());
    EXPECT_EQ(4u, gainInfo->xSize());
    ASSERT_EQ(0u, db.resizeComponent(c, 4, 1, true, 0));
    EXPECT_EQ(gainInfo, &db.paramInfo(c, gain));
    ASSERT_EQ(0u, db.resizeComponent(c, 2, 1, true, 0));

    // Nobody uses the component, so a release that passes true removes it even from a thread that
    // never used it.
    onOtherThread([&] { EXPECT_EQ(0u, db.releaseComponent(UniqId(1), true)); });
    ASSERT_EQ(0xFFFFFFFFu, db.getComponentIndex(UniqId(1)));
    EXPECT_EQ("Name", byIndex->name());
    EXPECT_EQ(8u, byIndex->itemSize());
    EXPECT_EQ(HVariant("n"), byIndex->defaultValue());
    EXPECT_EQ("Name", byAddress->name());
    EXPECT_EQ("Gain", gainInfo->name());

    // The id and the slot now belong to a type whose first parameter is "Level". The old pointer
    // must go on saying "Name".
    add(1, "DbU");
    EXPECT_EQ("Level", db.paramInfo(db.getComponentIndex(UniqId(1)), 0).name());
    EXPECT_EQ("Name", byIndex->name());
    // Nothing there: the shared empty description.
    EXPECT_EQ(&ParameterInfo::getEmptyObject(), &db.paramInfo(c, 7));
    EXPECT_EQ(&ParameterInfo::getEmptyObject(), &db.paramInfo(99, 0));
}

// One reader keeps reading descriptions while another thread removes and re-adds the component
// and resizes it.
TEST_F(LiveDB, DescriptionsWhileAnotherThreadChangesTheComponent) {
    add(1);
    std::atomic<bool> stop(false);
    std::atomic<bool> readOnce(false);
    std::thread reader([&] {
        uint64 sum = 0;
        while (!stop.load()) {
            // The component may be removed or replaced between this line and the next. The index
            // can then be stale or 0xFFFFFFFF, and the reference must still be readable.
            uint32 const c = db.getComponentIndex(UniqId(1));
            ParameterInfo const& info = db.paramInfo(c, 0);
            sum += info.name().size() + info.xSize() + info.minValue().toUInt32();
            readOnce = true;
        }
        // A sum above 0 shows that the reader got real content from the descriptions at least
        // once.
        EXPECT_NE(0u, sum);
    });
    // On a busy machine the changes could all be over before the reader ever ran.
    while (!readOnce.load()) {
        std::this_thread::yield();
    }
    bool resizable = true;
    for (int i = 0; i < 200; ++i) {
        uint32 const c = db.getComponentIndex(UniqId(1));
        if (resizable) {
            ASSERT_EQ(0u, db.resizeComponent(c, 1 + i % 4, 1, true, 0));
        }
        // Every tenth pass swaps the type: at i = 9 the component comes back as DbU, at 19 as DbT
        // again. Resizing pauses while it is DbU, so passes 10 to 19 make no resize and the next
        // ten do.
        if (i % 10 == 9) {
            ASSERT_EQ(0u, db.releaseComponent(UniqId(1), true));
            resizable = i % 20 != 9;
            add(1, resizable ? "DbT" : "DbU");
        }
    }
    // The flag must be set before the join, because the reader's loop ends on nothing else.
    stop = true;
    reader.join();
}
