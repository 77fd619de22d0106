/*
 * Checks the list that says what a preset covers: whole components, whole parameter arrays or
 * single elements. The fixture sets up a database with one component, and the tests add items
 * through it, then read back kind, names, address and position. Adding refuses bad ids and
 * addresses but accepts targets the database lacks; isValid() tells later whether such an item is
 * usable. One test resolves databases by name through the process-wide collection and has to leave
 * that collection empty.
 */
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterDBFixture.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_PresetContentsList.h"

#include <gtest/gtest.h>

#include <string>

using namespace PDB;
using namespace pdb_test;

namespace {

struct PresetContents : ::testing::Test {
    // Declared before the database that is given its address, so it is destroyed after it.
    ReadWriteMutex lock;
    ParameterDB db;

    void SetUp() override {
        // The component below is made by type name, so the types are registered first.
        registerDbTypes();
        ASSERT_EQ(0u, db.initialize(4, "Component", &lock));
        ASSERT_EQ(0u, db.addComponent(UniqId(10), "DbT", 1, 3, 0, 0));
    }
};

// An empty item counts as valid, so isValid() cannot tell whether an index held an item; the kind
// can.
void expectEmpty(PresetContentsItem const& i) {
    EXPECT_EQ(i.kind(), PresetContentsItem::KIND_NONE);
    EXPECT_EQ(i.pdbName(), "");
    EXPECT_FALSE(i.uniqId().isValid());
    EXPECT_EQ(i.componentName(), "");
    EXPECT_EQ(i.address(), "");
    EXPECT_EQ(i.x(), 0u);
    EXPECT_EQ(i.y(), 0u);
    EXPECT_TRUE(i.isValid());
}

TEST_F(PresetContents, AddersFillItemsInOrder) {
    PresetContentsList list;
    ASSERT_EQ(0u, list.addComponent(db, UniqId(10)));
    ASSERT_EQ(0u, list.addParameterArray(db, UniqId(10), "Gain"));
    ASSERT_EQ(0u, list.addParameter(db, UniqId(10), "Name", 2, 0));
    // The all-positions mark is kept in x as it is, 0xFFFFFFFF, and is not turned into a size.
    ASSERT_EQ(0u, list.addParameter(db, UniqId(10), "Gain", PresetContentsItem::kAllPositions, 0));
    ASSERT_EQ(4u, list.itemNum());

    struct Want {
        uint32 kind;
        char const* address;
        uint32 x, y;
    } const want[] = {
        {PresetContentsItem::KIND_COMPONENT, "", 0, 0},
        {PresetContentsItem::KIND_PARAMETER_ARRAY, "Gain", 3, 1}, // the array's sizes now
        {PresetContentsItem::KIND_PARAMETER, "Name", 2, 0},
        {PresetContentsItem::KIND_PARAMETER, "Gain", 0xFFFFFFFFu, 0},
    };
    for (uint32 n = 0; n < 4; ++n) {
        PresetContentsItem const& i = list.item(n);
        EXPECT_EQ(i.kind(), want[n].kind) << n;
        EXPECT_EQ(i.pdbName(), "Component") << n;
        EXPECT_EQ(i.uniqId(), UniqId(10)) << n;
        EXPECT_EQ(i.componentName(), "DbT") << n;
        EXPECT_EQ(i.address(), want[n].address) << n;
        EXPECT_EQ(i.x(), want[n].x) << n;
        EXPECT_EQ(i.y(), want[n].y) << n;
        EXPECT_TRUE(i.isValid()) << n;
    }
    // An index past the end answers with an empty item instead of failing; 4 is the first such
    // index.
    expectEmpty(list.item(4));
    expectEmpty(list.item(0xFFFFFFFFu));

    // The copy has items of its own, so clearing the source leaves its four untouched.
    PresetContentsList copy(list);
    EXPECT_EQ(0u, list.clear());
    EXPECT_EQ(0u, list.itemNum());
    EXPECT_EQ(4u, copy.itemNum());
    EXPECT_EQ(copy.item(1).address(), "Gain");
}

TEST_F(PresetContents, AddersCheckOnlyTextsAndId) {
    // 255 bytes is the longest text an item may hold, and 256 the first length refused.
    std::string const long255(255, 'a'), long256(256, 'a');
    PresetContentsList list;
    // An address the type lacks, or a component the database lacks, still makes an item.
    EXPECT_EQ(0u, list.addParameterArray(db, UniqId(10), "Missing"));
    EXPECT_EQ(0u, list.addParameter(db, UniqId(77), long255.c_str(), 1, 1));
    EXPECT_EQ(0u, list.addComponent(db, UniqId(77)));
    EXPECT_EQ(3u, list.itemNum());
    // ...but it names no component type, so it is not an item one could write or read.
    EXPECT_FALSE(list.item(1).isValid());
    // The type has no such address, so there is no array to take sizes from and they stay 0.
    EXPECT_EQ(list.item(0).x(), 0u);

    struct Case {
        char const* name;
        IParameterDB const* db;
        uint32 uid;
        char const* address;
    };
    Case const cases[] = {
        {"invalid id", &db, UniqId::kInvalid, "Gain"},
        {"null address", &db, 10, nullptr},
        {"empty address", &db, 10, ""},
        {"address of 256 bytes", &db, 10, long256.c_str()},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(PDB_E_ARG, list.addParameterArray(*c.db, UniqId(c.uid), c.address)) << c.name;
        EXPECT_EQ(PDB_E_ARG, list.addParameter(*c.db, UniqId(c.uid), c.address, 0, 0)) << c.name;
        // addComponent() takes no address, so only the row with the good address and the invalid
        // id applies to it.
        if (c.address != nullptr && std::string(c.address) == "Gain") {
            EXPECT_EQ(PDB_E_ARG, list.addComponent(*c.db, UniqId(c.uid))) << c.name;
        }
    }
    // The refused calls added nothing; the three items from above are still the whole list.
    EXPECT_EQ(3u, list.itemNum());

    // The null database has a name of its own, so it passes the text check.
    EXPECT_EQ(0u, list.addComponent(ParameterDBNULL::getNullObject(), UniqId(10)));
    EXPECT_EQ(list.item(3).pdbName(), ParameterDBNULL::getNullObject().name());

    // A database name of 256 bytes cannot be given to a live database; the item check covers it.
    ReadWriteMutex otherLock;
    ParameterDB longName;
    EXPECT_NE(0u, longName.initialize(5, long256.c_str(), &otherLock));
}

TEST_F(PresetContents, AddressIdFormsUseTheProcessCollection) {
    // An AddressId names its database by text, so the database must be in the collection before
    // the items are added.
    ASSERT_EQ(0u, gPDBCollection.addPDB(db));
    PresetContentsList list;
    EXPECT_EQ(0u, list.addParameterArray(AddressId("Component", UniqId(10), "Gain")));
    EXPECT_EQ(0u, list.addParameter(AddressId("Component", UniqId(10), "On"), 1, 0));
    EXPECT_EQ(PDB_E_ARG, list.addParameterArray(AddressId("Component", UniqId(), "Gain")));
    // A name the collection lacks falls to the null database.
    EXPECT_EQ(0u, list.addParameter(AddressId("NoSuchDB", UniqId(10), "Gain"), 0, 0));
    // 4 is the instance number SetUp() gave the database. It is taken out here because the fixture
    // destroys it when the test ends.
    EXPECT_EQ(0u, gPDBCollection.removePDB(4));
    // A removal leaves the slots behind; later tests expect the collection empty.
    (void)gPDBCollection.clear();
    // The refused call left no item behind. The names and the size 3 can still be read although
    // the database has left the collection, as they were filled in when the items were added.
    ASSERT_EQ(3u, list.itemNum());
    EXPECT_EQ(list.item(2).pdbName(), ParameterDBNULL::getNullObject().name());
    EXPECT_EQ(list.item(2).componentName(), ParameterDBNULL::getNullObject().componentName(0));
    EXPECT_EQ(list.item(0).x(), 3u);
    EXPECT_EQ(list.item(1).componentName(), "DbT");
}

TEST_F(PresetContents, ItemValidityByKind) {
    PresetContentsList list;
    ASSERT_EQ(0u, list.addParameter(db, UniqId(10), "Gain", 0, 0));
    ASSERT_EQ(0u, list.addParameterArray(db, UniqId(10), "Gain"));
    // A copy, so the additions below cannot affect it.
    PresetContentsItem const single = list.item(0);
    EXPECT_TRUE(single.isValid()); // any position is valid for single elements
    // A parameter array must have non-zero sizes: one made for an address the type lacks has none.
    ASSERT_EQ(0u, list.addParameterArray(db, UniqId(10), "Missing"));
    EXPECT_FALSE(list.item(2).isValid());

    // addItem() applies the item's own validity check: the array with sizes passes, the one
    // without is refused, and an empty item passes as well. Three items plus two accepted ones
    // make five.
    EXPECT_EQ(0u, list.addItem(list.item(1)));
    EXPECT_EQ(PDB_E_ARG, list.addItem(list.item(2)));
    EXPECT_EQ(0u, list.addItem(PresetContentsItem()));
    EXPECT_EQ(5u, list.itemNum());
    expectEmpty(list.item(4));

    PresetContentsItem cleared = list.item(1);
    EXPECT_EQ(0u, cleared.clear());
    expectEmpty(cleared);

    // A usable text is not null and has 1 to 255 bytes.
    EXPECT_FALSE(PresetContentsList::isValidString(nullptr));
    EXPECT_FALSE(PresetContentsList::isValidString(""));
    EXPECT_TRUE(PresetContentsList::isValidString(std::string(255, 'b').c_str()));
    EXPECT_FALSE(PresetContentsList::isValidString(std::string(256, 'b').c_str()));
}

} // namespace
