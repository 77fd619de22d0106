/*
 * Drives a live Component through its public calls, with a fake database and an owner that counts
 * callbacks as its surroundings. Live wires the three together, and its make() gives the component
 * a 2 × 3 type and a number of subscribers. A plain write marks the element in the live flags of
 * each subscriber; captureDirtyFlag swaps these with the captured flags, and checkNextDirty walks
 * the captured side and clears what it reports. A capture therefore has to come between a write
 * and the scan that is to see it. Resize, recreate, import-safe flags, defaults and typed access
 * are checked for what they keep and what they drop.
 */
#include "hlib_TestHooks.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_TestDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

ParamAttr const kRecallable(ParamAttr::RECALLABLE, 0);

// The database a live component sees: its name, instance id, uniq ids and recall state.
class OwnerDB : public FakeDB {
public:
    std::string const& name() const override { return m_name; }
    uint32 instanceId() const override { return 3; }
    // The offset keeps an id from being mistaken for the index it comes from: component index 1
    // gives 101, which the address id of a record must then show.
    UniqId uniqId(unsigned int c) const override { return UniqId(100 + c); }

private:
    std::string m_name = "Comp";
};

// Counts how often a component tells its owner of a change. The tests compare these totals, so a
// call too many fails them just as a missing one does.
class CountingOwner : public IComponentCallback {
public:
    uint32 rawCallbackSetPDBParameter() override {
        ++calls;
        return 0;
    }
    int calls = 0;
};

// X 1..4 by Y 1..4: "A" UINT8 X × Y (default 7), "B" SINT16 X × 1, "S" a 1 × 1 text of 8 bytes.
ComponentInfo makeType(char const* name, ParameterStrategy const* strategy = nullptr) {
    ComponentInfo t;
    // The sizes run from 1 to 4 in both directions; the resize tests step outside them with 0 and
    // 5.
    EXPECT_EQ(0u, t.initialize(name, 1, 1, 1, 4, 4, nullptr, nullptr, strategy));
    // A size of 0x10000001 follows the component: after resize(2, 3, 0) this address has 2 × 3
    // elements, while B, with a plain 1 for Y, has 2 × 1.
    EXPECT_EQ(0u, t.addAddressUINT8("A", 0x10000001, 0x10000001, nullptr, nullptr, 0, 100, 7, 0, 1, 1,
                                    kRecallable, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT16("B", 0x10000001, 1, nullptr, nullptr, -50, 50, -3, 0, 1, 1, kRecallable,
                                     nullptr, nullptr, nullptr));
    EXPECT_EQ(
        0u, t.addAddressSTRING("S", 1, 1, nullptr, nullptr, 8, "hi", kRecallable, nullptr, nullptr, nullptr));
    return t;
}

// Members are destroyed in reverse order, so comp goes before the db and owner it was initialized
// with. Keep it last.
struct Live {
    OwnerDB db;
    CountingOwner owner;
    Component comp;

    // A 2 × 3 instance at component index 1 with the given number of subscribers.
    void make(uint32 subscribers, ParameterStrategy const* strategy = nullptr) {
        // The type goes to the repository before the resize; the local t alone is made 2 × 3 and
        // handed to the component. Each make() offers the same name again, so the result of the
        // registration is not checked.
        ComponentInfo t = makeType("LiveT", strategy);
        (void)getComponentInfoRepository().addComponentInfo(t);
        // A failed ASSERT leaves make() only, not the test that called it; the test runs on with a
        // component that is not set up.
        ASSERT_EQ(0u, t.resize(2, 3, 0));
        ASSERT_EQ(0u, comp.initialize(db, 1, t, &owner, 0));
        ASSERT_EQ(0u, comp.resizeDirtyFlag(subscribers));
    }
    // Every captured position of sub, in scan order.
    std::vector<std::tuple<uint32, uint32, uint32>> scan(int sub) {
        std::vector<std::tuple<uint32, uint32, uint32>> found;
        uint32 a = 0, x = 0, y = 0;
        uint32 r;
        // The position found is written to a, x and y and is also the start of the next search.
        // That does not report it twice, because its flag was cleared when it was reported.
        while ((r = comp.checkNextDirty(sub, a, x, y)) == 0) {
            found.emplace_back(a, x, y);
        }
        // The loop ends on any result but 0, so this tells the normal end from an error.
        EXPECT_EQ(PDB_S_NOMORE, r);
        return found;
    }
};

using Pos = std::tuple<uint32, uint32, uint32>;
using Positions = std::vector<Pos>;

}  // namespace

TEST(Component, InitializeBuildsRecordsWithAddressIds) {
    Live l;
    l.make(0);
    EXPECT_TRUE(l.comp.isValid());
    EXPECT_EQ(3u, l.comp.recordNum());
    EXPECT_EQ(2u, l.comp.paramInfo(0).xSize());
    EXPECT_EQ(3u, l.comp.paramInfo(0).ySize());
    EXPECT_EQ(1u, l.comp.paramInfo(1).ySize());
    // (1, 2) is the last element of 2 × 3, so the default has reached the whole of the address and
    // not just its first element.
    EXPECT_EQ(7u, l.comp.getUInt32(0, 1, 2, nullptr, 0, nullptr));
    EXPECT_EQ(-3, l.comp.getSInt32(1, 1, 0, nullptr, 0, nullptr));
    Component::ParameterRecord const& rec = l.comp.parameterRecord(2);
    EXPECT_EQ(0, rec.generation());
    EXPECT_EQ("Comp", rec.addressId().pdbName());
    EXPECT_EQ(101u, rec.addressId().uniqId().value());
    EXPECT_EQ("S", rec.addressId().address());
    EXPECT_TRUE(rec.addressId().isCached());
    EXPECT_EQ(3u, rec.addressId().instanceId());
    EXPECT_EQ(1u, rec.addressId().componentIndex());
    EXPECT_EQ(2u, rec.addressId().addressIndex());
    // Index 3 is one past the three records. The accessors answer with a placeholder, known by
    // generation -1, or by an invalid params object.
    EXPECT_EQ(-1, l.comp.parameterRecord(3).generation());
    EXPECT_FALSE(l.comp.params(3).isValid());

    // The hooks are reset so that the one debug break counted below belongs to the refused
    // initialize.
    hlib_test::resetHooks();
    Component empty;
    // A ComponentInfo that was never initialized is refused, and the component stays invalid.
    EXPECT_EQ(PDB_E_ARG, empty.initialize(l.db, 0, ComponentInfo(), &l.owner, 0));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_FALSE(empty.isValid());

    EXPECT_EQ(0u, l.comp.clear());
    EXPECT_FALSE(l.comp.isValid());
    EXPECT_EQ(0u, l.comp.recordNum());
    EXPECT_EQ(0u, l.comp.subscriberNum());
    EXPECT_EQ(PDB_E_NULLOBJECT, l.comp.setUInt32(0, 0, 0, 1, 255));
    // The total covers both initialize calls, the clear and the refused write: none of them
    // reaches the owner.
    EXPECT_EQ(0, l.owner.calls);
}

// Subscriber 0 keeps the attribute it started with and subscriber 1 gets attribute 1. The
// difference shows in a write made while the database is recalling: only subscriber 1 is marked
// for it.
TEST(Component, WritesMarkEverySubscriberAndRecallsOnlyAttributeOne) {
    Live l;
    l.make(2);
    ASSERT_EQ(0u, l.comp.setSubscribeAttr(1, SubscribeAttr(1)));
    // Only subscribers 0 and 1 exist. Other numbers, negative ones included, return 0 and change
    // nothing.
    EXPECT_EQ(0u, l.comp.setSubscribeAttr(5, SubscribeAttr(1))); // ignored
    EXPECT_EQ(0u, l.comp.setSubscribeAttr(-1, SubscribeAttr(1)));

    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 2, 9, 255));
    EXPECT_EQ(1, l.owner.calls);
    l.db.recalling = true;
    // With recalling set, this write of B is the one that subscriber 0 must not see. The flag is
    // taken back at once so that later writes are plain again.
    EXPECT_EQ(0u, l.comp.setSInt32(1, 0, 0, 4, 255));
    l.db.recalling = false;

    // getDirty and the scans read the captured flags, so each subscriber needs its own capture
    // first.
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(1));
    EXPECT_TRUE(l.comp.getDirty(0, 0, 1, 2));
    EXPECT_TRUE(l.comp.getDirty(1, 0, 1, 2));
    EXPECT_FALSE(l.comp.getDirty(0, 1, 0, 0));
    EXPECT_TRUE(l.comp.getDirty(1, 1, 0, 0));
    EXPECT_EQ((Positions{{0, 1, 2}}), l.scan(0));
    EXPECT_EQ((Positions{{0, 1, 2}, {1, 0, 0}}), l.scan(1));

    // setDirty marks without a change and tells the owner.
    int const before = l.owner.calls;
    // The text itself is not touched, but the factor 12 is stored with the mark.
    EXPECT_EQ(0u, l.comp.setDirty(2, 0, 0, 12));
    EXPECT_EQ(before + 1, l.owner.calls);
    EXPECT_EQ(12, l.comp.getFactor(2, 0, 0));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ((Positions{{2, 0, 0}}), l.scan(0));
    // S is 1 × 1 whatever the size of the component, so x = 1 is already outside. Address 3 in the
    // next call is past the last record.
    EXPECT_EQ(PDB_E_ARG, l.comp.setDirty(2, 1, 0, 12));
    EXPECT_EQ(PDB_E_ARG, l.comp.onNeedToSetDirty(3, 0, false));
}

TEST(Component, CaptureAndScanReportEachPositionOnce) {
    Live l;
    l.make(1);
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 1, 1, 255));
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 1, 2, 255)); // two writes, one report
    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 0, 3, 255));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ((Positions{{0, 0, 1}, {0, 1, 0}}), l.scan(0));
    uint32 a = 0, x = 0, y = 0;
    // A second scan from the start finds nothing, since the first one cleared each flag it
    // reported.
    EXPECT_EQ(PDB_S_NOMORE, l.comp.checkNextDirty(0, a, x, y));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_TRUE(l.scan(0).empty());

    // A write after the capture waits for the next one.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 1, 4, 255));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    // This mark goes to the live flags while the scan reads the captured ones, so only (0, 1, 1)
    // comes out now.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 2, 5, 255));
    EXPECT_EQ((Positions{{0, 1, 1}}), l.scan(0));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ((Positions{{0, 1, 2}}), l.scan(0));

    // Positions left unscanned come back at a later capture.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 6, 255));
    EXPECT_EQ(0u, l.comp.setSInt32(1, 1, 0, 6, 255));
    // Capturing swaps the two flag arrays and does not merge them. Here captured becomes {A(0,0),
    // B(1,0)} and the scan takes A. The second capture swaps in the empty live array and puts B
    // back on the live side, so that scan is empty; the third brings B out again.
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    a = x = y = 0;
    ASSERT_EQ(0u, l.comp.checkNextDirty(0, a, x, y));
    EXPECT_EQ(Pos(0, 0, 0), Pos(a, x, y));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_TRUE(l.scan(0).empty());
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ((Positions{{1, 1, 0}}), l.scan(0));

    // clearAllDirty empties the captured arrays.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 8, 255));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ(0u, l.comp.clearAllDirty(0));
    EXPECT_TRUE(l.scan(0).empty());

    // A whole-address mark reaches every element.
    EXPECT_EQ(0u, l.comp.onNeedToSetDirty(1, 0xFFFFFFFFu, false));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ((Positions{{1, 0, 0}, {1, 1, 0}}), l.scan(0));
}

TEST(Component, ScanContinuesFromTheGivenPosition) {
    Live l;
    l.make(1);
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 1, 255));
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 2, 1, 255));
    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 1, 1, 255));
    EXPECT_EQ(0u, l.comp.setSInt32(1, 0, 0, 1, 255));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    // The start is inclusive: beginning at (0, 0, 2) reports that very element and passes over (0,
    // 0, 0), which stays captured.
    uint32 a = 0, x = 0, y = 2;
    ASSERT_EQ(0u, l.comp.checkNextDirty(0, a, x, y));
    EXPECT_EQ(Pos(0, 0, 2), Pos(a, x, y));
    ASSERT_EQ(0u, l.comp.checkNextDirty(0, a, x, y));
    EXPECT_EQ(Pos(0, 1, 1), Pos(a, x, y));
    ASSERT_EQ(0u, l.comp.checkNextDirty(0, a, x, y));
    EXPECT_EQ(Pos(1, 0, 0), Pos(a, x, y));
    EXPECT_EQ(PDB_S_NOMORE, l.comp.checkNextDirty(0, a, x, y));
    // At the end the address is left at the number of records. A start past that, such as 9 below,
    // gives the same answer at once.
    EXPECT_EQ(3u, a);
    // (0, 0, 0) was before the start: still captured.
    EXPECT_TRUE(l.comp.getDirty(0, 0, 0, 0));
    a = 9;
    EXPECT_EQ(PDB_S_NOMORE, l.comp.checkNextDirty(0, a, x, y));
}

// Random marks, whole-address marks, captures, partial scans from any place, clears, a subscriber
// added and a resize, each answered as a plain model of the two flag arrays per subscriber answers
// it: 70 addresses (more than one 64-bit word of records), of 40 or 1,200 elements (more than the
// 1,024 elements of one word of a flag array's own summary).
TEST(Component, ScansMatchAModelOfTheTwoArrays) {
    ComponentInfo t;
    ASSERT_EQ(0u, t.initialize("WideT", 1, 1, 1, 40, 30, nullptr, nullptr, nullptr));
    constexpr uint32 kAddresses = 70;
    for (uint32 i = 0; i < kAddresses; ++i) {
        // Eight of the 70 addresses, 4, 13 and so on up to 67, follow Y as well and have 40 × 30 =
        // 1,200 elements. The others have 40 × 1.
        uint32 const y = i % 9 == 4 ? 0x10000001u : 1u;
        ASSERT_EQ(0u, t.addAddressUINT8(("A" + std::to_string(i)).c_str(), 0x10000001, y, nullptr, nullptr, 0,
                                        100, 0, 0, 1, 1, kRecallable, nullptr, nullptr, nullptr));
    }
    (void)getComponentInfoRepository().addComponentInfo(t);
    ASSERT_EQ(0u, t.resize(40, 30, 0));
    OwnerDB db;
    CountingOwner owner;
    Component comp;
    ASSERT_EQ(0u, comp.initialize(db, 0, t, &owner, 0));
    uint32 subscribers = 2;
    ASSERT_EQ(0u, comp.resizeDirtyFlag(subscribers));

    auto count = [&](uint32 a) { return comp.paramInfo(a).totalNum(); };
    // (address, position) pairs: the order a scan reports them in.
    using Mark = std::pair<uint32, uint32>;
    // The model keeps one set of marks for each flag array. Pairs sort by address and then
    // position, which is the scan order. The third entry stays empty until the third subscriber is
    // added.
    std::vector<std::set<Mark>> live(3), captured(3);
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard, so a failing step
    // comes back at the same number on each run.
    std::mt19937 random(1040);
    auto pick = [&](uint32 n) { return static_cast<uint32>(random() % n); };

    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // Out of 100 draws, 55 are single marks, 2 whole-address marks, 18 captures, 2 clears and
        // 23 scans. Steps 2000 and 3000 put their own action in place of the drawn one.
        uint32 const op = pick(100);
        if (step == 2000) {
            // A third subscriber; the others keep their flags.
            subscribers = 3;
            ASSERT_EQ(0u, comp.resizeDirtyFlag(subscribers));
        } else if (step == 3000) {
            // A resize drops every pending mark.
            ASSERT_EQ(0u, comp.resizeComponent(40, 30, true, 255));
            for (uint32 s = 0; s < 3; ++s) {
                live[s].clear();
                captured[s].clear();
            }
        } else if (op < 55) {
            uint32 const a = pick(kAddresses);
            uint32 const p = pick(count(a));
            ASSERT_EQ(0u, comp.onNeedToSetDirty(a, p, false));
            for (uint32 s = 0; s < subscribers; ++s) {
                live[s].emplace(a, p);
            }
        } else if (op < 57) {
            uint32 const a = pick(kAddresses);
            ASSERT_EQ(0u, comp.onNeedToSetDirty(a, 0xFFFFFFFFu, false));
            for (uint32 s = 0; s < subscribers; ++s) {
                for (uint32 p = 0; p < count(a); ++p) {
                    live[s].emplace(a, p);
                }
            }
        } else if (op < 75) {
            uint32 const s = pick(subscribers);
            ASSERT_EQ(0u, comp.captureDirtyFlag(static_cast<int>(s)));
            // A swap, as in the component: marks left unscanned on the captured side return to the
            // live side.
            std::swap(live[s], captured[s]);
        } else if (op < 77) {
            uint32 const s = pick(subscribers);
            ASSERT_EQ(0u, comp.clearAllDirty(static_cast<int>(s)));
            // Only the captured set is emptied; live marks wait for the next capture.
            captured[s].clear();
        } else {
            // A scan of a few steps, from the start or from a random element on.
            uint32 const s = pick(subscribers);
            uint32 a = 0, x = 0, y = 0;
            if (pick(2) == 0) {
                a = pick(kAddresses);
                ParameterInfo const& info = comp.paramInfo(a);
                x = pick(info.xSize());
                y = pick(info.ySize());
            }
            // The position is x times the Y size plus y. With a Y size of 30, (2, 5) is 65.
            Mark from(a, x * comp.paramInfo(a).ySize() + y);
            // Draws 77 to 89 scan up to 4 steps and leave marks behind; 90 to 99 scan up to 200
            // and can run on across many addresses.
            uint32 const steps = 1 + pick(op < 90 ? 4 : 200);
            for (uint32 k = 0; k < steps; ++k) {
                // lower_bound finds the first mark at or after the start, which is what the
                // inclusive search of the component must return.
                auto const want = captured[s].lower_bound(from);
                uint32 const r = comp.checkNextDirty(static_cast<int>(s), a, x, y);
                if (want == captured[s].end()) {
                    ASSERT_EQ(PDB_S_NOMORE, r);
                    ASSERT_EQ(kAddresses, a);
                    // The address is now 70, which names no record, so the scan has to stop here.
                    break;
                }
                ASSERT_EQ(0u, r);
                ASSERT_EQ(*want, Mark(a, x * comp.paramInfo(a).ySize() + y));
                ASSERT_FALSE(comp.getDirty(static_cast<int>(s), a, x, y));
                // The mark is copied before the erase, which makes the iterator invalid. As in the
                // component, the next search starts from the element just reported.
                from = *want;
                captured[s].erase(want);
            }
        }
    }
    // Whatever is left comes out whole, in order, for every subscriber.
    for (uint32 s = 0; s < subscribers; ++s) {
        // The first pass drains what is captured. The capture at its end brings in the live marks,
        // which the second pass drains.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Mark> got;
            uint32 a = 0, x = 0, y = 0;
            while (comp.checkNextDirty(static_cast<int>(s), a, x, y) == 0) {
                got.emplace_back(a, x * comp.paramInfo(a).ySize() + y);
            }
            EXPECT_EQ(std::vector<Mark>(captured[s].begin(), captured[s].end()), got) << s;
            captured[s].clear();
            ASSERT_EQ(0u, comp.captureDirtyFlag(static_cast<int>(s)));
            std::swap(live[s], captured[s]);
        }
    }
}

TEST(Component, SubscriberNumbersOutOfRange) {
    Live l;
    l.make(3);
    hlib_test::resetHooks();
    uint32 a = 0, x = 0, y = 0;
    struct Row {
        char const* name;
        uint32 result, expected;
    };
    // A braced list is evaluated from left to right, so the calls run in row order and their
    // results are stored before the first one is checked. Capture and scan answer a bad subscriber
    // with PDB_E_FAIL, clear with PDB_E_ARG.
    std::vector<Row> const rows = {
        {"capture -1", l.comp.captureDirtyFlag(-1), PDB_E_FAIL},
        {"capture 3", l.comp.captureDirtyFlag(3), PDB_E_FAIL},
        {"clear 5", l.comp.clearAllDirty(5), PDB_E_ARG},
        {"clear -1", l.comp.clearAllDirty(-1), PDB_E_ARG},
        {"scan 3", l.comp.checkNextDirty(3, a, x, y), PDB_E_FAIL},
        {"import-safe beyond the records", l.comp.setImportSafeFlag(3, 0, 0, true), PDB_E_ARG},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.expected, r.result) << r.name;
    }
    // The queries have no result code: a subscriber or an address out of range simply reads as not
    // set.
    EXPECT_FALSE(l.comp.getDirty(3, 0, 0, 0));
    EXPECT_FALSE(l.comp.getDirty(-1, 0, 0, 0));
    EXPECT_FALSE(l.comp.getDirty(0, 3, 0, 0));
    EXPECT_FALSE(l.comp.getImportSafeFlag(3, 0, 0));
    // Past the records a shared dummy array is returned, so the caller still gets a valid
    // reference. The addresses are compared to show it is that one object.
    EXPECT_EQ(&DummyFlagArray::getInstance(), &l.comp.recallSafeFlags(3));

    // Shrinking keeps the sets below the new count.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 1, 255));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    // From three subscribers to one: subscriber 0 stays with its captured mark, and number 1 is
    // out of range from here on.
    ASSERT_EQ(0u, l.comp.resizeDirtyFlag(1));
    EXPECT_EQ(1u, l.comp.subscriberNum());
    EXPECT_EQ(1u, l.comp.parameterRecord(0).dirtyFlagSetNum());
    EXPECT_TRUE(l.comp.getDirty(0, 0, 0, 0));
    EXPECT_EQ(PDB_E_FAIL, l.comp.captureDirtyFlag(1));
    ASSERT_EQ(0u, l.comp.resizeDirtyFlag(0));
    EXPECT_EQ(0u, l.comp.parameterRecord(0).dirtyFlagSetNum());
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 2, 255)); // nobody to mark
}

TEST(Component, ImportSafeFlagsAndResize) {
    Live l;
    l.make(1);
    ASSERT_EQ(0u, l.comp.setImportSafeFlag(0, 1, 2, true));
    ASSERT_EQ(0u, l.comp.setImportSafeFlag(0, 0, 1, true));
    // In 32 bits 0xFFFFFFFF * 3 + 5 wraps round to 2, which would be the index of (0, 2). The flag
    // count of 2 below shows that no third flag was set.
    EXPECT_EQ(0u, l.comp.setImportSafeFlag(0, 0xFFFFFFFFu, 5, true)); // beyond the flags: ignored
    EXPECT_TRUE(l.comp.getImportSafeFlag(0, 1, 2));
    EXPECT_FALSE(l.comp.getImportSafeFlag(0, 1, 1));
    EXPECT_EQ(2u, l.comp.recallSafeFlags(0).flagCount());
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 50, 255));

    // A refused resize changes nothing.
    hlib_test::resetHooks();
    // X = 0 is below the minimum and gives PDB_E_STATE with one debug break; X = 5 is above the
    // maximum of 4 and gives PDB_E_ARG.
    EXPECT_EQ(PDB_E_STATE, l.comp.resizeComponent(0, 4, true, 255));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ(PDB_E_ARG, l.comp.resizeComponent(5, 2, true, 255));
    EXPECT_EQ(2u, l.comp.componentInfo().numX());
    EXPECT_EQ(0, l.comp.componentInfo().generation());
    EXPECT_EQ(2u, l.comp.paramInfo(0).xSize());
    EXPECT_EQ(3u, l.comp.paramInfo(0).ySize());
    EXPECT_EQ(50u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    // Keep carries values and import-safe flags by element; pending marks go.
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_EQ(0u, l.comp.setUInt32(0, 1, 0, 60, 255));
    ASSERT_EQ(0u, l.comp.resizeComponent(3, 2, true, 255));
    EXPECT_EQ(1, l.comp.componentInfo().generation());
    EXPECT_EQ(3u, l.comp.paramInfo(0).xSize());
    EXPECT_EQ(2u, l.comp.paramInfo(0).ySize());
    EXPECT_EQ(50u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    // (2, 1) did not exist in 2 × 3, so it starts with the default 7.
    EXPECT_EQ(7u, l.comp.getUInt32(0, 2, 1, nullptr, 0, nullptr));
    EXPECT_TRUE(l.comp.getImportSafeFlag(0, 0, 1));
    EXPECT_FALSE(l.comp.getImportSafeFlag(0, 1, 2)); // (1, 2) is gone
    EXPECT_EQ(1u, l.comp.recallSafeFlags(0).flagCount());
    EXPECT_FALSE(l.comp.getDirty(0, 0, 0, 0));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    EXPECT_TRUE(l.scan(0).empty());
    // The flag arrays follow the new size: 3 × 2 = 6.
    EXPECT_EQ(6u, l.comp.parameterRecord(0).dirtyFlagSet(0)->flags(0).totalNum());

    // Without keep the flags and values start again.
    ASSERT_EQ(0u, l.comp.resizeComponent(3, 2, false, 255));
    EXPECT_EQ(0u, l.comp.recallSafeFlags(0).flagCount());
    EXPECT_EQ(7u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    ASSERT_EQ(0u, l.comp.setAllImportSafeFlag(true));
    // All flags are set at every address: 6 for A, and 1 for S, which does not grow with the
    // component.
    EXPECT_EQ(6u, l.comp.recallSafeFlags(0).flagCount());
    EXPECT_EQ(1u, l.comp.recallSafeFlags(2).flagCount());
    ASSERT_EQ(0u, l.comp.setAllImportSafeFlag(false));
    EXPECT_EQ(0u, l.comp.recallSafeFlags(0).flagCount());
}

TEST(Component, ImportSafeElementsAreLeftByRecallAndImport) {
    Live l;
    l.make(0);
    Live src;
    src.make(0);
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 y = 0; y < 3; ++y) {
            // Each element gets its own value, from 40 at (0, 0) over 44 at (1, 1) to 45 at (1,
            // 2), so a value in the wrong place would show.
            ASSERT_EQ(0u, src.comp.setUInt32(0, x, y, 40 + x * 3 + y, 255));
        }
    }
    ASSERT_EQ(0u, l.comp.setImportSafeFlag(0, 1, 1, true));
    EXPECT_EQ(0u, l.comp.recall(0, src.comp, ImportAttr(0), 200));
    EXPECT_EQ(40u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    // The import-safe element keeps its default 7, where the source holds 44.
    EXPECT_EQ(7u, l.comp.getUInt32(0, 1, 1, nullptr, 0, nullptr));
    EXPECT_EQ(45u, l.comp.getUInt32(0, 1, 2, nullptr, 0, nullptr));

    std::vector<uint8> image(src.comp.exportSize());
    ASSERT_EQ(0u, src.comp.exportBinary(image.data(), static_cast<uint32>(image.size())));
    ASSERT_EQ(0u, l.comp.setAllImportSafeFlag(false));
    // The protection moves from (1, 1) to (0, 0). Of the values 1 and 2 written next, the import
    // must leave the 1 and replace the 2 with 44.
    ASSERT_EQ(0u, l.comp.setImportSafeFlag(0, 0, 0, true));
    ASSERT_EQ(0u, l.comp.setUInt32(0, 0, 0, 1, 255));
    ASSERT_EQ(0u, l.comp.setUInt32(0, 1, 1, 2, 255));
    EXPECT_EQ(0u, l.comp.importBinary(l.db, 1, image.data(), static_cast<uint32>(image.size()), ImportAttr(0),
                                      9, 0));
    EXPECT_EQ(1u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(44u, l.comp.getUInt32(0, 1, 1, nullptr, 0, nullptr));
}

TEST(Component, RecreateRebuildsRecordsWithClearSets) {
    Live l;
    l.make(2);
    ASSERT_EQ(0u, l.comp.setSubscribeAttr(1, SubscribeAttr(1)));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(1));
    // Written after the capture, so this mark is in the live flags when the component is
    // recreated. The last scan of the test shows that it did not survive.
    EXPECT_EQ(0u, l.comp.setUInt32(0, 0, 0, 1, 255));

    ComponentInfo other;
    ASSERT_EQ(0u, other.initialize("Other", 2, 1, 1, 8, 8, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, other.addAddressFLOAT("F", 0x10000001, 1, nullptr, nullptr, -1.0f, 1.0f, 0.5f, 0.0f, 0.1f,
                                        1, kRecallable, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, other.resize(4, 1, 0));
    // Neither an owner nor a subscriber count is passed, so both have to come from the component
    // as it was.
    ASSERT_EQ(0u, l.comp.recreate(l.db, 2, other, 0));
    EXPECT_EQ("Other", l.comp.componentInfo().name());
    EXPECT_EQ(1u, l.comp.recordNum());
    EXPECT_EQ(0, l.comp.parameterRecord(0).generation());
    EXPECT_EQ(2u, l.comp.parameterRecord(0).addressId().componentIndex());
    EXPECT_EQ(2u, l.comp.subscriberNum());
    EXPECT_EQ(2u, l.comp.parameterRecord(0).dirtyFlagSetNum());
    EXPECT_FALSE(l.comp.getDirty(1, 0, 0, 0));

    // The subscribers, their attributes and the owner carry on.
    int const before = l.owner.calls;
    // A write during a recall reaches attribute 1 only. That subscriber 1 sees it and subscriber 0
    // does not proves the attributes were carried over.
    l.db.recalling = true;
    EXPECT_EQ(0u, l.comp.setFloat(0, 3, 0, 0.25f, 255));
    l.db.recalling = false;
    EXPECT_EQ(before + 1, l.owner.calls);
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(0));
    ASSERT_EQ(0u, l.comp.captureDirtyFlag(1));
    EXPECT_TRUE(l.scan(0).empty());
    EXPECT_EQ((Positions{{0, 3, 0}}), l.scan(1));
}

TEST(Component, OneOwnerCallPerDefaultsOrReevaluation) {
    ScriptedStrategy strategy;
    Live l;
    l.make(1, &strategy);
    for (uint32 y = 0; y < 3; ++y) {
        ASSERT_EQ(0u, l.comp.setUInt32(0, 1, y, 90, 255));
    }
    // The three writes before have called the owner too, so the count starts again here.
    l.owner.calls = 0;
    // Six elements go back to 7 with a single call to the owner, not one per element. The
    // whole-component form below also makes one call for its three addresses.
    EXPECT_EQ(0u, l.comp.setDefault(0, 255));
    EXPECT_EQ(1, l.owner.calls);
    EXPECT_EQ(7u, l.comp.getUInt32(0, 1, 2, nullptr, 0, nullptr));
    EXPECT_EQ(0u, l.comp.setDefault(255));
    EXPECT_EQ(2, l.owner.calls);
    EXPECT_EQ(0u, l.comp.reevaluate(255));
    EXPECT_EQ(3, l.owner.calls);
    // Address 9 does not exist, which still counts as success and still calls the owner.
    EXPECT_EQ(0u, l.comp.setDefault(9, 255)); // no elements
    EXPECT_EQ(4, l.owner.calls);

    // A strategy that refuses every write: all defaults fail, reported once.
    ASSERT_EQ(0u, l.comp.setUInt32(0, 1, 1, 90, 255));
    strategy.disable = true;
    ASSERT_EQ(PDB_E_DISABLED, l.comp.setUInt32(0, 0, 0, 1, 255));
    EXPECT_EQ(PDB_E_DEFAULTS, l.comp.setDefault(0, 255));
    EXPECT_EQ(PDB_E_DEFAULTS, l.comp.setDefault(255));
    // Four calls so far and one for each of the four since, the refused write included.
    EXPECT_EQ(8, l.owner.calls);
}

TEST(Component, TypedAccessAndCopies) {
    Live l;
    l.make(0);
    uint32 result = 0;
    uint8 factor = 0;
    // x = 5 is outside 2 × 3. The value returned is 0, which could be a real one, so only the
    // result tells the failure; the factor comes back as 255.
    EXPECT_EQ(0u, l.comp.getUInt32(0, 5, 0, &factor, 0, &result));
    EXPECT_EQ(PDB_E_ARG, result);
    EXPECT_EQ(255, factor);
    ASSERT_EQ(0u, l.comp.setUInt32(0, 0, 0, 5, 17));
    EXPECT_TRUE(l.comp.getBool(0, 0, 0, &factor, 0, &result));
    EXPECT_EQ(0u, result);
    EXPECT_EQ(17, factor);
    EXPECT_EQ(0u, l.comp.setBool(0, 0, 0, true, 255));
    EXPECT_EQ(1u, l.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    // -60 is below the minimum of -50 and is stored as -50. The mask removes the clamped flag, so
    // that any other code would still fail the check.
    EXPECT_EQ(0u, l.comp.setSInt32(1, 1, 0, -60, 255) & ~PDB_S_CLAMPED);
    EXPECT_EQ(-50, l.comp.getSInt32(1, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, l.comp.setString(2, 0, 0, "abc", 255));
    HVariant v;
    EXPECT_EQ(0u, l.comp.getVariant(v, 2, 0, 0, nullptr, 0));
    EXPECT_STREQ("abc", v.toString());
    // S holds text, so binary data is refused by type even though two bytes would fit.
    EXPECT_EQ(PDB_E_TYPE, l.comp.setBinary(2, 0, 0, reinterpret_cast<uint8 const*>("xy"), 2, 255));
    HVariant min, max;
    EXPECT_EQ(0u, l.comp.getRange(min, max, 1, 0, 0));
    EXPECT_EQ(-50, min.toInt32());
    EXPECT_EQ(0u, l.comp.getDefault(v, 0, 0, 0));
    EXPECT_EQ(7u, v.toUInt32());
    EXPECT_TRUE(l.comp.checkPosRange(0, 1, 2));
    EXPECT_FALSE(l.comp.checkPosRange(0, 2, 0));
    EXPECT_EQ(1u, l.comp.addressIndex("B"));

    Live src;
    src.make(0);
    ASSERT_EQ(0u, src.comp.setUInt32(0, 1, 2, 33, 44));
    // Value and factor are both copied: 33 with 44.
    EXPECT_EQ(0u, l.comp.reflectChange(0, 1, 2, src.comp));
    EXPECT_EQ(33u, l.comp.getUInt32(0, 1, 2, &factor, 0, nullptr));
    EXPECT_EQ(44, factor);
    // A position the source does not have is not written.
    EXPECT_EQ(PDB_E_ARG, l.comp.reflectChange(0, 3, 0, src.comp));
    EXPECT_EQ(0u, l.comp.duplicate(0, src.comp, 255));
    EXPECT_EQ(33u, l.comp.getUInt32(0, 1, 2, nullptr, 0, nullptr));
}
