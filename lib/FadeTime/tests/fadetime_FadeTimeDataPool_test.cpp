/*
 * Checks the pool that stands between the original database and its shadow: subscriptions to
 * parameter entries, the per-element fade state and operator, the turning of snapshot contents
 * into addresses, and the copying of values in both directions. Most tests subscribe an address,
 * drive elements through the pool with the returned handle and read the state or the database
 * values back. Refused input is expected to return 0x80000000, in several cases together with a
 * recorded debug break, so the hooks are reset wherever breaks are counted per case.
 */
#include "fadetime_TestFixture.h"

#include <functional>
#include <set>

namespace fadetime_test {
namespace {

using FADETIME::Address;
using FADETIME::FadingData;
using FADETIME::kNoHandle;

constexpr uint32 kAll = Address::kAll;

class PoolTest : public FadeFixture {
protected:
    FADETIME::FadeTimeDataPool& pool() { return m_executor.pool(); }
    // A distinct item pointer; the element functions only compare it.
    FADETIME::IFadeTimeItem* item(uintptr_t n) { return reinterpret_cast<FADETIME::IFadeTimeItem*>(n * 16); }
};

// An entry is shared by its subscribers and counted: two subscriptions to S32 give one handle with
// a count of 2, and it takes two unsubscribes to free it. The freed slot is then handed to the
// next address, so a handle kept after its last unsubscribe may refer to another parameter.
TEST_F(PoolTest, SubscriptionCountsFreesAndReusesEntries) {
    Address const s32 = address("S32");
    Address const u32 = address("U32");
    FADETIME::Handle const first = pool().subscribe(s32);
    ASSERT_NE(kNoHandle, first);
    EXPECT_EQ(first, pool().subscribe(s32));
    EXPECT_EQ(2u, pool().fadingData(first)->subscriptions());
    EXPECT_EQ(kX, pool().fadingData(first)->address().numX);
    EXPECT_EQ(kY, pool().fadingData(first)->address().numY);

    EXPECT_EQ(0u, pool().unsubscribe(first));
    EXPECT_TRUE(pool().isInUse(first));
    EXPECT_EQ(0u, pool().unsubscribe(first));
    EXPECT_FALSE(pool().isInUse(first));
    EXPECT_EQ(first, pool().subscribe(u32));
    EXPECT_TRUE(pool().fadingData(first)->address().isSameAddress(u32));

    size_t const entries = pool().fadingDataList().size();
    // The invalid handle is refused without a debug break and without touching the list or the
    // entry in use.
    EXPECT_EQ(0x80000000u, pool().unsubscribe(kNoHandle));
    EXPECT_EQ(entries, pool().fadingDataList().size());
    EXPECT_TRUE(pool().isInUse(first));
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(PoolTest, ExpressionComesFromTheKindOfTheDescription) {
    struct Case {
        char const* name;
        // S32X has no rule, yet subscribing to it still yields a valid handle; callers must
        // therefore expect a null expression from a good handle.
        Expression::IExpression const* expected;
    } const cases[] = {{"S32", &m_default}, {"F", &m_recording}, {"S32X", nullptr}};
    for (Case const& c : cases) {
        FADETIME::Handle const h = pool().subscribe(address(c.name));
        ASSERT_NE(kNoHandle, h) << c.name;
        EXPECT_EQ(c.expected, pool().getExpression(h)) << c.name;
    }
}

// A single element becomes a 1 by 1 rectangle, while a wildcard column becomes x = 0 with an
// all-ones count that is left unresolved here. Items that cannot be converted are dropped and the
// call still returns 0, so the debug break is the sole sign of an unknown component, an unknown
// address or an index outside the array. The item of a kind above 3 is dropped without even that.
TEST_F(PoolTest, ContentsBecomeAddresses) {
    unsigned const c1 = comp(1);
    unsigned const s32 = addr("S32");
    struct Case {
        char const* what;
        std::function<void(PDB::SnapshotContentsList&)> fill;
        std::vector<std::vector<uint32>> expected;  // component, address, x, y, numX, numY
        bool debugBreak;
    } const cases[] = {
        {"element, every column of row 5 is row 3 here",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameter(original(), PDB::UniqId(1), "S32", kAll, 3)); },
         {{c1, s32, 0, 3, kAll, 1}}, false},
        {"element at (2, 1)",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameter(original(), PDB::UniqId(1), "S32", 2, 1)); },
         {{c1, s32, 2, 1, 1, 1}}, false},
        {"parameter array",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameterArray(original(), PDB::UniqId(1), "S32")); },
         {{c1, s32, 0, 0, kAll, kAll}}, false},
        {"kind above 3", [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addItem(PDB::SnapshotContentsItem())); },
         {}, false},
        {"column outside the array",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameter(original(), PDB::UniqId(1), "S32", kX, 0)); },
         {}, true},
        {"row outside the array",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameter(original(), PDB::UniqId(1), "S32", 0, kY)); },
         {}, true},
        {"unknown component",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addComponent(original(), PDB::UniqId(99))); }, {}, true},
        {"unknown address",
         [](PDB::SnapshotContentsList& l) { ASSERT_EQ(0u, l.addParameter(original(), PDB::UniqId(1), "Nope", 0, 0)); },
         {}, true},
    };
    for (Case const& c : cases) {
        hlib_test::resetHooks();
        PDB::SnapshotContentsList list;
        c.fill(list);
        // Starts with three stale entries so that the size check also proves the function replaces
        // the vector's content instead of appending to it.
        std::vector<Address> out(3);
        EXPECT_EQ(0u, FADETIME::convertContentsListToAddressList(out, list)) << c.what;
        ASSERT_EQ(c.expected.size(), out.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            std::vector<uint32> const got = {out[i].component, out[i].address, out[i].x, out[i].y, out[i].numX, out[i].numY};
            EXPECT_EQ(c.expected[i], got) << c.what;
            EXPECT_EQ(kOriginal, out[i].database) << c.what;
            EXPECT_TRUE(out[i].fadingTarget) << c.what;
        }
        EXPECT_EQ(c.debugBreak, !hlib_test::debugBreaks().empty()) << c.what;
        if (c.debugBreak) {
            EXPECT_EQ("lib/FadeTime/fadetime_FadeTimeDataPool", hlib_test::debugBreaks()[0].file) << c.what;
        }
    }
}

TEST_F(PoolTest, WholeDatabaseAndComponentCoverEveryAddress) {
    PDB::SnapshotContentsList list;
    ASSERT_EQ(0u, list.addParameterDB(original()));
    ASSERT_EQ(0u, list.addComponent(original(), PDB::UniqId(2)));
    std::vector<Address> out;
    ASSERT_EQ(0u, FADETIME::convertContentsListToAddressList(out, list));
    // The database item yields 2 components of 8 addresses, and the component item lists the 8 of
    // component 2 again: 16 + 8 = 24. Duplicates are kept, which is why the set below holds 16.
    ASSERT_EQ(3u * 8u, out.size());
    std::set<std::pair<uint32, uint32>> seen;
    for (Address const& a : out) {
        EXPECT_TRUE(a.isWholeParameter());
        EXPECT_EQ(original().paramInfo(a.component, a.address).attr().isFadingTarget(), a.fadingTarget);
        seen.insert({a.component, a.address});
    }
    EXPECT_EQ(16u, seen.size());
    // Index 16 is the first address of the second list item, so output follows the order of the
    // list.
    EXPECT_EQ(comp(2), out[16].component);
}

// A rectangle must lie wholly inside the array or nothing in it is changed. Starting at column kX
// - 2, a width of 2 ends exactly at the edge and passes, while 3 is refused. A width of 0 succeeds
// and starts nothing. The kAll column guards the bounds check against wrap-around, since
// 0xFFFFFFFF + 2 is 1 in 32 bits and would look like a valid end.
TEST_F(PoolTest, SetChecksTheRectangle) {
    FADETIME::Handle const h = pool().subscribe(address("S32"));
    struct Case {
        uint32 x, y, nx, ny;
        uint32 result;
        bool debugBreak;
    } const cases[] = {
        {0, 0, kX, kY, 0, false},
        {kX - 2, kY - 1, 2, 1, 0, false},
        {kX - 2, kY - 1, 3, 1, 0x80000000u, true},
        {0, 0, kX, kY + 1, 0x80000000u, true},
        {1, 1, 0, 2, 0, false},
        {kAll, 0, 2, 1, 0x80000000u, true},
    };
    for (Case const& c : cases) {
        hlib_test::resetHooks();
        (void)pool().set(nullptr, h, 0, 0, kX, kY, FadingData::m_StopForcelyFunc);
        EXPECT_EQ(c.result, pool().set(item(1), h, c.x, c.y, c.nx, c.ny, FadingData::m_StartFunc)) << c.x << "," << c.nx;
        EXPECT_EQ(c.debugBreak, !hlib_test::debugBreaks().empty());
        // A started element has state 1 and a stopped one 0, so the sum is the number of fading
        // elements. The forced stop at the top of the loop clears what the previous case started.
        uint32 fading = 0;
        for (uint32 x = 0; x < kX; ++x) {
            for (uint32 y = 0; y < kY; ++y) fading += pool().getState(h, x, y);
        }
        EXPECT_EQ(c.result == 0 ? c.nx * c.ny : 0u, fading);
    }
    hlib_test::resetHooks();
    EXPECT_EQ(0u, pool().getState(h, kX, 0));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/FadeTime/fadetime_FadingData", hlib_test::debugBreaks()[0].file);
}

// The steps run on one element and each builds on the state the previous one left, so their order
// matters. States are 0 stopped, 1 fading and 2 paused. Stop and pause act when the caller is the
// element's operator; a forced stop ignores who that is and clears the operator too.
TEST_F(PoolTest, ElementFunctionsRespectTheOperator) {
    FADETIME::Handle const h = pool().subscribe(address("S32"));
    struct Step {
        char const* what;
        FADETIME::ElementFunc function;
        uintptr_t by;
        uint8 state;
        uintptr_t operatorAfter;
    } const steps[] = {
        {"start by 1", FadingData::m_StartFunc, 1, 1, 1},
        {"stop by 2 leaves it", FadingData::m_StopFunc, 2, 1, 1},
        {"pause on by 2 leaves it", FadingData::m_PauseOnFunc, 2, 1, 1},
        {"pause off while fading", FadingData::m_PauseOffFunc, 1, 1, 1},
        {"pause on by 1", FadingData::m_PauseOnFunc, 1, 2, 1},
        {"pause on again", FadingData::m_PauseOnFunc, 1, 2, 1},
        {"pause off by 2 leaves it", FadingData::m_PauseOffFunc, 2, 2, 1},
        {"pause off by 1", FadingData::m_PauseOffFunc, 1, 1, 1},
        {"forced stop by 2", FadingData::m_StopForcelyFunc, 2, 0, 0},
        {"start by 2", FadingData::m_StartFunc, 2, 1, 2},
        {"stop by 2", FadingData::m_StopFunc, 2, 0, 0},
    };
    for (Step const& s : steps) {
        ASSERT_EQ(0u, pool().set(item(s.by), h, 3, 2, s.function)) << s.what;
        EXPECT_EQ(s.state, pool().getState(h, 3, 2)) << s.what;
        // After a stop there is no operator to ask for, so item 1 stands in and the expected
        // answer is false.
        EXPECT_EQ(s.operatorAfter != 0, pool().isOperatedBy(item(s.operatorAfter ? s.operatorAfter : 1), h, 3, 2))
            << s.what;
        EXPECT_EQ(0u, pool().getState(h, 3, 1)) << s.what;
    }
    ASSERT_EQ(0u, pool().set(item(1), h, 0, 0, FadingData::m_StartFunc));
    // For a rectangle, isOperatedBy is true as soon as one element matches: only (0, 0) was
    // started, yet the whole array answers true. Leaving out column 0, or passing a width of 0,
    // gives false.
    EXPECT_TRUE(pool().isOperatedBy(item(1), h, 0, 0, kX, kY));
    EXPECT_FALSE(pool().isOperatedBy(item(1), h, 1, 0, kX - 1, kY));
    EXPECT_FALSE(pool().isOperatedBy(item(1), h, 0, 0, 0, kY));
    EXPECT_EQ(0u, pool().stop(item(2), h, 0, 0, kX, kY, false));
    EXPECT_EQ(1u, pool().getState(h, 0, 0));
    EXPECT_EQ(0u, pool().stop(item(2), h, 0, 0, kX, kY, true));
    EXPECT_EQ(0u, pool().getState(h, 0, 0));
}

// Each lookup works in one direction: the original leads to its shadow and the shadow back to its
// original. Every other pairing, including ids of no database in the pair, gives all ones.
TEST_F(PoolTest, PartnerTables) {
    struct Case {
        uint32 id;
        uint32 fadeTime;
        uint32 original;
    } const cases[] = {
        {kOriginal, kShadow, kAll}, {kShadow, kAll, kOriginal}, {0, kAll, kAll}, {19, kAll, kAll},
        {20, kAll, kAll},           {kAll, kAll, kAll},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.fadeTime, pool().getFadeTimePDBInstanceId(c.id)) << c.id;
        EXPECT_EQ(c.original, pool().getOriginalPDBInstanceId(c.id)) << c.id;
    }
}

TEST_F(PoolTest, InitialisationCopiesTheOriginalIntoTheShadow) {
    setS32(original(), "S32", 4, 3, 77);
    setS32(original(), "S32N", 0, 0, 12);
    ASSERT_EQ(0u, pool().reflectAllParameters());
    EXPECT_EQ(77, s32(shadow(), "S32", 4, 3));
    EXPECT_EQ(12, s32(shadow(), "S32N", 0, 0));
}

// The pool holds at most 255 entries. Components 1 and 2 exist already, so 30 more are added to
// both databases, giving 32 * 8 = 256 addresses. Handles come out as 0 to 254 in order and the
// last address gets none.
TEST_F(PoolTest, TheTwoHundredFiftySixthAddressGetsNoHandle) {
    // 256 distinct addresses: every address of 32 components.
    for (unsigned uid = 3; uid <= 32; ++uid) {
        ASSERT_EQ(0u, original().addComponent(PDB::UniqId(uid), "FTT", kTypeVersion, 0, 0, 0));
        ASSERT_EQ(0u, shadow().addComponent(PDB::UniqId(uid), "FTT", kTypeVersion, 0, 0, 0));
    }
    std::vector<FADETIME::Handle> handles;
    for (unsigned uid = 1; uid <= 32; ++uid) {
        for (unsigned a = 0; a < 8; ++a) {
            Address address;
            address.database = kOriginal;
            address.component = original().getComponentIndex(PDB::UniqId(uid));
            address.address = a;
            handles.push_back(pool().subscribe(address));
        }
    }
    ASSERT_EQ(256u, handles.size());
    for (unsigned i = 0; i < 255; ++i) ASSERT_EQ(i, handles[i]);
    EXPECT_EQ(kNoHandle, handles[255]);
    EXPECT_EQ(255u, pool().fadingDataList().size());
    // The entry with the highest handle works like the others, so the limit does not cost the last
    // slot its use.
    EXPECT_EQ(0u, pool().set(item(1), 254, 7, 3, FadingData::m_StartFunc));
    EXPECT_EQ(1u, pool().getState(254, 7, 3));
    // A freed entry is the next address's.
    EXPECT_EQ(0u, pool().unsubscribe(17));
    Address last;
    last.database = kOriginal;
    last.component = original().getComponentIndex(PDB::UniqId(32));
    last.address = 7;
    EXPECT_EQ(17u, pool().subscribe(last));
}

// Column 1 is marked recall safe. A direct write to it reports success and leaves the value alone,
// so a caller cannot tell from the result that nothing was written.
TEST_F(PoolTest, RecallSafeElementsAreNotWritten) {
    PDB::SnapshotContentsList safe;
    ASSERT_EQ(0u, safe.addParameter(original(), PDB::UniqId(1), "S32", 1, kAll));
    ASSERT_EQ(0u, pool().updateRecallSafe(safe));
    Address const a = address("S32");
    EXPECT_EQ(0u, pool().setValueDirectly(a, 1, 2, HVariant(50), 255));
    EXPECT_EQ(0, s32(shadow(), "S32", 1, 2));
    EXPECT_FALSE(HLIB_FAILED(pool().setValueDirectly(a, 2, 2, HVariant(50), 255)));
    EXPECT_EQ(50, s32(shadow(), "S32", 2, 2));

    PDB::LocalParameterArray values;
    ASSERT_EQ(0u, values.initialize(original().paramInfo(a.component, a.address)));
    for (unsigned x = 0; x < kX; ++x) {
        for (unsigned y = 0; y < kY; ++y) ASSERT_EQ(0u, values.setVariant(x, y, HVariant(9), 255));
    }
    // The protected column lies inside the array, so writing the whole array must step over it and
    // go on: columns 0 and 7, on either side of it, both receive 9.
    EXPECT_FALSE(HLIB_FAILED(pool().setValueAllDirectly(a, values, 255)));
    for (unsigned y = 0; y < kY; ++y) {
        EXPECT_EQ(0, s32(shadow(), "S32", 1, y));
        EXPECT_EQ(9, s32(shadow(), "S32", 0, y));
        EXPECT_EQ(9, s32(shadow(), "S32", 7, y));
    }
}

// (database written, factor of the write) -> what the mirroring does.
TEST_F(PoolTest, MirroringBetweenTheDatabaseAndItsShadow) {
    // Factor 240 marks a fade step and 241 a mirror copy, and neither is copied across again.
    // Without that, a change copied from one database would be found in the other and sent back. A
    // change of the original also stops the fade of its element, even when it is itself a mirror
    // copy; a change of the shadow does not.
    struct Case {
        char const* what;
        unsigned changed;
        uint8 factor;
        bool copied;
        uint8 copiedFactor;
        bool fadeStops;
    } const cases[] = {
        {"fade step in the shadow", kShadow, 240, false, 0, false},
        {"other change of the shadow", kShadow, 7, true, 241, false},
        {"mirror copy in the original", kOriginal, 241, false, 0, true},
        {"user change of the original", kOriginal, 255, true, 241, true},
    };
    FADETIME::Handle const h = pool().subscribe(address("S32"));
    for (Case const& c : cases) {
        // The original gets 10 and the shadow 20, so an element that was not mirrored still shows
        // one of those and cannot be mistaken for the written 66. The fade is started anew because
        // two of the cases stop it.
        fill("S32", 10, 20);
        ASSERT_EQ(0u, pool().set(item(1), h, 0, 0, kX, kY, FadingData::m_StartFunc));
        PDB::IParameterDB& changed = PDB::gPDBCollection[c.changed];
        PDB::IParameterDB& other = PDB::gPDBCollection[c.changed == kShadow ? kOriginal : kShadow];
        int const before = s32(other, "S32", 5, 2);
        ASSERT_FALSE(HLIB_FAILED(changed.setSInt32(comp(), addr("S32"), 5, 2, 66, c.factor)));
        HVariant value;
        uint8 f = 0;
        ASSERT_EQ(0u, changed.getVariant(value, comp(), addr("S32"), 5, 2, &f, 0));
        ASSERT_EQ(c.factor, f);
        EXPECT_FALSE(HLIB_FAILED(pool().onFoundChangedParameter(changed, comp(), addr("S32"), 5, 2, value, f)));
        EXPECT_EQ(c.copied ? 66 : before, s32(other, "S32", 5, 2)) << c.what;
        if (c.copied) {
            EXPECT_EQ(c.copiedFactor, factor(other, "S32", 5, 2)) << c.what;
        }
        EXPECT_EQ(c.fadeStops ? 0u : 1u, pool().getState(h, 5, 2)) << c.what;
        // The neighbour in the same column goes on fading: the stop reaches one element, not its
        // rectangle.
        EXPECT_EQ(1u, pool().getState(h, 5, 1)) << c.what;
    }
}

// A copy takes the address and the rule but neither the subscriptions nor the element states, as
// those belong to users of the source. A move takes everything, including the operator of each
// element, and leaves the source free.
TEST_F(PoolTest, FadingDataCopiesStartAfreshAndMovesTakeOver) {
    FadingData source;
    Address rectangle = address("S32");
    rectangle.x = 2;
    rectangle.numX = 1;
    ASSERT_EQ(0u, source.initialize(rectangle, kX, kY, &m_default));
    // The entry covers the whole array whatever rectangle it was given.
    EXPECT_EQ(0u, source.address().x);
    EXPECT_EQ(kX, source.address().numX);
    ASSERT_EQ(0u, source.subscribe());
    ASSERT_EQ(0u, source.set(item(1), 4, 1, FadingData::m_StartFunc));

    FadingData copy(source);
    EXPECT_TRUE(copy.address().isSameAddress(rectangle));
    EXPECT_EQ(0u, copy.subscriptions());
    EXPECT_EQ(0u, copy.getState(4, 1));
    EXPECT_EQ(&m_default, copy.expression());

    FadingData moved(std::move(source));
    EXPECT_TRUE(source.isFree());
    EXPECT_EQ(1u, moved.subscriptions());
    EXPECT_EQ(1u, moved.getState(4, 1));
    EXPECT_TRUE(moved.isOperatedBy(item(1), 4, 1));

    hlib_test::resetHooks();
    FadingData empty;
    EXPECT_EQ(0x80000000u, empty.initialize(rectangle, 0, kY, nullptr));
    // Each count would fit on its own, but 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits; the
    // size must be refused before it wraps.
    EXPECT_EQ(0x80000000u, empty.initialize(rectangle, 0x10000u, 0x10000u, nullptr));
    EXPECT_EQ(0x80000000u, empty.subscribe());
    EXPECT_EQ(0x80000000u, empty.set(item(1), 0, 0, 1, 1, FadingData::m_StartFunc));
    // Four calls were refused above but three breaks are recorded, so a refusal does not always
    // come with one.
    EXPECT_EQ(3u, hlib_test::debugBreaks().size());
    // The moved entry carries one subscription, so one call succeeds with 0 and the other is
    // refused. Joining them with | gives 0x80000000 whichever is evaluated first.
    EXPECT_EQ(0x80000000u, moved.unsubscribe() | moved.unsubscribe());
}

TEST_F(PoolTest, AddressRangesWrapForEveryColumn) {
    Address a = address("S32");
    a.x = 0;
    a.numX = kAll;
    a.y = 2;
    a.numY = 1;
    EXPECT_TRUE(a.isInRange(7, 2));
    // With x = 0 and an all-ones width, the largest column covered is 0xFFFFFFFE. A range test
    // must not let such a width overflow, or the wildcard would cover too little.
    EXPECT_TRUE(a.isInRange(0xFFFFFFFEu, 2));
    EXPECT_FALSE(a.isInRange(0, 3));
    EXPECT_TRUE(a.isIncluded(address("S32"), 3, 2));
    EXPECT_FALSE(a.isIncluded(address("U32"), 3, 2));
    FADETIME::SnapshotHandle const less;
    // A string that is the beginning of another sorts before it, and equal strings are not less
    // than each other, as an ordered container needs.
    EXPECT_TRUE(less("ab", "abc"));
    EXPECT_FALSE(less("abc", "ab"));
    EXPECT_TRUE(less("ab", "b"));
    EXPECT_FALSE(less("ab", "ab"));
}

}  // namespace
}  // namespace fadetime_test
