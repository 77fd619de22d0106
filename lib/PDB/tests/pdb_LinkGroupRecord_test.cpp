// Link-group records and their block: the bytes written, what an import applies and ignores, the
// refusal of records that do not hold together, and the nesting recall depth during an import.
#include "hlib_TestHooks.h"
#include "pdb_ByteOrder.h"
#include "pdb_Defs.h"
#include "pdb_LinkGroupContentsItem.h"
#include "pdb_LinkGroupFixture.h"
#include "pdb_MBDFSSLINKGROUPBlock.h"
#include "pdb_ParameterDBFixture.h"
#include "pdb_PresetContentsList.h"
#include "pdb_TestTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// Helpers that take a group through export, change and import on the live database of the fixture.
// The tests overwrite values between the two steps, so that whatever returns must have come from
// the record.
class LinkGroupRecord : public LinkGroupFixture {
protected:
    // Sizes the buffer from the item first, because exportBinary fills memory the caller owns. The
    // checks are EXPECT, as ASSERT can't be used in a function that returns a value.
    static std::vector<uint8> exportGroup(uint32 g) {
        LinkGroupContentsItem const item(g);
        std::vector<uint8> out(item.exportBinarySize());
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(0u, item.exportBinary(out.data(), static_cast<uint32>(out.size()), 0));
        return out;
    }
    // The item is default-constructed and names no group; the target group comes from the record's
    // own bytes.
    static uint32 import(std::vector<uint8> const& record) {
        return LinkGroupContentsItem().importBinary(record.data(), static_cast<uint32>(record.size()), ImportAttr());
    }
    // Reads a value held once per group: x is the group and y is 0. Per-slot values go through
    // offset() instead.
    static int32 master(char const* address, unsigned g) {
        return db().getSInt32(group(address), g, 0, nullptr, 0, nullptr);
    }
    static bool flag(char const* address, unsigned g) { return db().getBool(group(address), g, 0, nullptr, 0, nullptr); }
    static uint32 mode(unsigned g) { return db().getUInt32(group("Mode"), g, 0, nullptr, 0, nullptr); }

    // Every value of the link-group and member components, to show that nothing changed.
    static std::vector<uint8> image() {
        // Compare an image taken before a call with one taken after it: equal bytes mean that no
        // exported value moved.
        std::vector<uint8> out(db().exportBinarySize());
        EXPECT_EQ(0u, db().exportBinary(out.data(), static_cast<uint32>(out.size()), 0));
        return out;
    }

    // A "Gain" group 1 in relative mode over Gain[0] = -10 and Gain[1] = +5, master 0, inactive.
    void makeTwoMemberGroup(char const* type = "Gain") {
        // The members get their values before they are linked. With master 0 their offsets equal
        // those values, -10 and 5. If the master then goes to 2 while the group is inactive, the
        // members stay and the offsets become -12 and 3.
        setMemberGain(0, -10);
        setMemberGain(1, 5);
        makeGroup(1, type, false, 1);
        ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "Gain", 0, 0));
        ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "Gain", 1, 0));
    }
};

TEST_F(LinkGroupRecord, EmptyGroupIsTwentyBytesAndImportSetsStateAndMasterOnly) {
    // Group 2 is active, in mode 1, with a master of -3 and no members, which makes each field of
    // the record easy to spot in the expected bytes.
    makeGroup(2, "Gain", true, 1);
    ASSERT_EQ(0u, setGroupSInt("Gain", 2, -3));
    ASSERT_EQ(0u, setGroupText("Name", 2, "Front"));
    std::vector<uint8> const record = exportGroup(2);
    EXPECT_EQ(20u, record.size());
    // Read in order: the tag "#LC1", group 2 in four bytes, one byte each for active and mode, the
    // kind code 1 for "Gain" in two bytes, -3 as FFFFFFFD, a member count of 0 and two zero bytes.
    // Numbers are big-endian.
    EXPECT_EQ(fromHex("234C433100000002010100" "01FFFFFFFD00000000"), record);

    // Every value now differs from the record, including two that it doesn't carry: the name and
    // the "Level" master.
    ASSERT_EQ(0u, setGroupBool("Active", 2, false));
    ASSERT_EQ(0u, setGroupMode(2, 0));
    ASSERT_EQ(0u, setGroupSInt("Gain", 2, 9));
    ASSERT_EQ(0u, setGroupText("Name", 2, "Back"));
    ASSERT_EQ(0u, setGroupSInt("Level", 2, 7));
    EXPECT_EQ(0u, import(record));
    EXPECT_TRUE(flag("Active", 2));
    EXPECT_EQ(1u, mode(2));
    EXPECT_EQ(-3, master("Gain", 2));
    // Only the master of the record's own kind is written, so "Level" keeps 7.
    EXPECT_EQ(7, master("Level", 2));
    HVariant name;
    ASSERT_EQ(0u, db().getVariant(name, group("Name"), 2, 0, nullptr, 0));
    EXPECT_EQ("Back", name.toStdString());
    uint32 g = 99;
    EXPECT_EQ(0u, LinkGroupContentsItem::exportLinkGroupIndex(record.data(), 20, &g));
    EXPECT_EQ(2u, g);
}

TEST_F(LinkGroupRecord, MembersCarryOffsetsAndValuesAndEntriesArePadded) {
    makeTwoMemberGroup();
    // A master other than 0 makes offset and value differ, so the checks can tell which of them
    // was stored: Gain[0] is -10 and its offset -10 - 2 = -12.
    ASSERT_EQ(0u, setGroupSInt("Gain", 1, 2));
    std::vector<uint8> const record = exportGroup(1);
    ASSERT_GE(record.size(), 28u);
    // The member count sits at byte 16 and the entries start at byte 20. An entry is a four-byte
    // offset, a four-byte length k and k bytes of member record, so the first k is at byte 24 and
    // the first member record at byte 28.
    EXPECT_EQ(2u, detail::getBE16(record.data() + 16));
    EXPECT_EQ(uint32(-12), detail::getBE32(record.data() + 20));
    uint32 const k = detail::getBE32(record.data() + 24);
    EXPECT_EQ(0u, k % 4);
    // With k a multiple of 4 no padding is needed, and two entries take 2 * (8 + k) bytes after
    // the 20-byte head.
    EXPECT_EQ(20 + 2 * (8 + k), record.size());

    // The first member record grown to 41 bytes by trailing bytes its reader does not use: 3 zero
    // bytes follow it and the next entry starts 52 bytes after the entry's start.
    ASSERT_LE(k, 41u);
    // Copies the head and the complete first entry; the second entry is appended unchanged once
    // the filler is in.
    std::vector<uint8> grown(record.begin(), record.begin() + 28 + k);
    grown.insert(grown.end(), 41 - k, 0xAB);
    grown.insert(grown.end(), {0, 0, 0});
    grown.insert(grown.end(), record.begin() + 28 + k, record.end());
    // The stored length is 41, without the 3 padding bytes. A reader that stepped by 41 instead of
    // 44 would look for the second entry in the wrong place.
    detail::putBE32(grown.data() + 24, 41);
    ASSERT_EQ(20 + 52 + 8 + k, grown.size());
    // Both values and both offsets are overwritten, since the import has to restore the two
    // separately.
    setMemberGain(0, 100);
    setMemberGain(1, 200);
    ASSERT_EQ(0u, db().setSInt32(group("Parameter/LevelOffset"), 1, 0, 0, 255));
    ASSERT_EQ(0u, db().setSInt32(group("Parameter/LevelOffset"), 1, 1, 0, 255));
    EXPECT_EQ(0u, import(grown));
    EXPECT_EQ(-10, memberGain(0));
    EXPECT_EQ(5, memberGain(1));
    EXPECT_EQ(-12, offset(1, 0));
    EXPECT_EQ(3, offset(1, 1));

    // A member the group no longer holds is skipped; the other still arrives.
    ASSERT_EQ(0u, api().removeLinkParameter(1, kMemberUid, "Gain", 0, 0));
    // Gain[0] must keep this 100 after the import, because its link is gone, while Gain[1] goes
    // back to 5.
    setMemberGain(0, 100);
    setMemberGain(1, 200);
    EXPECT_EQ(0u, import(record));
    EXPECT_EQ(100, memberGain(0));
    EXPECT_EQ(5, memberGain(1));
}

TEST_F(LinkGroupRecord, RecordsApplyOnlyToValidGroupsOfTheirKind) {
    // A level group may hold "Gain" members: the group's type selects the master, not which
    // addresses can be linked.
    makeTwoMemberGroup("Level 0dB");
    ASSERT_EQ(0u, setGroupSInt("Level", 1, -40));
    std::vector<uint8> const record = exportGroup(1);
    // Bytes 10 and 11 hold the kind code. It is 0 here, against 1 for a "Gain" group.
    EXPECT_EQ(0u, detail::getBE16(record.data() + 10));

    struct Case {
        char const* name;
        char const* type;
        bool valid;
        bool applied;
    };
    // A level record fits both level types. In the other rows it is passed over, and import still
    // returns 0, so a success status does not prove that anything was written.
    Case const cases[] = {
        {"the other level type", "Level +10dB", true, true},
        {"the same type", "Level 0dB", true, true},
        {"a gain group", "Gain", true, false},
        {"an unknown type", "Pan", true, false},
        {"a group that is not valid", "Level 0dB", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, setGroupText("Type", 1, c.type));
        ASSERT_EQ(0u, setGroupBool("Valid", 1, c.valid));
        // Master and member are reset for every row; otherwise the -40 and -10 of an earlier row
        // could pass for a fresh import.
        ASSERT_EQ(0u, setGroupSInt("Level", 1, 0));
        setMemberGain(0, 1);
        EXPECT_EQ(0u, import(record));
        EXPECT_EQ(c.applied ? -40 : 0, master("Level", 1));
        EXPECT_EQ(c.applied ? -10 : 1, memberGain(0));
    }
}

TEST_F(LinkGroupRecord, AnotherTagIsRefusedWithADebugBreak) {
    makeTwoMemberGroup();
    std::vector<uint8> record = exportGroup(1);
    // Changes the tag from "#LC1" to "#LC2" and leaves the other bytes as they were.
    record[3] = '2';
    // Drops the breaks recorded so far, so that the count of 1 below belongs to the import alone.
    hlib_test::resetHooks();
    std::vector<uint8> const before = image();
    EXPECT_EQ(0x80000000u, import(record));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    uint32 g = 0;
    EXPECT_EQ(0x80000000u, LinkGroupContentsItem::exportLinkGroupIndex(record.data(), 20, &g));
    SnapshotContentsList list;
    EXPECT_EQ(0x80000000u, LinkGroupContentsItem::exportContentsList(record.data(), 20, list));
    EXPECT_EQ(0u, list.itemNum());
    EXPECT_EQ(before, image());
    EXPECT_EQ(0x80000000u, LinkGroupContentsItem().importBinary(record.data(), 19, ImportAttr()));
    EXPECT_EQ(0x80000000u, LinkGroupContentsItem().importBinary(nullptr, 20, ImportAttr()));
}

TEST_F(LinkGroupRecord, ContentsListNamesStateMasterAndMembers) {
    setMemberOn(3, true);
    // A group of type "On" has the address "On" as its master, which is why that address appears
    // twice in the expected list: once for the group and once for the member.
    makeGroup(0, "On", true, 1);
    ASSERT_EQ(0u, api().addLinkParameter(0, kMemberUid, "On", 3, 0));
    ASSERT_EQ(0u, api().addLinkParameter(0, kMemberUid, "Gain", 5, 0));
    std::vector<uint8> const record = exportGroup(0);
    SnapshotContentsList list;
    ASSERT_EQ(0u, LinkGroupContentsItem::exportContentsList(record.data(), static_cast<uint32>(record.size()), list));
    // Three entries for the group (active, mode, master) plus one for each of the two members.
    ASSERT_EQ(5u, list.itemNum());
    std::vector<std::string> got;
    for (uint32 i = 0; i < list.itemNum(); ++i) {
        SnapshotContentsItem const& item = list.item(i);
        EXPECT_EQ(3u, item.kind());
        EXPECT_EQ("Component", item.pdbName());
        // Builds texts such as "500 On 3,0": component id, address, x and y. Comparing whole texts
        // in sequence also fixes the order, with the group's entries first and the members in the
        // order they were linked.
        got.push_back(std::to_string(item.uniqId().value()) + " " + item.address() + " " + std::to_string(item.x()) +
                      "," + std::to_string(item.y()));
    }
    EXPECT_EQ((std::vector<std::string>{"61701 Active 0,0", "61701 Mode 0,0", "61701 On 0,0", "500 On 3,0",
                                        "500 Gain 5,0"}),
              got);

    // Unbound, no list is made.
    ASSERT_EQ(0u, api().clear());
    SnapshotContentsList none;
    EXPECT_EQ(0x80000000u,
              LinkGroupContentsItem::exportContentsList(record.data(), static_cast<uint32>(record.size()), none));
    EXPECT_EQ(0u, none.itemNum());
}

TEST_F(LinkGroupRecord, MalformedRecordsAreRefusedWholeWithNothingApplied) {
    makeTwoMemberGroup();
    ASSERT_EQ(0u, setGroupBool("Active", 1, true));
    std::vector<uint8> const good = exportGroup(1);
    uint32 const k = detail::getBE32(good.data() + 24);
    struct Case {
        char const* name;
        std::vector<uint8> record;
    };
    // Added in 32 bits, 28 + 0xFFFFFFF0 wraps to 12, which would look like a position inside the
    // record. The length has to be compared with the bytes that remain.
    std::vector<uint8> huge = good;
    detail::putBE32(huge.data() + 24, 0xFFFFFFF0u);
    // Claims three members where only two entries follow.
    std::vector<uint8> extraCount = good;
    detail::putBE16(extraCount.data() + 16, 3);
    std::vector<uint8> lastPastEnd = good;
    // The second entry starts at 20 + 8 + k and its length lies 4 bytes further on. The first
    // entry is still intact, so this case shows whether a reader applies entries before it has
    // checked them all.
    detail::putBE32(lastPastEnd.data() + 20 + 8 + k + 4, k + 1);
    std::vector<uint8> small = good;
    detail::putBE32(small.data() + 24, 12);
    std::vector<uint8> cut(good.begin(), good.end() - 1);
    Case const cases[] = {
        {"k = 0xFFFFFFF0", huge},
        {"a count one above the entries", extraCount},
        {"the last entry one byte past the end", lastPastEnd},
        {"k below a record header", small},
        {"the record cut by one byte", cut},
    };
    // A record that would change every field it names, if it were applied.
    ASSERT_EQ(0u, setGroupBool("Active", 1, false));
    ASSERT_EQ(0u, setGroupMode(1, 0));
    ASSERT_EQ(0u, setGroupSInt("Gain", 1, 30));
    setMemberGain(0, 100);
    setMemberGain(1, 200);
    // Taken after the changes above, so it differs from what the good record holds. Even a partly
    // applied record would show.
    std::vector<uint8> const before = image();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0x80000000u, import(c.record));
        EXPECT_EQ(before, image());
        // Refusal must also leave the recall state closed, or later writes would still count as
        // part of a recall.
        EXPECT_FALSE(db()._IsRecalling());
        SnapshotContentsList list;
        EXPECT_EQ(0x80000000u, LinkGroupContentsItem::exportContentsList(
                                   c.record.data(), static_cast<uint32>(c.record.size()), list));
        EXPECT_EQ(0u, list.itemNum());
    }
    // The undamaged record does change Gain[0] from 100 to -10, which proves that the equal images
    // above were not due to a record with no effect.
    EXPECT_EQ(0u, import(good));
    EXPECT_EQ(-10, memberGain(0));
}

TEST_F(LinkGroupRecord, FindIndexMatchesEveryFieldOfTheMember) {
    makeTwoMemberGroup();
    SnapshotContentsList list;
    // Each item differs from a member of group 1 in one respect at most: item 0 is a match, item 1
    // has another x, item 2 another address, and item 3 is a whole array.
    ASSERT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "Gain", 1, 0));
    ASSERT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "Gain", 2, 0));
    ASSERT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "On", 1, 0));
    ASSERT_EQ(0u, list.addParameterArray(db(), UniqId(kMemberUid), "Gain"));
    // The result is the slot within the group given last. Gain[1] was linked second, so it is slot
    // 1; 65535 stands for no match.
    EXPECT_EQ(1u, findIndex(db(), list.item(0), 1));
    EXPECT_EQ(65535u, findIndex(db(), list.item(0), 0));
    EXPECT_EQ(65535u, findIndex(db(), list.item(1), 1));
    EXPECT_EQ(65535u, findIndex(db(), list.item(2), 1));
    EXPECT_EQ(65535u, findIndex(db(), list.item(3), 1)) << "kind 2";
    // Compares pointers: the lookup must give the database in the collection itself, not a copy.
    EXPECT_EQ(&db(), findPDB("Component", gPDBCollection));
}

TEST_F(LinkGroupRecord, BlockCarriesOneRecordUnderItsSubTag) {
    makeTwoMemberGroup();
    MBDFSSLINKGROUPBlock block;
    ASSERT_EQ(0u, block.initialize("LinkGroup", 1, 7));
    EXPECT_TRUE(block.isValid());
    EXPECT_EQ("#Snapshot", block.blockTag());
    // The tag has 9 characters, yet its reported length is 12.
    EXPECT_EQ(12u, block.blockTagLength());
    EXPECT_EQ(exportGroup(1).size(), block.dataSize(false));
    uint32 g = 9;
    EXPECT_EQ(0u, block.exportIndex("LinkGroup", &g));
    EXPECT_EQ(1u, g);
    // A null sub-tag is an error that also resets the output to 0, so callers can't go on using an
    // old index.
    EXPECT_EQ(0x80000001u, block.exportIndex(nullptr, &g));
    EXPECT_EQ(0u, g);
    SnapshotContentsList list;
    EXPECT_EQ(0u, block.exportContentsList("LinkGroup", list));
    EXPECT_EQ(5u, list.itemNum());
    // A failed initialize drops the earlier contents too: the block was valid for group 1 and now
    // is not, so the next exportIndex fails.
    EXPECT_EQ(0x80000001u, block.initialize("LinkGroup", 3, 0)) << "a group that is not valid";
    EXPECT_FALSE(block.isValid());
    EXPECT_EQ(0x80000000u, block.exportIndex("LinkGroup", &g));
    // Group 3 is now valid, and the error code changes from 0x80000001 to 0x80000003. The two
    // causes stay distinguishable.
    makeGroup(3, "Pan", false, 0);
    EXPECT_EQ(0x80000003u, block.initialize("LinkGroup", 3, 0)) << "a type the record has no code for";
}

// ---- the recall depth

class RecallDepth : public LinkGroupRecord {};

TEST_F(RecallDepth, AnImportHidesEveryWriteFromPlainSubscribersOnly) {
    makeTwoMemberGroup();
    std::vector<uint8> const record = exportGroup(1);
    setMemberGain(0, 100);
    setMemberGain(1, 200);
    // The two subscribers differ only in their attribute, 0 or 1. Each is collected once before
    // the import, so that the later results show what the import marked.
    CountingSubscriber plain, withRecall;
    uint32 const plainId = 0x00070001u, recallId = 0x00080001u;
    ASSERT_FALSE(HLIB_FAILED(db().addDirtyFlag(plainId, &plain, SubscribeAttr(0))));
    ASSERT_FALSE(HLIB_FAILED(db().addDirtyFlag(recallId, &withRecall, SubscribeAttr(1))));
    (void)collect(db(), plainId);
    (void)collect(db(), recallId);

    EXPECT_EQ(0u, import(record));
    EXPECT_FALSE(db()._IsRecalling());
    EXPECT_EQ(-10, memberGain(0));
    EXPECT_EQ(5, memberGain(1));
    // The values did change, as the two checks before show; only the report to the plain
    // subscriber is held back.
    EXPECT_TRUE(collect(db(), plainId).empty());
    uint32 const m = db().getComponentIndex(UniqId(kMemberUid));
    std::vector<Found> const seen = collect(db(), recallId);
    // "Gain" is the first address of type "M", hence index 0 after the component index; the next
    // number is x, 0 and 1 for the two members.
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), Found(m, 0, 0, 0)));
    EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), Found(m, 0, 1, 0)));
}

TEST_F(RecallDepth, BracketsNestAndAnUnmatchedEndOnlyBreaks) {
    // Recalling is a depth, not a flag: after two begins and one end the depth is 1 and the
    // database still recalls. This lets an import that brackets itself run inside another bracket.
    ASSERT_EQ(0u, db()._BeginRecall());
    ASSERT_EQ(0u, db()._BeginRecall());
    ASSERT_EQ(0u, db()._EndRecall());
    EXPECT_TRUE(db()._IsRecalling());
    ASSERT_EQ(0u, db()._EndRecall());
    EXPECT_FALSE(db()._IsRecalling());
    hlib_test::resetHooks();
    // An end without a begin returns 0 and is reported only through the debug break. The depth
    // must not drop below zero, or the next begin would merely bring it back to zero.
    EXPECT_EQ(0u, db()._EndRecall());
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_FALSE(db()._IsRecalling());
    ASSERT_EQ(0u, db()._BeginRecall());
    EXPECT_TRUE(db()._IsRecalling()) << "the unmatched end left no debt behind";
    ASSERT_EQ(0u, db()._EndRecall());
}

// Takes snapshot and preset records through early failures. A reader that returned between begin
// and end would leave the depth at 1, and later writes would stay hidden from plain subscribers.
TEST_F(RecallDepth, FailingRecordsLeaveTheDepthAtZero) {
    SnapshotContentsList snap;
    ASSERT_EQ(0u, snap.addParameter(db(), UniqId(kMemberUid), "Gain", 1, 0));
    std::vector<uint8> sc(snap.item(0).exportBinarySize(true));
    ASSERT_EQ(0u, snap.item(0).exportBinary(sc.data(), static_cast<uint32>(sc.size()), 0, true));
    // Without its last 4 bytes the record keeps a good tag, so it has to fail on its length.
    std::vector<uint8> scCut(sc.begin(), sc.end() - 4);
    std::vector<uint8> scOther = sc;
    scOther[3] = '9';
    PresetContentsList preset;
    ASSERT_EQ(0u, preset.addParameter(db(), UniqId(kMemberUid), "Gain", 1, 0));
    // Preset items are given the database and the component id on each call, where snapshot items
    // need neither.
    std::vector<uint8> pc(preset.item(0).exportBinarySize(db(), UniqId(kMemberUid), true));
    ASSERT_EQ(0u, preset.item(0).exportBinary(db(), UniqId(kMemberUid), pc.data(), static_cast<uint32>(pc.size()),
                                              0, true));
    std::vector<uint8> pcCut(pc.begin(), pc.end() - 4);
    // The reads are stored as functions so that each runs inside the loop, under its own trace and
    // directly before the depth check.
    struct Case {
        char const* name;
        std::function<uint32()> read;
    };
    Case const cases[] = {
        {"#SC1 cut short",
         [&] {
             SnapshotContentsItem i;
             return i.importBinary(scCut.data(), static_cast<uint32>(scCut.size()), true, ImportAttr());
         }},
        {"#SC1 of another tag",
         [&] {
             SnapshotContentsItem i;
             return i.importBinary(scOther.data(), static_cast<uint32>(scOther.size()), true, ImportAttr());
         }},
        {"#PC1 cut short",
         [&] {
             PresetContentsItem i;
             return i.importBinary(db(), UniqId(kMemberUid), pcCut.data(), static_cast<uint32>(pcCut.size()), true,
                                   ImportAttr(), false);
         }},
        {"#PC1 for a component that is not there",
         [&] {
             // The bytes are intact here; the failure comes from id 4242, which was not added to
             // the database.
             PresetContentsItem i;
             return i.importBinary(db(), UniqId(4242), pc.data(), static_cast<uint32>(pc.size()), true, ImportAttr(),
                                   false);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(HLIB_FAILED(c.read()));
        EXPECT_FALSE(db()._IsRecalling());
    }
}

}  // namespace
