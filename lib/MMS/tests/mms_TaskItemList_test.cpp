// Per-subscriber bitmaps: records, area switches, marking through holders and the bit operations.
#include "mms_CommonFunction.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_Result.h"
#include "mms_TaskItemList.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using MMS::CommonFunction;
using MMS::DirtyFlagHolder;
using MMS::TaskItemList;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;

namespace {

// Covers the list of subscribers in shared memory, the holders that mark bits for them, and the
// bit functions below both. Appending an id creates a record with a ring of dirty bitmaps and two
// import bitmaps. A DirtyFlagHolder then marks a bit in the setting area of each subscriber that
// its mode and owner rule admit, while readers take the getting area. Records link to each other
// by offsets from the list origin, and offset 0 ends a chain. The memory area and both bitmap
// sizes must be set before the first append.
constexpr uint32 kDirtyBytes = 4;
// Each of the two import bitmaps has 16 bits, so bit 16 is the first one outside.
constexpr uint32 kImportBytes = 2;

// Records in an arena that hands out each block below the previous one, so offsets from the origin
// are negative in two's complement.
class TaskList : public ::testing::Test {
protected:
    // The order matters: a list without a memory area refuses appendItem. The sizes are set here
    // for the whole test, and a later attempt to change them is refused.
    void SetUp() override {
        TestHeapManager::instance().reset();
        ASSERT_EQ(list.createMemoryArea(&mem), MMS::MMS_OK);
        ASSERT_EQ(list.setDirtySize(kDirtyBytes), MMS::MMS_OK);
        ASSERT_EQ(list.setImportFlagSize(kImportBytes), MMS::MMS_OK);
    }
    // Runs after each test, so every scenario is also a leak check: once the list is cleared, the
    // shared memory must have no live bytes.
    void TearDown() override {
        EXPECT_EQ(list.clear(&mem), MMS::MMS_OK);
        EXPECT_EQ(mem.liveBytes(), 0u);
    }
    // The id must be subscribed, since find returns null for an unknown one and the result is used
    // at once.
    uint8* setting(uint32 id) const {
        return static_cast<uint8*>(list.getAbsolute(list.find(id)->settingArea));
    }
    // The areas of a ring lie one after the other, so area 1 starts 4 bytes after area 0. The
    // index must stay below the ring length given to append.
    uint8* ringArea(uint32 id, uint32 n) const {
        return static_cast<uint8*>(list.getAbsolute(list.find(id)->ring)) + n * kDirtyBytes;
    }
    // Walks the separate chain of identities from the front, which keeps the order in which ids
    // were first subscribed. It follows the forward links only; the backward links are checked
    // where they matter.
    std::vector<uint32> identityChain() const {
        std::vector<uint32> ids;
        for (uint64_t off = list.getFrontTaskItem(); off != 0;) {
            auto* identity = static_cast<TaskItemList::_T_TASK_IDENTITY*>(list.getAbsolute(off));
            ids.push_back(identity->id);
            off = identity->next;
        }
        return ids;
    }

    // Declared before the list, so it is destroyed after it.
    TestSharedMemory mem{8192, true};
    TaskItemList list;
};

} // namespace

TEST_F(TaskList, BlocksBelowTheOriginGiveWrappedOffsetsThatResolve) {
    ASSERT_EQ(list.append(&mem, 0, 7, 1, 0, 0), MMS::MMS_OK);
    TaskItemList::_T_APP_INFO* r = list.find(7);
    ASSERT_NE(r, nullptr);
    // Compared as integers, because the order of pointers into unrelated blocks is unspecified in
    // C++.
    EXPECT_LT(reinterpret_cast<uintptr_t>(r), reinterpret_cast<uintptr_t>(list.getListOrigin()));
    // A block 64 bytes below the origin has the offset 2^64 - 64; adding that to the origin wraps
    // around and gives the block again.
    EXPECT_EQ(list.getAbsolute(list.getRelative(r)), r);
    EXPECT_EQ(list.front(), r);
    // With a ring of 1, writers and readers share the single area.
    EXPECT_EQ(list.getTaskDirtyMem(7), setting(7));
}

TEST_F(TaskList, SubscriptionCountsAndOrder) {
    struct Step {
        char op;  // 'a' append, 'e' erase, 'x' eraseItem
        uint32 id;
        uint32 countAfter;
        std::vector<uint32> chain;
    };
    // Appending a known id only raises its count and keeps its place. erase lowers the count and
    // removes the record at 0: id 5 goes from 2 to 1 and stays, then to 0 and leaves. eraseItem
    // ignores the count, so id 4 disappears at once although it was subscribed twice. Erasing the
    // unknown id 42 succeeds and changes nothing.
    std::vector<Step> const steps = {
        {'a', 5, 1, {5}},       {'a', 5, 2, {5}},       {'a', 9, 1, {5, 9}}, {'a', 3, 1, {5, 9, 3}},
        {'e', 5, 1, {5, 9, 3}}, {'e', 9, 0, {5, 3}},    {'e', 5, 0, {3}},    {'e', 42, 0, {3}},
        {'a', 4, 1, {3, 4}},    {'a', 4, 2, {3, 4}},    {'x', 4, 0, {3}},
    };
    for (Step const& s : steps) {
        uint32 rc = 0;
        if (s.op == 'a') {
            rc = list.append(&mem, 0, s.id, 2, 0, 1);
        } else if (s.op == 'e') {
            rc = list.erase(&mem, s.id);
        } else {
            rc = list.eraseItem(&mem, s.id);
        }
        EXPECT_EQ(rc, MMS::MMS_OK) << s.op << s.id;
        // A removed or unknown id answers 0, so the last erase of an id can be checked like the
        // others.
        EXPECT_EQ(list.getReferenceCount(s.id), s.countAfter) << s.op << s.id;
        EXPECT_EQ(identityChain(), s.chain) << s.op << s.id;
    }
    // Backward links mirror the forward ones after removals from the middle.
    ASSERT_EQ(list.append(&mem, 0, 8, 1, 0, 0), MMS::MMS_OK);
    // The steps above left only id 3, so the chain is now 3, 8, 6. Removing 8 must join 3 and 6 in
    // both directions.
    ASSERT_EQ(list.append(&mem, 0, 6, 1, 0, 0), MMS::MMS_OK);
    ASSERT_EQ(list.eraseItem(&mem, 8), MMS::MMS_OK);
    EXPECT_EQ(list.front()->prev, 0u);
    EXPECT_EQ(list.find(6)->prev, list.getRelative(list.find(3)));
    EXPECT_EQ(list.find(3)->next, list.getRelative(list.find(6)));
    EXPECT_EQ(identityChain(), (std::vector<uint32>{3, 6}));
}

TEST_F(TaskList, AppendRefusals) {
    struct Case {
        TestSharedMemory* mem;
        uint32 ring, setting, getting;
        uint32 rc;
    };
    // Area indexes count from 0 and must lie below the ring length: a ring of 2 takes 0 and 1 but
    // not 2. An empty ring is refused, and missing memory has a code of its own.
    std::vector<Case> const cases = {
        {nullptr, 1, 0, 0, MMS::MMS_E_MISSING},
        {&mem, 0, 0, 0, MMS::MMS_E_BADARG},
        {&mem, 2, 2, 0, MMS::MMS_E_BADARG},
        {&mem, 2, 0, 2, MMS::MMS_E_BADARG},
        {&mem, 2, 1, 1, MMS::MMS_OK},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(list.appendItem(c.mem, 0, 11, c.ring, c.setting, c.getting), c.rc) << c.ring;
    }
    TaskItemList empty;
    // This list never got a memory area, so it has nowhere to link a record.
    EXPECT_EQ(empty.appendItem(&mem, 0, 1, 1, 0, 0), MMS::MMS_E_BADARG);
    EXPECT_EQ(empty.joint(nullptr), MMS::MMS_E_BADARG);
    // A list that already has an origin cannot join another one, not even its own.
    EXPECT_EQ(list.joint(list.getListOrigin()), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.setDirtySize(8), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.setImportFlagSize(8), MMS::MMS_E_BADARG);
    // The refused calls left both sizes as they were.
    EXPECT_EQ(list.getDirtyMemSize(), kDirtyBytes);
    EXPECT_EQ(list.getImportFlagMemSize(), kImportBytes);
}

TEST_F(TaskList, AllocationFailureSweepLeavesTheListUnchanged) {
    ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    uint64_t const liveBefore = mem.liveBytes();
    uint32 n = 1;
    // Fails the first allocation, then the second, and so on, until appendItem gets through. It
    // needs five blocks, so the sixth round is the first in which the armed failure is not
    // reached.
    for (;; ++n) {
        // Ends the test if the append never succeeds; otherwise the loop would run for ever.
        ASSERT_LT(n, 20u);
        mem.failAllocation(n);
        uint32 const rc = list.appendItem(&mem, 0, 2, 3, 0, 0);
        // Disarms the failure before anything else can allocate.
        mem.failAllocation(0);
        if (rc == MMS::MMS_OK) {
            break;
        }
        EXPECT_EQ(rc, MMS::MMS_E_NOMEM) << n;
        EXPECT_EQ(mem.liveBytes(), liveBefore) << n;
        EXPECT_EQ(identityChain(), (std::vector<uint32>{1})) << n;
        // The old tail must not point to the record that was given back.
        EXPECT_EQ(list.front()->next, 0u) << n;
    }
    // Record, ring, identity and the two import bitmaps.
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(identityChain(), (std::vector<uint32>{1, 2}));
}

// Each group of methods has its own answer for an id that is not subscribed: MMS_E_NOMORE,
// MMS_E_BADARG, a null pointer or 0. Callers rely on the difference, so keep the codes apart.
TEST_F(TaskList, UnknownIdsGetTheirAnswers) {
    ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    uint8 out = 0;
    EXPECT_EQ(list.setSettingDirtyArea(99, 0), MMS::MMS_E_NOMORE);
    EXPECT_EQ(list.setGettingDirtyArea(99, 0), MMS::MMS_E_NOMORE);
    EXPECT_EQ(list.getRootAdditionFlag(99), MMS::MMS_E_NOMORE);
    // The flag value comes first and the id second.
    EXPECT_EQ(list.setRootAdditionFlag(1, 99), MMS::MMS_E_NOMORE);
    EXPECT_EQ(list.setDirtyFlag(99), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.resetDirtyFlag(99), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.getTransactionDirty(&out, 99), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.getTaskDirtyMem(99), nullptr);
    EXPECT_EQ(list.getTaskImportFlagMem(99), nullptr);
    EXPECT_EQ(list.getTaskImportSearcherMem(99), nullptr);
    EXPECT_EQ(list.getReferenceCount(99), 0u);
    // Unsubscribing an unknown id counts as success, since there is nothing to release.
    EXPECT_EQ(list.erase(&mem, 99), MMS::MMS_OK);
    EXPECT_EQ(list.find(99), nullptr);
}

TEST_F(TaskList, MarkingFollowsMasksOwnershipAndAreas) {
    // Subscriber 1 ignores mode bit 0x4; subscriber 2 has a ring of 2.
    ASSERT_EQ(list.append(&mem, 0x4, 1, 1, 0, 0), MMS::MMS_OK);
    ASSERT_EQ(list.append(&mem, 0, 2, 2, 0, 0), MMS::MMS_OK);
    struct Case {
        uint32 mode;
        uint8 includeOwn;
        uint32 own;
        bool sees1, sees2;
    };
    // A subscriber is skipped when the mode shares a bit with its mask: 0x6 & 0x4 is 0x4, so
    // subscriber 1 sees nothing, while mode 0x1 passes. It is also skipped when includeOwn is 0
    // and its id equals own. Own id 3 matches neither subscriber, so both are marked.
    std::vector<Case> const cases = {
        {0, 1, 1, true, true},     {0, 0, 1, false, true},  {0, 0, 2, true, false},
        {0x4, 1, 0, false, true},  {0x6, 1, 0, false, true}, {0x1, 0, 3, true, true},
    };
    for (Case const& c : cases) {
        // Marks accumulate, so both bitmaps are emptied before each case.
        std::memset(setting(1), 0, kDirtyBytes);
        std::memset(setting(2), 0, kDirtyBytes);
        DirtyFlagHolder holder(&list, c.mode, c.includeOwn, c.own);
        EXPECT_EQ(holder.set(9), MMS::MMS_OK);
        // Bit 9 is the second bit of byte 1 counted from the top, hence 0x40.
        EXPECT_EQ(setting(1)[1] == 0x40, c.sees1) << c.mode << ' ' << c.own;
        EXPECT_EQ(setting(2)[1] == 0x40, c.sees2) << c.mode << ' ' << c.own;
    }
    // A ring of 2: after switching the setting area, bits land in area 1.
    std::memset(ringArea(2, 0), 0, 2 * kDirtyBytes);
    ASSERT_EQ(list.setSettingDirtyArea(2, 1), MMS::MMS_OK);
    DirtyFlagHolder holder(&list, 1, 0);
    EXPECT_EQ(holder.set(0), MMS::MMS_OK);
    EXPECT_EQ(ringArea(2, 0)[0], 0u);
    EXPECT_EQ(ringArea(2, 1)[0], 0x80u);
    // Only the setting area moved. The getting area still is 0, so a reader keeps its bitmap while
    // new marks go to the other one.
    EXPECT_EQ(list.getTaskDirtyMem(2), ringArea(2, 0));
    // An index beyond the ring wraps here, whereas append refuses it.
    ASSERT_EQ(list.setGettingDirtyArea(2, 3), MMS::MMS_OK);  // 3 mod 2
    EXPECT_EQ(list.getTaskDirtyMem(2), ringArea(2, 1));
    // Fill and reset touch the first area of the ring only.
    EXPECT_EQ(list.setDirtyFlag(2), MMS::MMS_OK);
    // Byte 3 is the last of the 4 bytes, so the whole area was filled, and the fill stopped before
    // area 1.
    EXPECT_EQ(ringArea(2, 0)[3], 0xFFu);
    EXPECT_EQ(ringArea(2, 1)[3], 0u);
    EXPECT_EQ(list.resetDirtyFlag(2), MMS::MMS_OK);
    EXPECT_EQ(ringArea(2, 0)[0], 0u);
    // A holder without a list.
    DirtyFlagHolder none(nullptr, 1, 1);
    EXPECT_EQ(none.set(0), MMS::MMS_E_BADARG);
    EXPECT_EQ(none.setImportFlag(0), MMS::MMS_E_BADARG);
    EXPECT_EQ(none.setImportSearcher(0), MMS::MMS_E_BADARG);
}

TEST_F(TaskList, ImportBitmapsAndTransactionDirty) {
    ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    DirtyFlagHolder holder(&list, 1, 1);
    // A start value other than 0 or 1 shows that the method writes its answer even when nothing is
    // marked.
    uint8 out = 9;
    EXPECT_EQ(list.getTransactionDirty(&out, 1), MMS::MMS_OK);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(holder.setImportFlag(0), MMS::MMS_OK);
    EXPECT_EQ(list.getTaskImportFlagMem(1)[0], 0x80u);
    EXPECT_EQ(list.getTaskImportSearcherMem(1)[0], 0u);
    EXPECT_EQ(list.getTransactionDirty(&out, 1), MMS::MMS_OK);
    EXPECT_EQ(out, 1u);
    // Clears the import flag by hand, so that the next answer of 1 can come only from the searcher
    // bitmap. A bit in either one makes the transaction dirty.
    list.getTaskImportFlagMem(1)[0] = 0;
    EXPECT_EQ(holder.setImportSearcher(0), MMS::MMS_OK);
    EXPECT_EQ(list.getTransactionDirty(&out, 1), MMS::MMS_OK);
    EXPECT_EQ(out, 1u);
    // Bits beyond the bitmaps are not written.
    EXPECT_EQ(holder.setImportFlag(kImportBytes * 8), MMS::MMS_OK);
    // Bit 32 is the first beyond the 4 dirty bytes. The call still answers MMS_OK, so a caller
    // cannot tell from the result that the bit was dropped.
    EXPECT_EQ(holder.set(kDirtyBytes * 8), MMS::MMS_OK);
    EXPECT_EQ(list.setRootAdditionFlag(3, 1), MMS::MMS_OK);
    EXPECT_EQ(list.getRootAdditionFlag(1), 3u);
}

TEST_F(TaskList, LocalFlagModeWithoutSubscribers) {
    DirtyFlagHolder holder(&list, 0, 1);
    EXPECT_EQ(holder.set(3), MMS::MMS_OK);
    // With no subscriber and the local mode off, the mark is dropped and the call still succeeds.
    EXPECT_EQ(list.getDummyMemory()[0], 0u);
    holder.changeLocalFlagMode(true);
    EXPECT_EQ(holder.set(3), MMS::MMS_OK);
    // Bit 3 is 0x80 >> 3 = 0x10.
    EXPECT_EQ(list.getDummyMemory()[0], 0x10u);
    // Import bits never go to the local memory.
    EXPECT_EQ(holder.setImportFlag(0), MMS::MMS_OK);
    EXPECT_EQ(list.getDummyMemory()[0], 0x10u);
    list.deleteDummyMemory();
    EXPECT_EQ(list.getDummyMemory(), nullptr);
}

TEST_F(TaskList, JoinedListSharesRecordsWithoutOwningThem) {
    ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    TaskItemList joined;
    ASSERT_EQ(joined.joint(list.getListOrigin()), MMS::MMS_OK);
    EXPECT_EQ(joined.find(1), list.find(1));
    // The joined list only lets go of its view, so it needs no memory to give blocks back to. The
    // owner below does need it, and its refused clear leaves the records for TearDown to free.
    EXPECT_EQ(joined.clear(nullptr), MMS::MMS_OK);
    EXPECT_EQ(joined.getListOrigin(), nullptr);
    EXPECT_EQ(list.getReferenceCount(1), 1u);
    EXPECT_EQ(list.clear(nullptr), MMS::MMS_E_MISSING);
}

// Bit operations.

TEST(MmsBits, SingleBitsCountFromTheMostSignificantBit) {
    // One map runs through all the cases, so each expected state builds on the one before.
    std::array<uint8, 3> map{};
    struct Case {
        uint32 bit;
        bool on;
        uint32 rc;
        std::array<uint8, 3> after;
    };
    // Byte 9 / 8 = 1 and mask 0x80 >> 1 = 0x40 locate bit 9. Setting it a second time answers 0,
    // because MMS_S_CHANGED is returned only when the bit really flips.
    std::vector<Case> const cases = {
        {9, true, MMS::MMS_S_CHANGED, {0, 0x40, 0}}, {9, true, 0, {0, 0x40, 0}},
        {0, true, MMS::MMS_S_CHANGED, {0x80, 0x40, 0}}, {23, true, MMS::MMS_S_CHANGED, {0x80, 0x40, 0x01}},
        {9, false, MMS::MMS_S_CHANGED, {0x80, 0, 0x01}}, {9, false, 0, {0x80, 0, 0x01}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(CommonFunction::dirtyFlagController(map.data(), c.bit, c.on), c.rc) << c.bit;
        EXPECT_EQ(map, c.after) << c.bit;
        EXPECT_EQ(MMS::Utility::isDirty(map.data(), c.bit), c.on) << c.bit;
    }
    EXPECT_FALSE(CommonFunction::isDirty(nullptr, 0));
    // Setting a bit in a null map answers 0, the same as "no change"; the range copy further down
    // reports an error instead.
    EXPECT_EQ(CommonFunction::dirtyFlagController(nullptr, 0, true), 0u);
}

TEST(MmsBits, RangesWorkByteWise) {
    struct Case {
        uint32 start, count;
        std::array<uint8, 3> set;
    };
    // The range {6, 4} covers bits 6 to 9, two in each byte: 0x03 and 0xC0. The range {4, 17} ends
    // at bit 20 and so fills one byte completely between two partial ones. A count of 0 touches
    // nothing.
    std::vector<Case> const cases = {
        {3, 2, {0x18, 0, 0}},
        {6, 4, {0x03, 0xC0, 0}},
        {0, 16, {0xFF, 0xFF, 0}},
        {5, 0, {0, 0, 0}},
        {4, 17, {0x0F, 0xFF, 0xF8}},
    };
    for (Case const& c : cases) {
        std::array<uint8, 3> map{};
        uint32 const expectChange = c.count == 0 ? 0 : MMS::MMS_S_CHANGED;
        EXPECT_EQ(MMS::Utility::dirtyFlagRangeController(map.data(), c.start, c.count, true), expectChange);
        EXPECT_EQ(map, c.set) << c.start << ',' << c.count;
        // Repeating the range through the other class changes nothing, so both functions address
        // the same bits.
        EXPECT_EQ(CommonFunction::dirtyFlagRengeController(map.data(), c.start, c.count, true), 0u);
        // Clearing the range from a full map leaves exactly the complement.
        std::array<uint8, 3> full{0xFF, 0xFF, 0xFF};
        EXPECT_EQ(CommonFunction::dirtyFlagRengeController(full.data(), c.start, c.count, false), expectChange);
        for (size_t i = 0; i < 3; ++i) {
            // The complement is computed as int, so it has to be cut to a byte: ~0x18 is negative,
            // while the byte is 0xE7.
            EXPECT_EQ(full[i], uint8(~c.set[i])) << c.start << ',' << c.count << " byte " << i;
        }
        // Clearing a range that holds nothing answers 0.
        std::array<uint8, 3> empty{};
        EXPECT_EQ(CommonFunction::dirtyFlagRengeController(empty.data(), c.start, c.count, false), 0u);
    }
}

TEST(MmsBits, RangeCopyBetweenArbitraryPositions) {
    // 13 bits from bit 3 to bit 11.
    std::array<uint8, 4> const source{0x1F, 0xFF, 0x80, 0x00};  // bits 3..16 set, 13 of them from 3
    std::array<uint8, 4> dest{};
    // Source bit 3 lands on bit 11 and source bit 15 on bit 23. Source bit 16 is also set but is
    // the fourteenth, so destination bit 24 stays 0.
    EXPECT_EQ(CommonFunction::dirtyFlagRangeCopy(dest.data(), 11, source.data(), 3, 13), MMS::MMS_S_CHANGED);
    // Destination bits 11..23.
    EXPECT_EQ(dest, (std::array<uint8, 4>{0x00, 0x1F, 0xFF, 0x00}));
    EXPECT_EQ(CommonFunction::dirtyFlagRangeCopy(dest.data(), 11, source.data(), 3, 13), 0u);
    // A null source clears the run, neighbours stay.
    dest = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CommonFunction::dirtyFlagRangeCopy(dest.data(), 11, nullptr, 0, 13), MMS::MMS_S_CHANGED);
    // Bits 8 to 10 survive in byte 1, which leaves 0xE0; byte 2 lies wholly inside the run.
    EXPECT_EQ(dest, (std::array<uint8, 4>{0xFF, 0xE0, 0x00, 0xFF}));
    EXPECT_EQ(CommonFunction::dirtyFlagRangeCopy(dest.data(), 11, nullptr, 0, 13), 0u);
    EXPECT_EQ(CommonFunction::dirtyFlagRangeCopy(nullptr, 0, source.data(), 0, 1), MMS::MMS_E_BADARG);
}

TEST_F(TaskList, ReferenceCountDoesNotWrap) {
    ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    // Starts at 1 because the append above already counted once: 1 + 65534 gives 65535.
    for (uint32 i = 1; i < 0xFFFFu; ++i) {
        ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_OK);
    }
    EXPECT_EQ(list.getReferenceCount(1), 0xFFFFu);
    // One more would wrap to 0 and let the next unsubscribe free a record still in use.
    EXPECT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS::MMS_E_BADARG);
    EXPECT_EQ(list.getReferenceCount(1), 0xFFFFu);
    // The refused append did not disturb the count, so one erase brings it to 65534 and the record
    // stays.
    EXPECT_EQ(list.erase(&mem, 1), MMS::MMS_OK);
    EXPECT_EQ(list.getReferenceCount(1), 0xFFFEu);
}
