/*
 * Checks the container blocks that carry a whole database or a single preset or snapshot record. A
 * block is initialized from a database or a list item, and its bytes are compared directly or
 * after a round trip, in which the container is written to a file and read into a second one.
 * SetUp registers the block classes before a container is read. The table cases share one
 * container, so those that add blocks take them out again.
 */
#include "fcache_MBDF.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_MBDFPDBPSBlock.h"
#include "pdb_MBDFPDBSSBlock.h"
#include "pdb_RecordFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;
using FILECACHE::MBDF;
using FILECACHE::MBDFAbstractBlock;

namespace {

// An image over the container's read limit: 11,000 texts of 1,000 bytes.
ComponentInfo hugeType() {
    // One component of this type holds 11,000,000 bytes of text. The case that uses it first
    // asserts that the image really is over the limit, so a raised limit would be noticed.
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("Huge", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSTRING("Text", 11000, 1, nullptr, nullptr, 1000, "", ParamAttr(1, 0), nullptr,
                                     nullptr, nullptr));
    return t;
}

class DatabaseBlocks : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        (void)MBDFPDBBlock::useThisBlock();
        (void)MBDFPDBPSBlock::useThisBlock();
        (void)MBDFPDBSSBlock::useThisBlock();
        (void)FILECACHE::MBDFTopBlock::useThisBlock();
        (void)FILECACHE::MBDFEndBlock::useThisBlock();
        uint8 uuid[16] = {};
        ASSERT_EQ(0u, container.initialize("Test", "P", 0, uuid, 16));
    }
    // Writes the container and reads it back into back.
    uint32 roundTrip(MBDF& back) {
        // Calls within one test overwrite the same file. A failed write is reported here, but the
        // result of the read goes to the caller, since one case expects it to fail.
        std::string const path = dir.file("blocks.bin");
        EXPECT_EQ(0u, container.writeAll(path.c_str(), nullptr, nullptr, false));
        return back.readAll(path.c_str(), true, nullptr, nullptr, 0);
    }
    // Builds a block from the base class alone, for combinations such as a database tag without
    // data or a tag that only resembles one.
    MBDFAbstractBlock plain(char const* tag, bool withData) {
        MBDFAbstractBlock b;
        EXPECT_EQ(0u, b.setBlockTag(tag));
        uint8 const data[4] = {1, 2, 3, 4};
        if (withData) {
            EXPECT_EQ(0u, b.setData(data, 4));
        }
        return b;
    }

    TempDir dir;
    MBDF container;
};

}  // namespace

TEST_F(DatabaseBlocks, DatabaseBlockTable) {
    IParameterDB& db = makeDB("Component", {10});
    struct Case {
        char const* name;
        std::function<void()> run;
    };
    Case const cases[] = {
        {"a 13-character sub-tag is cut to 12",
         [&] {
             MBDFPDBBlock b;
             // The sub-tag field has 12 bytes, so the M is dropped without an error and the block
             // stays valid.
             EXPECT_EQ(0u, b.initialize("ABCDEFGHIJKLM", db, 3));
             EXPECT_EQ("ABCDEFGHIJKL", b.blockSubTag());
             EXPECT_EQ("#PDB DB", b.blockTag());
             EXPECT_TRUE(b.isValid());
             EXPECT_EQ(db.exportBinarySize(), b.dataSize(false));
         }},
        {"a 12-character sub-tag has no terminator and reads back whole",
         [&] {
             MBDFPDBBlock b;
             ASSERT_EQ(0u, b.initialize("SnapshotInfo", db, 0));
             // The header begins with two 12-byte fields: the 7 characters of the tag with 5
             // zeros, then the 12 letters of SnapshotInfo. No byte is left for a terminator, so a
             // reader has to stop at 12 and must not look for a zero.
             EXPECT_EQ(0, std::memcmp(b.fixedHeader().bytes, "#PDB DB\0\0\0\0\0SnapshotInfo", 24));
             ASSERT_EQ(0u, container.addBlock(0, b));
             MBDF back;
             ASSERT_EQ(0u, roundTrip(back));
             MBDFPDBBlock const* read = back.blockPtr<MBDFPDBBlock>(back.begin());
             ASSERT_NE(nullptr, read);
             EXPECT_EQ("SnapshotInfo", read->blockSubTag());
             EXPECT_EQ(0, std::memcmp(read->data(), b.data(), b.dataSize(false)));
             ASSERT_EQ(0u, container.removeBlock(container.begin()));
         }},
        {"an empty database block fails the read",
         [&] {
             // Writing such a block succeeds, as roundTrip checks; it is the read that refuses it.
             ASSERT_EQ(0u, container.addBlock(0, plain("#PDB DB", false)));
             MBDF back;
             EXPECT_TRUE(HLIB_FAILED(roundTrip(back)));
             ASSERT_EQ(0u, container.removeBlock(container.begin()));
         }},
        {"blockPtr of the database class names only database blocks",
         [&] {
             MBDFPDBBlock good;
             ASSERT_EQ(0u, good.initialize("Component", db, 0));
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameterDB(db));
             MBDFPDBSSBlock ss;
             ASSERT_EQ(0u, ss.initialize("", snap.item(0), 0, true));
             ASSERT_EQ(0u, container.addBlock(MBDF::BLOCKINDEX_TAIL, ss));
             ASSERT_EQ(0u, container.addBlock(MBDF::BLOCKINDEX_TAIL, plain("#FILE", true)));
             // This tag begins with the database tag, so a comparison by prefix would wrongly give
             // a pointer for the third block.
             ASSERT_EQ(0u, container.addBlock(MBDF::BLOCKINDEX_TAIL, plain("#PDB DBX", true)));
             ASSERT_EQ(0u, container.addBlock(MBDF::BLOCKINDEX_TAIL, good));
             MBDF back;
             ASSERT_EQ(0u, roundTrip(back));
             ASSERT_EQ(4u, back.blockNum());
             std::vector<bool> found;
             for (auto it = back.begin(); it != back.end(); ++it) {
                 found.push_back(back.blockPtr<MBDFPDBBlock>(it) != nullptr);
             }
             EXPECT_EQ((std::vector<bool>{false, false, false, true}), found);
             EXPECT_NE(nullptr, back.blockPtr<MBDFPDBSSBlock>(back.begin()));
             // begin() is fetched again for each removal, so no iterator is used after the
             // container has changed.
             while (container.blockNum() > 0) {
                 ASSERT_EQ(0u, container.removeBlock(container.begin()));
             }
         }},
        {"registering twice answers 0 both times",
         [&] {
             EXPECT_EQ(0u, MBDFPDBBlock::useThisBlock());
             EXPECT_EQ(0u, MBDFPDBBlock::useThisBlock());
             EXPECT_EQ(0u, MBDFPDBPSBlock::useThisBlock());
             EXPECT_EQ(0u, MBDFPDBSSBlock::useThisBlock());
         }},
        {"an image over the read limit is refused and leaves the block cleared",
         [&] {
             (void)getComponentInfoRepository().addComponentInfo(hugeType());
             IParameterDB& huge = makeDB("Huge");
             ASSERT_EQ(0u, huge.addComponent(UniqId(1), "Huge", 1, 0, 0, 0));
             ASSERT_GT(huge.exportBinarySize(), MBDFAbstractBlock::MAX_READ_SIZE);
             MBDFPDBBlock b;
             // An image that could not be read back is refused when the block is made, before it
             // can reach a file.
             EXPECT_EQ(PDB_E_ARG, b.initialize("Huge", huge, 0));
             EXPECT_EQ("", b.blockTag());
             EXPECT_EQ(0u, b.dataSize(false));
         }},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        k.run();
    }
}

TEST_F(DatabaseBlocks, RecordBlocksCarryTheRecordOrStayAsTheyMust) {
    IParameterDB& db = makeDB("Component", {10});
    setU32(db, 10, "A", 1, 0, 77);

    PresetContentsList presets;
    ASSERT_EQ(0u, presets.addParameter(db, UniqId(10), "A", 1, 0));
    MBDFPDBPSBlock ps;
    ASSERT_EQ(0u, ps.initialize("", presets.item(0), 0, true));
    // Exports the same item a second time and compares, which shows that the block's data is the
    // bare record with nothing added.
    std::vector<uint8> record(presets.item(0).exportBinarySize(db, UniqId(10), true));
    ASSERT_EQ(0u, presets.item(0).exportBinary(db, UniqId(10), record.data(), uint32(record.size()), 0, true));
    ASSERT_EQ(record.size(), ps.dataSize(false));
    EXPECT_EQ(0, std::memcmp(record.data(), ps.data(), record.size()));
    EXPECT_EQ("#PDB PS", ps.blockTag());
    EXPECT_TRUE(ps.isValid());

    // An item that is not valid leaves the block as it was.
    PresetContentsItem invalid;
    std::vector<uint8> bad(16, 0);
    std::memcpy(bad.data(), "#PC1", 4);
    bad[4] = 2;  // a kind-2 item without texts
    (void)invalid.importBinary(db, UniqId(10), bad.data(), 16, false, ImportAttr(), false);
    ASSERT_FALSE(invalid.isValid());
    // Validity is checked before the old contents are dropped. The failures further down come
    // later in the work and do clear the block, so a caller cannot count on the old record after
    // an error.
    EXPECT_EQ(PDB_E_ARG, ps.initialize("x", invalid, 0, true, db, UniqId(10)));
    EXPECT_EQ(record.size(), ps.dataSize(false));

    SnapshotContentsList snaps;
    ASSERT_EQ(0u, snaps.addParameter(db, UniqId(10), "A", 1, 0));
    MBDFPDBSSBlock ss;
    ASSERT_EQ(0u, ss.initialize("", snaps.item(0), 0, true));
    EXPECT_EQ("#PDB SS", ss.blockTag());
    EXPECT_EQ(0, std::memcmp(ss.data(), "#SC1", 4));

    // A database that is not in the collection.
    ParameterDBCollection empty;
    // The item is valid, but the empty collection has no database of that name. The record ss held
    // from the call above is gone afterwards.
    EXPECT_EQ(PDB_E_ARG, ss.initialize("", snaps.item(0), 0, true, empty));
    EXPECT_EQ("", ss.blockTag());
    EXPECT_EQ(0u, ss.dataSize(false));
    MBDFPDBPSBlock other;
    PresetContentsItem elsewhere;
    // A hand-made kind 0 record: 16 header bytes, name length 6, and Nobody padded to 8. Importing
    // it without values succeeds although the test made no such database; the missing name comes
    // up when the block is made.
    std::vector<uint8> named(24, 0);
    std::memcpy(named.data(), "#PC1", 4);
    named[5] = 6;
    std::memcpy(named.data() + 16, "Nobody", 6);
    ASSERT_EQ(0u, elsewhere.importBinary(db, UniqId(10), named.data(), 24, false, ImportAttr(), false));
    EXPECT_EQ(PDB_E_ARG, other.initialize("", elsewhere, 0, true));
    // A record that cannot be made: a component the database does not hold.
    ASSERT_EQ(0u, presets.addComponent(db, UniqId(10)));
    // ps still held its first record until here, because the refused item above had not touched
    // it.
    EXPECT_EQ(PDB_E_ARG, ps.initialize("", presets.item(1), 0, true, db, UniqId(99)));
    EXPECT_EQ("", ps.blockTag());
}
