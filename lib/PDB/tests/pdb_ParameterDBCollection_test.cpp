/*
 * Checks how the global collection finds databases by id, name and path, which creations it
 * refuses and what those leave behind, how its slots grow, and what a copied collection holds. The
 * fixture fills the collection from one table through createPDB and empties it afterwards, so its
 * tests start from the same twelve databases. The plain tests use the same global collection with
 * a counting heap, or a collection of their own. The global one outlives each test, so a test has
 * to leave it empty: the fixture's set-up stops at once if its size is not 0.
 */
#include "hlib_HHeapManager.h"
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterDBFixture.h"
#include "pdb_ParameterDBNULL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace PDB;
using namespace pdb_test;

namespace {

// A heap that counts its live blocks.
class CountingHeap : public HLIB::IHeapManager {
public:
    char const* getName() const override { return "counting"; }
    uint32 getMaxBlock() const override { return 0xFFFFFFFFu; }
    void* allocateMemory(uint32 size, bool, char const* tag) override {
        // A null tag is kept as empty text, because a std::string must not be assigned from a null
        // pointer.
        lastTag = tag != nullptr ? tag : "";
        ++live;
        return std::malloc(size);
    }
    uint32 freeMemory(void* p, bool) override {
        --live;
        std::free(p);
        return 0;
    }
    int live = 0;
    std::string lastTag;
};

// The lambda runs only on the first call, so heap id 9 is subscribed once however many tests ask
// for it. The heap is never deleted, so the subscribed reference stays good until the process
// ends.
CountingHeap& countingHeap() {
    static CountingHeap* const heap = [] {
        auto* h = new CountingHeap();
        EXPECT_EQ(0u, HLIB::SubscribeHeapId(9, *h));
        return h;
    }();
    return *heap;
}

// One row per database; lock 0 selects the fixture's shared mutex and any other value the
// fade-time one.
struct Table {
    uint32 id;
    char const* name;
    int lock;
};

// The system's twelve databases: every one on the shared lock but the fade-time shadow.
Table const kTable[] = {
    {0, "Profile", 0},     {1, "Status", 0},       {2, "Setup", 0},        {3, "ServerSetup", 0},
    {4, "DLocalSetup", 0}, {5, "VDLocalSetup", 0}, {6, "ParamSetInfo", 0}, {7, "SnapshotInfo", 0},
    {8, "PresetInfo", 0},  {9, "ProjectInfo", 0},  {10, "Component", 0},   {11, "ComponentFT", 1},
};

struct TwelveDatabases : ::testing::Test {
    // The databases are given the addresses of these mutexes, so they must be destroyed in
    // TearDown, before the fixture's members go.
    ReadWriteMutex shared, fadeTime;

    void SetUp() override {
        registerDbTypes();
        ASSERT_EQ(0u, gPDBCollection.size());
        for (Table const& row : kTable) {
            ASSERT_EQ(0u, createPDB(row.id, row.name, row.lock == 0 ? &shared : &fadeTime, 0));
        }
    }
    // A test may have destroyed a database itself, so empty slots are skipped. Destroying leaves
    // the slots in place; only clear() brings the size back to the 0 that the next set-up asserts.
    void TearDown() override {
        for (uint32 id = 0; id < gPDBCollection.size(); ++id) {
            if (gPDBCollection[id].isValid()) {
                EXPECT_EQ(0u, destroyPDB(id));
            }
        }
        (void)gPDBCollection.clear();
    }
};

} // namespace

TEST_F(TwelveDatabases, NamesIdsAndLocks) {
    ASSERT_EQ(12u, gPDBCollection.size());
    for (Table const& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.id, gPDBCollection._instanceId(row.name));
        EXPECT_EQ(row.id, gPDBCollection[row.id].instanceId());
        EXPECT_EQ(row.name, gPDBCollection[row.id].name());
    }
    EXPECT_EQ(11u, gPDBCollection._instanceId("ComponentFT"));
    EXPECT_EQ(10u, gPDBCollection._instanceId("Component"));
    // Names are compared with their case, and an unknown or null name gives 0xFFFFFFFF rather than
    // an id.
    EXPECT_EQ(0xFFFFFFFFu, gPDBCollection._instanceId("component"));
    EXPECT_EQ(0xFFFFFFFFu, gPDBCollection._instanceId(nullptr));
    // Twelve slots end at id 11, so 12 is the first id past the end; it yields the null database
    // instead of an invalid reference.
    EXPECT_FALSE(gPDBCollection[12].isValid());
    EXPECT_EQ("(dummy)", gPDBCollection[12].name());

    // The write lock of one shared database is the write lock of all ten; the shadow's is its own.
    ASSERT_EQ(0u, gPDBCollection[2].writeLock());
    EXPECT_TRUE(shared.isWriterActive());
    EXPECT_FALSE(fadeTime.isWriterActive());
    // Database 10 shares the lock that this thread holds through database 2. The change must still
    // go through, or the test would fail or hang here.
    EXPECT_EQ(0u, gPDBCollection[10].addComponent(UniqId(1), "DbU", 1, 0, 0, 0));
    ASSERT_EQ(0u, gPDBCollection[2].writeUnlock());
    EXPECT_FALSE(shared.isWriterActive());
    ASSERT_EQ(0u, gPDBCollection[11].writeLock());
    EXPECT_TRUE(fadeTime.isWriterActive());
    EXPECT_FALSE(shared.isWriterActive());
    ASSERT_EQ(0u, gPDBCollection[11].writeUnlock());
}

TEST_F(TwelveDatabases, PathsAndCreationFailures) {
    ASSERT_EQ(0u, gPDBCollection[1].addComponent(UniqId(0), "DbT", 1, 0, 0, 0));
    // The path splits into database name, UniqId and address: "Status" resolves to instance 1, "0"
    // is the UniqId and "Gain" the address.
    AddressId const power = gPDBCollection.getAddressId("Status/0/Gain");
    EXPECT_TRUE(power.isCached());
    EXPECT_EQ("Status", power.pdbName());
    EXPECT_EQ(1u, power.instanceId());
    EXPECT_EQ(0u, power.uniqId().value());
    EXPECT_EQ("Gain", power.address());
    AddressId const none = gPDBCollection.getAddressId("Nope/0/Gain");
    EXPECT_FALSE(none.isCached());
    EXPECT_EQ("", none.pdbName());
    EXPECT_EQ("", gPDBCollection.getAddressId("Status").pdbName());
    EXPECT_EQ("", gPDBCollection.getAddressId(nullptr).pdbName());

    hlib_test::resetHooks();
    // Slot 3 is taken, id 20 is too far out, and the name has 13 characters where the table's
    // longest, such as "SnapshotInfo", have 12. Heap id 31 yields no memory. The size must stay 12
    // after all four.
    EXPECT_EQ(PDB_E_ARG, createPDB(3, "Again", &shared, 0));
    EXPECT_EQ(PDB_E_ARG, createPDB(20, "Far", &shared, 0));
    EXPECT_EQ(PDB_E_ARG, createPDB(12, "ABCDEFGHIJKLM", &shared, 0));
    EXPECT_EQ(PDB_E_NOMEM, createPDB(12, "NoHeap", &shared, 31));
    EXPECT_EQ(12u, gPDBCollection.size());
    EXPECT_EQ("ServerSetup", gPDBCollection[3].name());

    EXPECT_EQ(0u, destroyPDB(3));
    EXPECT_EQ(PDB_E_ARG, destroyPDB(3));
    EXPECT_EQ(PDB_E_ARG, destroyPDB(40));
    EXPECT_EQ("(dummy)", gPDBCollection[3].name());
    // A destroyed slot can be filled again under the same id.
    EXPECT_EQ(0u, createPDB(3, "ServerSetup", &shared, 0));
}

TEST(ParameterDBCollection, FailedCreationsFreeTheDatabase) {
    CountingHeap& heap = countingHeap();
    ReadWriteMutex lock;
    ASSERT_EQ(0, heap.live);
    hlib_test::resetHooks();
    // The name is refused only after the memory was taken: the tag shows that the heap was asked,
    // and the count of 0 that the block was given back.
    EXPECT_EQ(PDB_E_ARG, createPDB(1, "ABCDEFGHIJKLM", &lock, 9));
    EXPECT_EQ("PDB Instance", heap.lastTag);
    EXPECT_EQ(0, heap.live);
    EXPECT_EQ(0u, gPDBCollection.size());
    ASSERT_EQ(0u, createPDB(1, "One", &lock, 9));
    EXPECT_EQ(1, heap.live);
    // Here the occupied slot is the reason for refusal; the count stays at 1 for "One", which must
    // keep its slot.
    EXPECT_EQ(PDB_E_ARG, createPDB(1, "Twin", &lock, 9));
    EXPECT_EQ(1, heap.live);
    EXPECT_EQ("One", gPDBCollection[1].name());
    EXPECT_EQ(0u, destroyPDB(1));
    EXPECT_EQ(0, heap.live);
    (void)gPDBCollection.clear();
}

TEST(ParameterDBCollection, SlotsGrowAndShrinkOnlyByClear) {
    ParameterDBCollection collection;
    ParameterDB a, b, far;
    ASSERT_EQ(0u, a.initialize(0, "A", nullptr));
    ASSERT_EQ(0u, b.initialize(15, "B", nullptr));
    ASSERT_EQ(0u, far.initialize(20, "Far", nullptr));
    ASSERT_EQ(0u, collection.addPDB(a));
    ASSERT_EQ(0u, collection.addPDB(b));
    // Adding id 15 to a one-slot collection makes 15 + 1 = 16 slots; ids 1 to 14 in between answer
    // as the null database.
    EXPECT_EQ(16u, collection.size());
    for (uint32 i = 1; i < 15; ++i) {
        EXPECT_EQ("(dummy)", collection[i].name());
    }
    // The first slot of a name wins; empty slots answer to the null database's name.
    EXPECT_EQ(1u, collection._instanceId("(dummy)"));
    hlib_test::resetHooks();
    EXPECT_EQ(PDB_E_ARG, collection.addPDB(far));
    EXPECT_EQ(PDB_E_ARG, collection.addPDB(a));
    EXPECT_EQ(PDB_E_ARG, collection.removePDB(16));
    // Removing the highest id empties its slot but keeps the size at 16.
    EXPECT_EQ(0u, collection.removePDB(15));
    EXPECT_EQ(16u, collection.size());
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(0u, collection.clear());
    EXPECT_EQ(0u, collection.size());
    EXPECT_FALSE(collection.ownsCopies());
}

TEST_F(TwelveDatabases, ACopyHoldsDetachedCopies) {
    ASSERT_EQ(0u, gPDBCollection[10].addComponent(UniqId(1), "DbU", 1, 0, 0, 0));
    ASSERT_EQ(0u, gPDBCollection[10].setUInt32(0, 0, 0, 0, 77, 255));
    ParameterDBCollection copy(gPDBCollection);
    EXPECT_TRUE(copy.ownsCopies());
    ASSERT_EQ(12u, copy.size());
    for (uint32 id = 0; id < 12; ++id) {
        SCOPED_TRACE(id);
        EXPECT_NE(&gPDBCollection[id], &copy[id]);
        // The copy's elements must not be live ParameterDB objects, so the cast has to give null.
        EXPECT_EQ(nullptr, dynamic_cast<ParameterDB*>(&copy[id]));
    }
    // A copy of a database without components keeps no name.
    EXPECT_EQ("Component", copy[10].name());
    // Changing the original after the copy was taken shows that the copy keeps its own value, 77.
    ASSERT_EQ(0u, gPDBCollection[10].setUInt32(0, 0, 0, 0, 78, 255));
    EXPECT_EQ(77u, copy[10].getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(10u, copy._instanceId("Component"));

    hlib_test::resetHooks();
    ParameterDB extra;
    ASSERT_EQ(0u, extra.initialize(13, "Extra", nullptr));
    // A collection that owns copies refuses both adding and removing, even for a free id such as
    // 13.
    EXPECT_EQ(PDB_E_STATE, copy.addPDB(extra));
    EXPECT_EQ(PDB_E_STATE, copy.removePDB(3));

    // Assigning replaces the copies; an empty slot stays the null database.
    ASSERT_EQ(0u, destroyPDB(4));
    ParameterDBCollection again;
    again = gPDBCollection;
    // The first assignment brings in 78 and the second must replace it with the copy's 77.
    again = copy;
    EXPECT_EQ(78u - 1u, again[10].getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    copy = gPDBCollection;
    EXPECT_FALSE(copy[4].isValid());
    EXPECT_EQ(78u, copy[10].getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, copy.clear());
    EXPECT_FALSE(copy.ownsCopies());
}
