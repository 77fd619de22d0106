/*
 * Exercises a parameter array bound to a fake database, a recording callback and a scripted
 * strategy, together with the local and the null array. A write goes through a position check,
 * clamping to the range in force, a comparison with the stored value and the strategy's check;
 * only then are value and factor stored, links run and the element reported dirty. Recall, import,
 * resize and duplicate are tested against that path or against raw copying, which skips it. Bound
 * gathers the collaborators and clears their records between binding and the step under test.
 * Debug breaks are counted in a shared list, so tests that count them reset the hooks first.
 */
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_ParameterArray.h"
#include "pdb_ParameterArrayNULL.h"
#include "pdb_TestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// Builds a complete description with the same counts as pattern and as size. For the fixed kinds
// used here the low four bits of the type equal the item size, as in 0x12 with 2 bytes; for text
// 0x50 and binary 0x60 they are 0 and itemSize alone sets the length.
ParameterInfo describe(uint8 type, uint32 itemSize, uint32 x, uint32 y, HVariant min, HVariant max, HVariant def,
                       uint32 attrFlags = ParamAttr::RECALLABLE) {
    ParameterInfo info;
    info.setName("P");
    info.setType(type);
    info.setItemSize(itemSize);
    info.setPatterns(x, y);
    info.setSize(x, y);
    info.setAttr(ParamAttr(attrFlags, 0));
    info.setMinValue(min);
    info.setMaxValue(max);
    info.setDefaultValue(def);
    return info;
}

// The usual subject: signed, two bytes, range -1000 to 1000, default 0. Test values are kept
// nonzero and inside the range, so an element that still holds its default stands out.
ParameterInfo sint16Info(uint32 x, uint32 y, uint32 attrFlags = ParamAttr::RECALLABLE) {
    return describe(0x22, 2, x, y, HVariant(-1000), HVariant(1000), HVariant(0), attrFlags);
}

// Whether two stored values are the same, NaN included.
bool sameValue(HVariant const& a, HVariant const& b) {
    // NaN compares unequal even to itself, so two stored NaNs need this branch before the ordinary
    // comparison.
    if (a.getType() == HVariant::FLT && b.getType() == HVariant::FLT && std::isnan(a.toFloat()) &&
        std::isnan(b.toFloat())) {
        return true;
    }
    // The type has to match as well as the value: a signed 1 and an unsigned 1 count as different
    // here.
    return a.getType() == b.getType() && !(a != b);
}

// The length leaves out the terminating zero, so text("abcd") exactly fills an item of four bytes.
HVariant text(char const* s) { return HVariant(s, static_cast<unsigned>(std::strlen(s))); }

// An array together with what it is bound to. The array is declared last and so destroyed first,
// while the database, callback and strategy that it was given are still alive. Keep that order
// when adding members.
struct Bound {
    FakeDB db;
    RecordingCallback callback;
    ScriptedStrategy strategy;
    ParameterArray array;

    // Binds as component 2, address 7; the callbacks are later expected to report that 7. Binding
    // already asks the strategy for defaults, so tests that count hook calls use forget()
    // afterwards.
    uint32 bind(ParameterInfo const& info) { return array.initialize(db, 2, 7, info, &callback, &strategy, 0); }
    // Clears what was recorded, not how the doubles are set up: deny, disable, proxyRange,
    // suppressed, recalling and dirtyResult keep their values.
    void forget() {
        callback.dirty.clear();
        callback.errors.clear();
        strategy.checks.clear();
        strategy.defaults.clear();
        strategy.links = 0;
        db.calls.clear();
    }
    HVariant value(uint32 x, uint32 y) {
        HVariant v;
        EXPECT_EQ(0u, array.getVariant(v, x, y, nullptr, 0));
        return v;
    }
    // Fills the array element by element with distinct values through the raw storage.
    void number(int base) {
        // Element (x, y) gets base + 10x + y, so with base 100 the element (1, 1) holds 111. The
        // cast is needed because params() gives read-only access. Going round the array's own
        // setters leaves the factors at 255 and calls neither the strategy nor the callback, which
        // later expectations rely on.
        for (uint32 x = 0; x < array.paramInfo().xSize(); ++x) {
            for (uint32 y = 0; y < array.paramInfo().ySize(); ++y) {
                ASSERT_EQ(0u, const_cast<IRawArray&>(array.params()).setSInt32(array.XYToPos(x, y),
                                                                               base + int(x * 10 + y)));
            }
        }
    }
};

}  // namespace

TEST(ParameterArray, WritePathTable) {
    float const nan = std::nanf("");
    struct Row {
        char const* name;
        ParameterInfo info;
        HVariant write;
        bool disable, deny;
        // In the expected results 0x20 marks a clamped value and the top bit an error. A disabled
        // write adds 0x100 and a denied one 4, and they combine: clamped and disabled gives
        // 0x80000120, disabled and denied gives 0x80000104.
        uint32 result;
        HVariant stored;
        bool changes;  // the check runs, and on acceptance the value, factor, link and dirty mark
    };
    // Clamping comes before the comparison with the stored value. In the row where 200 clamps to a
    // stored 100, the result is still 0x20, yet no check runs and nothing is marked. NaN and
    // over-long text go the other way: they are written again even when the stored form would be
    // the same.
    std::vector<Row> const rows = {
        {"uint signed -1 is above max", describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)),
         HVariant(-1), false, false, 0x20, HVariant(100u), true},
        {"uint float counts as 0", describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)),
         HVariant(50.0f), false, false, 0x20, HVariant(10u), true},
        {"uint in range", describe(0x14, 4, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)), HVariant(100u),
         false, false, 0, HVariant(100u), true},
        {"uint unchanged", describe(0x14, 4, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)), HVariant(50u),
         false, false, 0, HVariant(50u), false},
        {"uint clamped to the stored value", describe(0x11, 1, 2, 2, HVariant(10u), HVariant(100u), HVariant(100u)),
         HVariant(200u), false, false, 0x20, HVariant(100u), false},
        {"bool 5 clamps to 1", describe(0x41, 1, 2, 2, HVariant(0u), HVariant(1u), HVariant(0u)), HVariant(5u),
         false, false, 0x20, HVariant(1u), true},
        {"bool float 1.0 counts as 0", describe(0x41, 1, 2, 2, HVariant(0u), HVariant(1u), HVariant(1u)),
         HVariant(1.0f), false, false, 0, HVariant(0u), true},
        {"sint bit pattern", describe(0x21, 1, 2, 2, HVariant(-100), HVariant(100), HVariant(0)),
         HVariant(0xFFFFFFFFu), false, false, 0, HVariant(-1), true},
        {"sint below min", describe(0x24, 4, 2, 2, HVariant(-100), HVariant(100), HVariant(0)), HVariant(-101),
         false, false, 0x20, HVariant(-100), true},
        {"float above max", describe(0x34, 4, 2, 2, HVariant(-10.0f), HVariant(10.0f), HVariant(0.0f)),
         HVariant(12.5f), false, false, 0x20, HVariant(10.0f), true},
        {"float from signed", describe(0x34, 4, 2, 2, HVariant(-10.0f), HVariant(10.0f), HVariant(0.0f)),
         HVariant(-3), false, false, 0, HVariant(-3.0f), true},
        {"float NaN stored as it is", describe(0x34, 4, 2, 2, HVariant(-10.0f), HVariant(10.0f), HVariant(0.0f)),
         HVariant(nan), false, false, 0, HVariant(nan), true},
        {"float NaN over NaN stored again", describe(0x34, 4, 2, 2, HVariant(-10.0f), HVariant(10.0f), HVariant(nan)),
         HVariant(nan), false, false, 0, HVariant(nan), true},
        {"text given a number", describe(0x50, 8, 2, 2, HVariant(0u), HVariant(0u), text("x")), HVariant(5u),
         false, false, 0x80020000, text("x"), false},
        {"binary given text", describe(0x60, 4, 2, 2, HVariant(0u), HVariant(0u), HVariant(0u)), text("ab"), false,
         false, 0x80020000, HVariant(reinterpret_cast<unsigned char const*>("\0\0\0\0"), 4), false},
        {"text cut without 0x40", describe(0x50, 4, 2, 2, HVariant(0u), HVariant(0u), text("x")),
         text("abcdefgh"), false, false, 0, text("abcd"), true},
        {"text over-long equal to its cut form is still written",
         describe(0x50, 4, 2, 2, HVariant(0u), HVariant(0u), text("abcd")), text("abcdefgh"), false, false, 0,
         text("abcd"), true},
        {"refused when disabled, clamped", describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)),
         HVariant(500u), true, false, 0x80000120, HVariant(50u), true},
        {"refused when denied", describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)),
         HVariant(60u), false, true, 0x80000004, HVariant(50u), true},
        {"refused both ways", describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u)), HVariant(60u),
         true, true, 0x80000104, HVariant(50u), true},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh set for each row, so that no stored value, factor or record reaches the next
        // one.
        Bound b;
        ASSERT_EQ(0u, b.bind(r.info));
        b.strategy.disable = r.disable;
        b.strategy.deny = r.deny;
        // Binding may have left records behind, such as requests for defaults; only what the write
        // causes should be counted.
        b.forget();
        // Factor 241 differs from the 255 of an unwritten element, so reading the factor later
        // tells whether the write was accepted.
        EXPECT_EQ(r.result, b.array.setVariant(1, 0, r.write, 241));
        EXPECT_TRUE(sameValue(r.stored, b.value(1, 0)));
        // The refused rows have changes set because the strategy's check does run for them. It is
        // the refusal that keeps the value, the factor and the dirty mark as they were.
        bool const refused = r.disable || r.deny;
        bool const accepted = r.changes && !refused;
        EXPECT_EQ(r.changes ? 1u : 0u, b.strategy.checks.size());
        EXPECT_EQ(accepted ? 241 : 255, b.array.getFactor(1, 0));
        EXPECT_EQ(accepted ? 1 : 0, b.strategy.links);
        // ASSERT, since the block below reads element 0 of this list.
        ASSERT_EQ(accepted ? 1u : 0u, b.callback.dirty.size());
        if (accepted) {
            EXPECT_EQ(7u, b.callback.dirty[0].address);
            // A position is x times the Y size plus y: 1 × 2 + 0 = 2.
            EXPECT_EQ(2u, b.callback.dirty[0].pos);
            EXPECT_FALSE(b.callback.dirty[0].byRecall);
            // Suppression is on while the link hook runs, so that writes made by the hook do not
            // start links of their own. The recorded calls show that it is switched on once and
            // off again afterwards.
            EXPECT_TRUE(b.strategy.linkSawSuppressed);
            EXPECT_EQ((std::vector<std::string>{"suppress", "unsuppress"}), b.db.calls);
        } else {
            EXPECT_TRUE(b.db.calls.empty());
        }
        ASSERT_EQ(refused ? 1u : 0u, b.callback.errors.size());
        if (refused) {
            EXPECT_EQ(7u, b.callback.errors[0].address);
            EXPECT_EQ(1u, b.callback.errors[0].x);
            EXPECT_EQ(0u, b.callback.errors[0].y);
            // The callback receives just the clamp bit of the result: 0x20 for 0x80000120, but 0
            // for 0x80000004.
            EXPECT_EQ(r.result & 0x20u, b.callback.errors[0].clampFlag);
        }
    }
}

// Without a strategy's hooks a number takes a shorter path: for every numeric kind, for bounds of
// other kinds or wider than the storage, and for every kind of value, it gives the result, stored
// value, factor and dirty mark that the path through (do-nothing) hooks gives.
TEST(ParameterArray, NumbersWithoutHooksAsThroughThem) {
    float const nan = std::nanf("");
    float const inf = HUGE_VALF;
    // The last three descriptions are the awkward ones: bounds of ±1000 on a one-byte type, a
    // signed minimum with a float maximum on an unsigned type, and integer bounds on a float type.
    // A shortcut that converts the bounds ahead of time must treat these like the full path.
    std::vector<ParameterInfo> const infos = {
        describe(0x11, 1, 2, 2, HVariant(10u), HVariant(200u), HVariant(50u)),
        describe(0x12, 2, 2, 2, HVariant(0u), HVariant(60000u), HVariant(5u)),
        describe(0x14, 4, 2, 2, HVariant(0u), HVariant(0xFFFFFFF0u), HVariant(7u)),
        describe(0x21, 1, 2, 2, HVariant(-100), HVariant(100), HVariant(0)),
        describe(0x22, 2, 2, 2, HVariant(-1000), HVariant(1000), HVariant(0)),
        describe(0x24, 4, 2, 2, HVariant(-100000), HVariant(100000), HVariant(1)),
        describe(0x34, 4, 2, 2, HVariant(-10.0f), HVariant(10.0f), HVariant(0.0f)),
        describe(0x41, 1, 2, 2, HVariant(0u), HVariant(1u), HVariant(0u)),
        describe(0x21, 1, 2, 2, HVariant(-1000), HVariant(1000), HVariant(0)),
        describe(0x11, 1, 2, 2, HVariant(-5), HVariant(2.5f), HVariant(1u)),
        describe(0x34, 4, 2, 2, HVariant(-5), HVariant(7u), HVariant(1.5f)),
    };
    // Includes values just outside the small types, NaN, both infinities, a float beyond 32 bits,
    // text, and an empty variant, so that conversion and type refusal are compared as well as
    // clamping.
    std::vector<HVariant> const writes = {
        HVariant(0),         HVariant(1),         HVariant(-1),        HVariant(50u),  HVariant(255u),
        HVariant(300),       HVariant(-300),      HVariant(0xFFFFFFFFu), HVariant(70000), HVariant(2.5f),
        HVariant(-2.5f),     HVariant(12.5f),     HVariant(nan),       HVariant(inf),  HVariant(-inf),
        HVariant(1e10f),     text("5"),           HVariant(),
    };
    for (size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE("description " + std::to_string(i));
        Bound checked;
        ASSERT_EQ(0u, checked.bind(infos[i]));
        RecordingCallback plainCallback;
        ParameterArray plain;
        // The same description and database, but a null strategy, which is what selects the
        // shorter path. The two arrays share nothing else that they write to.
        ASSERT_EQ(0u, plain.initialize(checked.db, 2, 7, infos[i], &plainCallback, nullptr, 0));
        uint8 factor = 1;
        // Each value twice, so that every kind of write also meets an unchanged element.
        for (size_t w = 0; w < 2 * writes.size(); ++w) {
            HVariant const& v = writes[w / 2];
            SCOPED_TRACE("write " + std::to_string(w));
            checked.forget();
            plainCallback.dirty.clear();
            // Gives each write a factor different from the one before, modulo 256: 1, 10, 73, 2
            // and so on. A factor that is stale, or stored when the value did not change,
            // therefore shows.
            factor = static_cast<uint8>(factor * 7 + 3);
            EXPECT_EQ(checked.array.setVariant(1, 1, v, factor), plain.setVariant(1, 1, v, factor));
            HVariant a, b;
            uint8 fa = 0, fb = 0;
            ASSERT_EQ(0u, checked.array.getVariant(a, 1, 1, &fa, 0));
            ASSERT_EQ(0u, plain.getVariant(b, 1, 1, &fb, 0));
            EXPECT_TRUE(sameValue(a, b));
            EXPECT_EQ(fa, fb);
            // The counts must agree before element 0 is read; the plain array's mark is then
            // checked against address 7 and position 1 × 2 + 1 = 3.
            ASSERT_EQ(checked.callback.dirty.size(), plainCallback.dirty.size());
            if (!plainCallback.dirty.empty()) {
                EXPECT_EQ(7u, plainCallback.dirty[0].address);
                EXPECT_EQ(3u, plainCallback.dirty[0].pos);
            }
            EXPECT_TRUE(plainCallback.errors.empty());
        }
        // A write outside the array is refused alike.
        EXPECT_EQ(checked.array.setVariant(2, 0, HVariant(1), 9), plain.setVariant(2, 0, HVariant(1), 9));
    }
}

// A write without hooks stores into the storage's memory itself: that must follow the storage
// wherever a resize, a copy of another size, an assignment or a new binding moves it.
TEST(ParameterArray, WritesWithoutHooksFollowTheStorage) {
    FakeDB db;
    RecordingCallback callback;
    ParameterArray a;
    ParameterInfo sized = sint16Info(2, 2);
    // With this flag in both patterns the resize further down yields an array that reaches at
    // least (7, 7).
    sized.setPatterns(ParameterInfo::PATTERN_MULTIPLE | 1, ParameterInfo::PATTERN_MULTIPLE | 1);
    ASSERT_EQ(0u, a.initialize(db, 2, 7, sized, &callback, nullptr, 0));
    // Reads the element through getVariant and again from the raw storage, and expects both to
    // agree. A write that went to memory the storage has since left would fail one of the checks.
    auto stored = [](ParameterArray const& array, uint32 x, uint32 y) {
        HVariant v;
        EXPECT_EQ(0u, array.getVariant(v, x, y, nullptr, 0));
        EXPECT_EQ(v.toInt32(), array.params().getSInt32(array.XYToPos(x, y)));
        return v.toInt32();
    };
    EXPECT_EQ(0u, a.setVariant(1, 1, HVariant(11), 1));
    EXPECT_EQ(11, stored(a, 1, 1));

    // Growing with keep moves the elements: (1, 1) sat at position 3 while the Y size was 2 and
    // has to be found again under the new layout.
    ASSERT_EQ(0u, a.resize(8, 8, true, 2));
    EXPECT_EQ(11, stored(a, 1, 1));
    EXPECT_EQ(0u, a.setVariant(7, 7, HVariant(77), 3));
    // 5000 is above the maximum and is stored as 1000, so clamping also has to work on the moved
    // storage.
    EXPECT_EQ(PDB_S_CLAMPED, a.setVariant(1, 1, HVariant(5000), 3));
    EXPECT_EQ(77, stored(a, 7, 7));
    EXPECT_EQ(1000, stored(a, 1, 1));

    ParameterArray wide;
    // Neither callback nor strategy is given; both may be null.
    ASSERT_EQ(0u, wide.initialize(db, 2, 7, sint16Info(16, 4), nullptr, nullptr, 0));
    EXPECT_EQ(0u, wide.setVariant(15, 3, HVariant(-15), 4));
    // Takes over the 16 by 4 layout and the values. The writes that follow must land in a's own
    // storage, which the unchanged -15 in wide confirms.
    ASSERT_EQ(0u, a.duplicate(wide, 5, 0));
    EXPECT_EQ(-15, stored(a, 15, 3));
    EXPECT_EQ(0u, a.setVariant(15, 3, HVariant(-16), 6));
    EXPECT_EQ(0u, a.setVariant(0, 0, HVariant(1), 6));
    EXPECT_EQ(-16, stored(a, 15, 3));
    EXPECT_EQ(1, stored(a, 0, 0));
    EXPECT_EQ(-15, stored(wide, 15, 3));

    // The copy owns separate storage: writing -17 to it leaves -16 in a. The assignment to wide
    // below is checked in the same way.
    ParameterArray copy(a);
    EXPECT_EQ(0u, copy.setVariant(15, 3, HVariant(-17), 7));
    EXPECT_EQ(-17, stored(copy, 15, 3));
    EXPECT_EQ(-16, stored(a, 15, 3));
    wide = copy;
    EXPECT_EQ(0u, wide.setVariant(0, 0, HVariant(2), 7));
    EXPECT_EQ(2, stored(wide, 0, 0));
    EXPECT_EQ(1, stored(copy, 0, 0));

    // Bound again to another type, and unbound: nothing is written through the old memory.
    ASSERT_EQ(0u, a.initialize(db, 2, 7, describe(0x34, 4, 3, 1, HVariant(-1.0f), HVariant(1.0f), HVariant(0.0f)),
                               &callback, nullptr, 0));
    // 2.5 clamps to 1.0, which shows that the new float description, and no longer the signed
    // 16-bit one, governs the write.
    EXPECT_EQ(PDB_S_CLAMPED, a.setVariant(2, 0, HVariant(2.5f), 8));
    HVariant f;
    ASSERT_EQ(0u, a.getVariant(f, 2, 0, nullptr, 0));
    EXPECT_EQ(1.0f, f.toFloat());
    EXPECT_EQ(0u, a.finalize());
    // After finalize the array has no elements, so a write to (0, 0) fails like any other position
    // outside.
    EXPECT_EQ(PDB_E_ARG, a.setVariant(0, 0, HVariant(1.0f), 8));
}

TEST(ParameterArray, WritePathDetails) {
    Bound b;
    ASSERT_EQ(0u, b.bind(describe(0x12, 2, 2, 3, HVariant(10u), HVariant(100u), HVariant(50u))));
    // Y is the fast index: with a Y size of 3, element (1, 0) comes right after (0, 0) to (0, 2),
    // at 1 × 3 + 0 = 3.
    EXPECT_EQ(3u, b.array.XYToPos(1, 0));
    uint32 x = 9, y = 9;
    // The inverse: 5 / 3 = 1 gives x and the remainder 2 gives y.
    EXPECT_EQ(0u, b.array.posToXY(x, y, 5));
    EXPECT_EQ(1u, x);
    EXPECT_EQ(2u, y);
    // Six elements have the positions 0 to 5, so 6 is the first one refused. x is set to 0 on
    // failure and does not keep its last value.
    EXPECT_EQ(PDB_E_ARG, b.array.posToXY(x, y, 6));
    EXPECT_EQ(0u, x);

    // Outside: refused before anything runs.
    b.forget();
    EXPECT_EQ(PDB_E_ARG, b.array.setVariant(2, 0, HVariant(20u), 255));
    EXPECT_EQ(PDB_E_ARG, b.array.setVariant(0, 3, HVariant(20u), 255));
    EXPECT_EQ(PDB_E_ARG, b.array.setDirty(0, 3, 255));
    EXPECT_TRUE(b.strategy.checks.empty());
    EXPECT_TRUE(b.callback.dirty.empty());
    // Outside the array the factor is 255, the same as for an untouched element, so getFactor
    // cannot be used to test a position.
    EXPECT_EQ(255, b.array.getFactor(5, 5));

    // The check sees old and new value and factor; the same value twice reports once.
    EXPECT_EQ(0u, b.array.setVariant(0, 1, HVariant(100u), 241));
    // Writing the same value again is not a change: the new factor 17 is dropped, 241 stays, and
    // neither check nor dirty mark follows. That is why the three writes here leave two records of
    // each kind.
    EXPECT_EQ(0u, b.array.setVariant(0, 1, HVariant(100u), 17));
    EXPECT_EQ(241, b.array.getFactor(0, 1));
    EXPECT_EQ(0u, b.array.setVariant(0, 1, HVariant(70u), 9));
    ASSERT_EQ(2u, b.strategy.checks.size());
    EXPECT_EQ(100u, b.strategy.checks[0].newValue.toUInt32());
    EXPECT_EQ(50u, b.strategy.checks[0].oldValue.toUInt32());
    EXPECT_EQ(241, b.strategy.checks[0].factor);
    EXPECT_EQ(255, b.strategy.checks[0].oldFactor);
    EXPECT_EQ(70u, b.strategy.checks[1].newValue.toUInt32());
    EXPECT_EQ(100u, b.strategy.checks[1].oldValue.toUInt32());
    EXPECT_EQ(9, b.strategy.checks[1].factor);
    EXPECT_EQ(241, b.strategy.checks[1].oldFactor);
    EXPECT_EQ(2u, b.callback.dirty.size());

    // The proxy description's range is the one in force, also for getRange.
    b.strategy.proxyRange = true;
    b.strategy.proxyMin = HVariant(0u);
    b.strategy.proxyMax = HVariant(5u);
    // The element holds its default 50, and 50 is written. Clamping to 5 happens first, so this
    // counts as a change although the written and stored values were equal.
    EXPECT_EQ(0x20u, b.array.setVariant(1, 1, HVariant(50u), 255));
    EXPECT_EQ(5u, b.value(1, 1).toUInt32());
    HVariant mn, mx;
    EXPECT_EQ(0u, b.array.getRange(mn, mx, 0, 0));
    EXPECT_EQ(5u, mx.toUInt32());

    // A write while suppression is on runs no link and leaves the flag on.
    b.forget();
    // Set directly on the fake, as if an outer operation had switched links off. The array must
    // neither run the link nor call suppress and unsuppress itself, since its unsuppress would end
    // the outer suppression early.
    b.db.suppressed = true;
    b.db.recalling = true;
    EXPECT_EQ(0u, b.array.setVariant(1, 2, HVariant(3u), 255));
    EXPECT_EQ(0, b.strategy.links);
    EXPECT_TRUE(b.db.suppressed);
    EXPECT_TRUE(b.db.calls.empty());
    ASSERT_EQ(1u, b.callback.dirty.size());
    // The byRecall mark follows the database's recalling state, which was set by hand above.
    EXPECT_TRUE(b.callback.dirty[0].byRecall);

    // setDirty records the factor and returns the owner's answer; the value stays.
    b.callback.dirtyResult = 0x80000001;
    EXPECT_EQ(0x80000001u, b.array.setDirty(1, 2, 200));
    EXPECT_EQ(200, b.array.getFactor(1, 2));
    EXPECT_EQ(3u, b.value(1, 2).toUInt32());
}

TEST(ParameterArray, DefaultsComeFromTheStrategyYOuterXInner) {
    Bound b;
    // The default encodes its element as 10x + y, so a default stored at the wrong position gives
    // a wrong number: (1, 2) must hold 12.
    b.strategy.defaultFrom = [](uint32 x, uint32 y) { return HVariant(int(x * 10 + y)); };
    ParameterInfo info = sint16Info(2, 3);
    info.setPatterns(0x10000001, 0x10000001);  // one per component element
    ASSERT_EQ(0u, b.bind(info));
    // This order is not the storage order: (1, 0) is asked for second but lies at position 3. A
    // strategy that reads other elements or keeps state between calls depends on it.
    std::vector<std::pair<uint32, uint32>> const order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    EXPECT_EQ(order, b.strategy.defaults);
    EXPECT_TRUE(b.callback.dirty.empty());
    EXPECT_EQ(12, b.value(1, 2).toInt32());
    EXPECT_EQ(255, b.array.getFactor(1, 2));

    // setDefault writes the strategy's default through the write path.
    b.forget();
    // Moves the element off its default first; otherwise setDefault would meet an unchanged value
    // and the factor 9 would not be stored.
    ASSERT_EQ(0u, b.array.setVariant(1, 2, HVariant(500), 255));
    EXPECT_EQ(0u, b.array.setDefault(1, 2, 9));
    EXPECT_EQ(12, b.value(1, 2).toInt32());
    EXPECT_EQ(9, b.array.getFactor(1, 2));
    EXPECT_EQ((std::vector<std::pair<uint32, uint32>>{{1, 2}}), b.strategy.defaults);
    HVariant def;
    EXPECT_EQ(0u, b.array.getDefault(def, 0, 1));
    EXPECT_EQ(1, def.toInt32());

    // Resize asks for defaults again, y outer and x inner, for the new layout.
    b.forget();
    ASSERT_EQ(0u, b.array.resize(3, 2, true, 44));
    EXPECT_EQ(3u, b.array.paramInfo().xSize());
    EXPECT_EQ(2u, b.array.paramInfo().ySize());
    std::vector<std::pair<uint32, uint32>> const resized = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    // Only the last six requests are compared, so resize may ask for further defaults before it
    // fills the new layout.
    ASSERT_GE(b.strategy.defaults.size(), resized.size());
    using Calls = std::vector<std::pair<uint32, uint32>>;
    EXPECT_EQ(resized, Calls(b.strategy.defaults.end() - 6, b.strategy.defaults.end()));
    EXPECT_EQ(20, b.value(2, 0).toInt32());  // a new element: its default
    EXPECT_EQ(11, b.value(1, 1).toInt32());  // kept
    // The resize factor goes to the kept elements as well as to the new ones.
    EXPECT_EQ(44, b.array.getFactor(2, 1));
    EXPECT_EQ(44, b.array.getFactor(0, 0));
}

// A link may write to another array, and that write passes through the check and is marked dirty
// as usual, but it starts no further link. This is what ends a chain, or a circle, of linked
// parameters after one step.
TEST(ParameterArray, LinksCascadeOneLevel) {
    FakeDB db;
    RecordingCallback cb1, cb2;
    ScriptedStrategy first, second;
    ParameterArray a1, a2;
    ASSERT_EQ(0u, a1.initialize(db, 0, 0, sint16Info(1, 1), &cb1, &first, 0));
    ASSERT_EQ(0u, a2.initialize(db, 0, 1, sint16Info(1, 1), &cb2, &second, 0));
    // Stands in for a link that stores twice the value with the same factor: 21 in the first array
    // becomes 42 in the second. The expectation inside confirms that the nested write is accepted
    // while suppression is on.
    first.onLink = [&](uint32, uint32, HVariant const& v, uint8 factor) {
        EXPECT_EQ(0u, a2.setVariant(0, 0, HVariant(v.toInt32() * 2), factor));
    };
    EXPECT_EQ(0u, a1.setVariant(0, 0, HVariant(21), 176));
    EXPECT_EQ(1, first.links);
    EXPECT_EQ(0, second.links);
    EXPECT_EQ(1u, second.checks.size());
    EXPECT_EQ(176, a2.getFactor(0, 0));
    HVariant v;
    EXPECT_EQ(0u, a2.getVariant(v, 0, 0, nullptr, 0));
    EXPECT_EQ(42, v.toInt32());
    // Suppression must be off again after the outer write, or later writes would run no links.
    EXPECT_FALSE(db.suppressed);
    EXPECT_EQ(1u, cb2.dirty.size());
}

namespace {

// One import attribute, the target's parameter attributes, and what should follow. In these rows
// linksRun goes only with writePath, and writePath only with copies.
struct AttrRow {
    char const* name;
    uint8 attr;
    uint32 paramAttr;
    bool copies, writePath, linksRun;
};

// The attribute is a set of bits. 2 selects the write path and refuses non-recallable parameters,
// 8 lifts that refusal, 4 lets links run, and 16 skips volatile ones. So 10 = 8 + 2 checks a
// non-recallable parameter and copies it, while 24 = 16 + 8 copies a non-volatile one raw. With 0
// the recallable attribute plays no part.
std::vector<AttrRow> const kAttrRows = {
    {"0 copies raw, recallable or not", 0, 0, true, false, false},
    {"2 through the write path, links suppressed", 2, ParamAttr::RECALLABLE, true, true, false},
    {"2|4 with links", 6, ParamAttr::RECALLABLE, true, true, true},
    {"16 on a volatile parameter", 16, ParamAttr::RECALLABLE, false, false, false},
    {"24 on a non-volatile parameter", 24, ParamAttr::NON_VOLATILE, true, false, false},
    {"2 on a non-recallable parameter", 2, 0, false, false, false},
    {"10 takes non-recallable ones", 10, 0, true, true, false},
    {"8 raw", 8, 0, true, false, false},
};

}  // namespace

// The same attribute rules for a recall from an array and an import of its image.
TEST(ParameterArray, RecallAndImportByImportAttr) {
    for (bool fromImage : {false, true}) {
        for (AttrRow const& r : kAttrRows) {
            SCOPED_TRACE(std::string(r.name) + (fromImage ? " (image)" : " (array)"));
            Bound src;
            ASSERT_EQ(0u, src.bind(sint16Info(2, 2)));
            src.number(100);
            std::vector<uint8> image(src.array.totalSize());
            uint32 written = 0;
            // The image is exported in both rounds, and written gives importData the number of
            // valid bytes.
            ASSERT_EQ(0u, src.array.exportData(image.data(), uint32(image.size()), written));
            Bound dst;
            ASSERT_EQ(0u, dst.bind(sint16Info(2, 2, r.paramAttr)));
            dst.forget();
            ImportAttr const attr(r.attr);
            uint32 const result =
                fromImage ? dst.array.importData(src.array.paramInfo(), image.data(), written,
                                                 DummyFlagArray::getInstance(), attr, 33)
                          : dst.array.recall(src.array, DummyFlagArray::getInstance(), attr, 33);
            // A parameter that the attribute filters out is not an error: the result is 0 and the
            // target keeps value 0 and factor 255.
            EXPECT_EQ(0u, result);
            EXPECT_EQ(r.copies ? 111 : 0, dst.value(1, 1).toInt32());
            EXPECT_EQ(r.copies ? 33 : 255, dst.array.getFactor(1, 1));
            EXPECT_EQ(r.writePath ? 4u : 0u, dst.strategy.checks.size());
            // Raw copies mark nothing dirty here; through the write path each of the four elements
            // is reported.
            EXPECT_EQ(r.writePath ? 4u : 0u, dst.callback.dirty.size());
            EXPECT_EQ(r.linksRun ? 4 : 0, dst.strategy.links);
            // The whole recall is wrapped in a single suppress and unsuppress pair, not one pair
            // for each of its four elements.
            if (r.writePath && !r.linksRun) {
                EXPECT_EQ((std::vector<std::string>{"suppress", "unsuppress"}), dst.db.calls);
            }
        }
    }
}

TEST(ParameterArray, RecallRebuildBitIsReported) {
    // The rebuild bit is not an array's business: reported, and the recall goes on.
    hlib_test::resetHooks();
    Bound src, dst;
    ASSERT_EQ(0u, src.bind(sint16Info(2, 2)));
    src.number(1);
    ASSERT_EQ(0u, dst.bind(sint16Info(2, 2)));
    // 9 is 8 + 1, a raw copy plus the rebuild bit. The values still arrive, 1 + 10 + 1 = 12 at (1,
    // 1), along with one debug break.
    EXPECT_EQ(0u, dst.array.recall(src.array, DummyFlagArray::getInstance(), ImportAttr(9), 255));
    EXPECT_EQ(12, dst.value(1, 1).toInt32());
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/PDB/pdb_ParameterArray", hlib_test::debugBreaks()[0].file);
}

TEST(ParameterArray, RecallOverlapAndSkipFlags) {
    Bound src, dst;
    ASSERT_EQ(0u, src.bind(sint16Info(4, 4)));
    src.number(100);
    // Neither size contains the other: the source is 4 by 4 and the target 3 by 5, so only x below
    // 3 and y below 4 exist in both.
    ASSERT_EQ(0u, dst.bind(sint16Info(3, 5)));
    dst.number(500);
    EXPECT_EQ(0u, dst.array.recall(src.array, DummyFlagArray::getInstance(), ImportAttr(0), 7));
    for (uint32 x = 0; x < 3; ++x) {
        for (uint32 y = 0; y < 5; ++y) {
            // Elements with y = 4 have no source and keep their own value and factor. The others
            // must be matched by x and y and not by position, because the two Y sizes differ.
            int const expected = y < 4 ? 100 + int(x * 10 + y) : 500 + int(x * 10 + y);
            EXPECT_EQ(expected, dst.value(x, y).toInt32()) << x << "," << y;
            EXPECT_EQ(y < 4 ? 7 : 255, dst.array.getFactor(x, y));
        }
    }
    EXPECT_EQ(112, dst.array.params().getSInt32(1 * 5 + 2));  // (1, 2) sits at 1 × 5 + 2

    // Skip flags keep their elements, raw and through the write path.
    for (uint8 attr : {uint8(0), uint8(2)}) {
        Bound d;
        ASSERT_EQ(0u, d.bind(sint16Info(3, 5)));
        FlagArray skip;
        // One flag for each of the target's 3 × 5 elements. Flags are indexed by the target's
        // position, so (2, 1) is number 2 × 5 + 1 = 11, whereas the source holds that element at
        // 9.
        ASSERT_EQ(0u, skip.initialize(15));
        ASSERT_EQ(0u, skip.setFlag(d.array.XYToPos(2, 1)));
        EXPECT_EQ(0u, d.array.recall(src.array, skip, ImportAttr(attr), 7));
        EXPECT_EQ(0, d.value(2, 1).toInt32());
        EXPECT_EQ(255, d.array.getFactor(2, 1));
        EXPECT_EQ(120, d.value(2, 0).toInt32());
        EXPECT_EQ(7, d.array.getFactor(2, 0));
    }
}

TEST(ParameterArray, ImportData) {
    Bound src;
    ASSERT_EQ(0u, src.bind(sint16Info(2, 4)));
    src.number(100);
    std::vector<uint8> image(src.array.totalSize());
    uint32 written = 0;
    ASSERT_EQ(0u, src.array.exportData(image.data(), uint32(image.size()), written));
    // 2 × 4 elements of two bytes each make 16.
    EXPECT_EQ(16u, written);

    // An image of Y = 4 into an array of Y = 2: (1, 0) from image position 4.
    Bound dst;
    ASSERT_EQ(0u, dst.bind(sint16Info(2, 2)));
    EXPECT_EQ(0u, dst.array.importData(src.array.paramInfo(), image.data(), written, DummyFlagArray::getInstance(),
                                       ImportAttr(0), 5));
    EXPECT_EQ(110, dst.value(1, 0).toInt32());
    EXPECT_EQ(101, dst.value(0, 1).toInt32());
    EXPECT_EQ(5, dst.array.getFactor(1, 1));
    // A raw import changes values without telling the owner of any dirty element, so the caller
    // has to report the change.
    EXPECT_TRUE(dst.callback.dirty.empty());

    // Same dimensions, raw; then through the write path with links.
    Bound same;
    ASSERT_EQ(0u, same.bind(sint16Info(2, 4)));
    EXPECT_EQ(0u, same.array.importData(src.array.paramInfo(), image.data(), written,
                                        DummyFlagArray::getInstance(), ImportAttr(0), 6));
    EXPECT_EQ(113, same.value(1, 3).toInt32());
    Bound checked;
    ASSERT_EQ(0u, checked.bind(sint16Info(2, 4)));
    // The eight checks counted below must come from the import alone.
    checked.forget();
    EXPECT_EQ(0u, checked.array.importData(src.array.paramInfo(), image.data(), written,
                                           DummyFlagArray::getInstance(), ImportAttr(6), 6));
    EXPECT_EQ(113, checked.value(1, 3).toInt32());
    EXPECT_EQ(8u, checked.strategy.checks.size());
    EXPECT_EQ(8, checked.strategy.links);

    // Another type code.
    ParameterInfo other = src.array.paramInfo();
    // The item size is changed along with the type, so the description is consistent in itself and
    // the differing type code is the only reason for the refusal.
    other.setType(0x24);
    other.setItemSize(4);
    EXPECT_EQ(PDB_E_TYPE, dst.array.importData(other, image.data(), written, DummyFlagArray::getInstance(),
                                               ImportAttr(0), 5));
}

TEST(ParameterArray, ImportRefusesDescriptionsThatDoNotAddUp) {
    // Only the stated size varies between the rows. The buffer itself has 32 bytes, which a
    // correct refusal does not need to read.
    uint8 const bytes[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Row {
        char const* name;
        uint8 type;
        uint32 itemSize, x, y, size;
    };
    // Each row breaks one rule. For X = Y = 65535 the data would take more bytes than 32 bits can
    // count, so the size must not be computed in a way that wraps. The last row needs 2 × 4 × 2 =
    // 16 bytes and is given 15.
    std::vector<Row> const rows = {
        {"text item size 0", 0x50, 0, 1, 1, 32},
        {"text item size 0xFFFFFFFF", 0x50, 0xFFFFFFFFu, 1, 1, 32},
        {"text item size above 65536", 0x50, 65537, 1, 1, 32},
        {"binary item size 0", 0x60, 0, 1, 1, 32},
        {"fixed kind with another item size", 0x22, 4, 1, 1, 32},
        {"X = Y = 65535 with a few bytes", 0x22, 2, 65535, 65535, 32},
        {"X of 0", 0x22, 2, 0, 4, 32},
        {"shorter than its data", 0x22, 2, 2, 4, 15},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        // Runs each row raw and through the write path, since both have to reject the description
        // before touching an element.
        for (uint8 attr : {uint8(0), uint8(2)}) {
            Bound b;
            // The low four bits of the type give the item size of a fixed kind; text and binary
            // have 0 there and get 4 bytes.
            ParameterInfo target = describe(r.type, (r.type & 0x0F) != 0 ? (r.type & 0x0Fu) : 4, 2, 2, HVariant(0),
                                            HVariant(1000), HVariant(0));
            // A text parameter needs a text default; nonzero content also makes an accidental
            // overwrite visible in the comparison.
            if (r.type == 0x50) {
                target.setDefaultValue(text("zz"));
            }
            ASSERT_EQ(0u, b.bind(target));
            // The whole image is taken before and after, so even a partly done import would be
            // noticed.
            std::vector<uint8> before(b.array.totalSize());
            uint32 n = 0;
            ASSERT_EQ(0u, b.array.exportData(before.data(), uint32(before.size()), n));
            ParameterInfo src = target;
            src.setItemSize(r.itemSize);
            src.setSize(r.x, r.y);
            b.forget();
            EXPECT_EQ(PDB_E_BADDATA, b.array.importData(src, bytes, r.size, DummyFlagArray::getInstance(),
                                                        ImportAttr(attr), 5));
            std::vector<uint8> after(b.array.totalSize());
            ASSERT_EQ(0u, b.array.exportData(after.data(), uint32(after.size()), n));
            EXPECT_EQ(before, after);
            EXPECT_EQ(255, b.array.getFactor(0, 0));
            // With attribute 2 the strategy must not be asked either: the refusal comes before the
            // first element.
            EXPECT_TRUE(b.strategy.checks.empty());
        }
    }
}

TEST(ParameterArray, ExportData) {
    hlib_test::resetHooks();
    Bound b;
    // Bools are packed as single bits: ten of them need two bytes, and the total is rounded up to
    // 4.
    ASSERT_EQ(0u, b.bind(describe(0x41, 1, 10, 1, HVariant(0u), HVariant(1u), HVariant(1u))));
    EXPECT_EQ(4u, b.array.totalSize());
    uint8 buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32 written = 99;
    // One byte short: written is set to 0, the 0xEE filling stays, and a debug break is raised, so
    // no partial image is left in the caller's buffer.
    EXPECT_EQ(PDB_E_ARG, b.array.exportData(buf, 3, written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0xEE, buf[0]);
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ(0u, b.array.exportData(buf, 4, written));
    EXPECT_EQ(4u, written);
    // The first eight bools fill one byte. The remaining two take the highest bits of the next,
    // 0xC0, and the rest is zero.
    EXPECT_EQ(0xFF, buf[0]);
    EXPECT_EQ(0xC0, buf[1]);
    EXPECT_EQ(0, buf[2]);

    // Padding is zeroed; an unbound array or a null buffer: refused without a debug break.
    Bound odd;
    ASSERT_EQ(0u, odd.bind(describe(0x11, 1, 3, 1, HVariant(0u), HVariant(255u), HVariant(7u))));
    uint8 four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0u, odd.array.exportData(four, 4, written));
    // Three items of one byte are followed by a zero where 0xEE stood. The comparison covers four
    // bytes, so it includes that padding.
    EXPECT_EQ(0, std::memcmp(four, "\x07\x07\x07\x00", 4));
    ParameterArray unbound;
    EXPECT_EQ(PDB_E_ARG, unbound.exportData(four, 4, written));
    EXPECT_EQ(PDB_E_ARG, odd.array.exportData(nullptr, 4, written));
    // Still the one break from the short buffer above; the two refusals just made are quiet.
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
}

TEST(ParameterArray, ResizeKeepsOrRestores) {
    Bound b;
    ParameterInfo info = sint16Info(2, 2);
    info.setPatterns(0x10000001, 0x10000001);
    ASSERT_EQ(0u, b.bind(info));
    b.number(100);
    // Element (1, 1) held 111 and exists in the new layout too, yet without keep it goes back to
    // the default 0.
    ASSERT_EQ(0u, b.array.resize(3, 3, false, 8));
    EXPECT_EQ(0, b.value(1, 1).toInt32());  // without keep: defaults
    EXPECT_EQ(8, b.array.getFactor(2, 2));

    Bound k;
    ASSERT_EQ(0u, k.bind(info));
    k.number(100);
    // Shrinks x and grows y at once: (0, 1) exists before and after and keeps 101, while (0, 2) is
    // new and gets its default.
    ASSERT_EQ(0u, k.array.resize(1, 3, true, 8));
    EXPECT_EQ(101, k.value(0, 1).toInt32());
    EXPECT_EQ(0, k.value(0, 2).toInt32());

    // A pattern with a zero count fails: the backup comes back with every factor f, all dirty.
    Bound f;
    ParameterInfo broken = sint16Info(2, 2);
    // Binding takes the sizes as given and succeeds; resize works them out from the patterns, and
    // there the zero count fails.
    broken.setPatterns(0x10000000, 1);
    ASSERT_EQ(0u, f.bind(broken));
    f.number(100);
    f.forget();
    EXPECT_EQ(PDB_E_ARG, f.array.resize(4, 4, true, 77));
    EXPECT_EQ(2u, f.array.paramInfo().xSize());
    EXPECT_EQ(2u, f.array.paramInfo().ySize());
    EXPECT_EQ(111, f.value(1, 1).toInt32());
    for (uint32 pos = 0; pos < 4; ++pos) {
        uint32 x = 0, y = 0;
        ASSERT_EQ(0u, f.array.posToXY(x, y, pos));
        // The old values return but the old factors do not: each element gets the resize factor
        // 77, even though the call failed.
        EXPECT_EQ(77, f.array.getFactor(x, y));
    }
    ASSERT_FALSE(f.callback.dirty.empty());
    // 0xFFFFFFFF as the position means the whole array. It is reported after a failed resize as
    // well, because the factors have changed.
    EXPECT_EQ(0xFFFFFFFFu, f.callback.dirty.back().pos);
}

TEST(ParameterArray, DuplicateAndCopies) {
    Bound src;
    ASSERT_EQ(0u, src.bind(sint16Info(2, 2)));
    src.number(10);

    // An unbound array takes the source's description; a copy reports everything dirty.
    RecordingCallback cb;
    FakeDB db;
    ParameterArray fresh;
    // Bound and then finalized, to get an array that was in use and is now unbound.
    ASSERT_EQ(0u, fresh.initialize(db, 1, 4, sint16Info(1, 1), &cb, nullptr, 0));
    fresh.finalize();
    EXPECT_FALSE(fresh.isValid());
    EXPECT_EQ(0u, fresh.duplicate(src.array, 3, 0));
    EXPECT_EQ(2u, fresh.paramInfo().xSize());
    EXPECT_EQ(3, fresh.getFactor(1, 1));

    Bound dst;
    ASSERT_EQ(0u, dst.bind(sint16Info(1, 3)));
    dst.forget();
    // The bound 1 by 3 target takes the source's 2 by 2 layout, and (1, 1) becomes 10 + 10 + 1 =
    // 21. The owner hears of it once, with the whole-array position, not once per element.
    EXPECT_EQ(0u, dst.array.duplicate(src.array, 3, 0));
    EXPECT_EQ(2u, dst.array.paramInfo().ySize());
    EXPECT_EQ(21, dst.value(1, 1).toInt32());
    ASSERT_EQ(1u, dst.callback.dirty.size());
    EXPECT_EQ(0xFFFFFFFFu, dst.callback.dirty[0].pos);

    // A bound array refuses values of another type code and stays as it was.
    Bound texts;
    ASSERT_EQ(0u, texts.bind(describe(0x50, 4, 2, 2, HVariant(0u), HVariant(0u), text("ab"))));
    hlib_test::resetHooks();
    texts.forget();
    // A signed source for a text target: the type check comes before any change, so description,
    // text and factors all survive, and one debug break is raised.
    EXPECT_EQ(PDB_E_TYPE, texts.array.duplicate(src.array, 3, 0));
    EXPECT_EQ(0x50, texts.array.paramInfo().type());
    EXPECT_EQ(std::string("ab"), texts.value(1, 1).toString());
    EXPECT_EQ(255, texts.array.getFactor(1, 1));
    EXPECT_TRUE(texts.callback.dirty.empty());
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());

    // Slot 0 keeps the target's binding; the copy constructor takes the source's.
    Bound keep;
    ASSERT_EQ(0u, keep.bind(sint16Info(1, 1)));
    // The cast selects assignment through the interface. Values and size come from the source, as
    // (1, 1) did not exist in this 1 by 1 array, but database and address index remain the
    // target's own.
    static_cast<IParameterArray&>(keep.array) = src.array;
    EXPECT_EQ(7u, keep.array.addressIndex());
    EXPECT_EQ(&keep.db, &keep.array.database());
    EXPECT_EQ(21, keep.value(1, 1).toInt32());
    ParameterArray copy(src.array);
    EXPECT_EQ(&src.db, &copy.database());
    EXPECT_EQ(255, copy.getFactor(0, 1));
    HVariant copied;
    EXPECT_EQ(0u, copy.getVariant(copied, 0, 1, nullptr, 0));
    EXPECT_EQ(11, copied.toInt32());

    // getVariants: a duplicate with factor 255, or element by element with an option.
    LocalParameterArray local;
    // The receiving local array was not initialized; it gets its description from the source along
    // with the values.
    EXPECT_EQ(0u, src.array.getVariants(local, 0));
    HVariant v;
    EXPECT_EQ(0u, local.getVariant(v, 1, 0, nullptr, 0));
    EXPECT_EQ(20, v.toInt32());
}

TEST(LocalParameterArray, StoresRawWithoutFactorsOrStrategy) {
    hlib_test::resetHooks();
    LocalParameterArray a;
    EXPECT_FALSE(a.isValid());
    // Type 0x12 goes with two-byte items, so an item size of 4 is refused with a debug break.
    EXPECT_EQ(PDB_E_ARG, a.initialize(describe(0x12, 4, 1, 1, HVariant(0u), HVariant(1u), HVariant(0u))));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    ASSERT_EQ(0u, a.initialize(describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(50u))));
    // Zeroed, not defaults; no clamping.
    HVariant v;
    uint8 factor = 0;
    EXPECT_EQ(0u, a.getVariant(v, 1, 1, &factor, 0));
    EXPECT_EQ(0u, v.toUInt32());
    EXPECT_EQ(255, factor);
    // 5000 lies far above the maximum of 100 and is stored unchanged. The factor 3 is accepted and
    // dropped, as the following getFactor shows with 255.
    EXPECT_EQ(0u, a.setVariant(1, 1, HVariant(5000u), 3));
    EXPECT_EQ(0u, a.getVariant(v, 1, 1, nullptr, 0));
    EXPECT_EQ(5000u, v.toUInt32());
    EXPECT_EQ(255, a.getFactor(1, 1));
    EXPECT_EQ(PDB_E_ARG, a.setVariant(2, 0, HVariant(1u), 3));
    EXPECT_EQ(ParameterStrategy::getNullObject(), a.paramStrategy());

    hlib_test::resetHooks();
    // Five calls follow that a local array cannot fully honour, and five debug breaks are counted
    // at the end. setDirty and setDefault fail, while getDefault, getRange and the read with
    // option 3 still succeed, answering from the plain description and the raw value.
    EXPECT_EQ(PDB_E_STATE, a.setDirty(0, 0, 1));
    EXPECT_EQ(PDB_E_STATE, a.setDefault(0, 0, 1));
    EXPECT_EQ(0u, a.getDefault(v, 0, 0));
    EXPECT_EQ(50u, v.toUInt32());
    HVariant mn, mx;
    EXPECT_EQ(0u, a.getRange(mn, mx, 0, 0));
    EXPECT_EQ(100u, mx.toUInt32());
    EXPECT_EQ(0u, a.getVariant(v, 0, 0, nullptr, 3));
    EXPECT_EQ(5u, hlib_test::debugBreaks().size());

    // A raw recall whatever the write-path bits; the attribute filters still apply.
    Bound src;
    ASSERT_EQ(0u, src.bind(describe(0x12, 2, 2, 2, HVariant(10u), HVariant(100u), HVariant(60u))));
    hlib_test::resetHooks();
    // 7 combines the rebuild, write-path and link bits, and none has an effect here: the source's
    // 60 is copied raw. Unlike a bound array, a local one raises no debug break for the rebuild
    // bit.
    EXPECT_EQ(0u, a.recall(src.array, DummyFlagArray::getInstance(), ImportAttr(7), 9));
    EXPECT_EQ(0u, a.getVariant(v, 1, 1, nullptr, 0));
    EXPECT_EQ(60u, v.toUInt32());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    EXPECT_TRUE(src.strategy.checks.empty());
    LocalParameterArray volatileOne;
    ASSERT_EQ(0u, volatileOne.initialize(src.array.paramInfo()));
    // The source lacks the non-volatile attribute, so bit 16 filters it out. The call still
    // answers 0, and the zero from initialization remains.
    EXPECT_EQ(0u, volatileOne.recall(src.array, DummyFlagArray::getInstance(), ImportAttr(16), 9));
    EXPECT_EQ(0u, volatileOne.getVariant(v, 1, 1, nullptr, 0));
    EXPECT_EQ(0u, v.toUInt32());

    // Copies and resize with keep: new elements are zero.
    LocalParameterArray copy(a);
    EXPECT_EQ(0u, copy.getVariant(v, 1, 1, nullptr, 0));
    EXPECT_EQ(60u, v.toUInt32());
    ParameterInfo grown = a.paramInfo();
    grown.setPatterns(0x10000001, 0x10000001);
    ASSERT_EQ(0u, copy.initialize(grown));
    ASSERT_EQ(0u, copy.setVariant(1, 1, HVariant(7u), 0));
    EXPECT_EQ(0u, copy.resize(3, 3, true, 0));
    EXPECT_EQ(3u, copy.paramInfo().xSize());
    EXPECT_EQ(0u, copy.getVariant(v, 1, 1, nullptr, 0));
    EXPECT_EQ(7u, v.toUInt32());
    EXPECT_EQ(0u, copy.getVariant(v, 2, 2, nullptr, 0));
    EXPECT_EQ(0u, v.toUInt32());
}

// The null array answers changes and transfers with PDB_E_NULLOBJECT, except for resize, which
// gives PDB_E_STATE. getVariant and getRange report 0 while making their outputs invalid, so
// callers must look at the value and not only at the result.
TEST(ParameterArrayNULL, Answers) {
    ParameterArrayNULL& n = ParameterArrayNULL::getNullObject();
    EXPECT_EQ(&n, &ParameterArrayNULL::getNullObject());
    EXPECT_FALSE(n.isValid());
    EXPECT_FALSE(n.paramInfo().isValid());
    EXPECT_EQ(&RawArrayNull::getNullObject(), &n.params());
    EXPECT_EQ(0u, n.totalSize());
    EXPECT_EQ(ParameterStrategy::getNullObject(), n.paramStrategy());
    EXPECT_EQ(PDB_E_STATE, n.resize(1, 1, true, 0));
    LocalParameterArray other;
    EXPECT_EQ(PDB_E_NULLOBJECT, n.setDirty(0, 0, 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.setDefault(0, 0, 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.setVariant(0, 0, HVariant(1), 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.setVariants(other, 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.getVariants(other, 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.duplicate(other, 0, 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.recall(other, DummyFlagArray::getInstance(), ImportAttr(0), 0));
    EXPECT_EQ(PDB_E_NULLOBJECT, n.importData(ParameterInfo(), "x", 1, DummyFlagArray::getInstance(), ImportAttr(0), 0));
    // Starts nonzero to show that the failing export resets it; a caller that adds up sizes then
    // adds nothing.
    uint32 written = 5;
    EXPECT_EQ(PDB_E_NULLOBJECT, n.exportData(nullptr, 0, written));
    EXPECT_EQ(0u, written);
    HVariant v(3u);
    uint8 factor = 0;
    EXPECT_EQ(0u, n.getVariant(v, 0, 0, &factor, 0));
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(255, factor);
    HVariant mn(1u), mx(2u);
    EXPECT_EQ(0u, n.getRange(mn, mx, 0, 0));
    EXPECT_FALSE(mn.isValid());
    EXPECT_FALSE(mx.isValid());
    EXPECT_EQ(255, n.getFactor(0, 0));
    EXPECT_FALSE(n.checkPosRange(0, 0));
    EXPECT_EQ(0u, n.XYToPos(3, 3));
    // Both coordinates start at 1 and must be 0 after the failure, in line with a bound array's
    // posToXY.
    uint32 x = 1, y = 1;
    EXPECT_EQ(PDB_E_NULLOBJECT, n.posToXY(x, y, 0));
    EXPECT_EQ(0u, x + y);
    n = other;  // does nothing
}

// The description a strategy may fill comes to it empty on every write and every range read, also
// in writes nested (through a hook) deeper than the thread keeps ready-made descriptions for, and
// right after a write whose strategy filled it; each level has its own, and the range in force is
// the filled one only where the strategy returned it.
class NestingStrategy : public ParameterStrategy {
public:
    // Runs once for each write or range read. It notes whether work arrives empty, compares its
    // address with those of the writes still in progress, and then returns either info or the
    // filled work, depending on the level a.
    ParameterInfo const& getParameterInfoProxyProc(IParameterDB&, uint32, uint32 a, uint32, uint32,
                                                   ParameterInfo const& info, ParameterInfo& work) const override {
        // Empty does not mean all zero: both patterns and the scaling start at 1. Each field
        // tested here is one that an earlier use could have left behind.
        bool const isEmpty = work.name().empty() && work.type() == 0 && work.itemSize() == 0 &&
                             work.xSize() == 0 && work.ySize() == 0 && work.patternX() == 1 &&
                             work.patternY() == 1 && work.scaling() == 1 && !work.minValue().isValid() &&
                             !work.maxValue().isValid() && !work.defaultValue().isValid() &&
                             work.attr().attrFlags() == 0 && work.unit().empty() && work.commentX().empty();
        seenEmpty.push_back(isEmpty);
        for (ParameterInfo const* outer : live) {
            // A nested write must not be given the work object that an outer write is still using,
            // since filling it would change the range of that outer write.
            distinct = distinct && outer != &work;
        }
        // Taken off again in checkSetParameterProc, so live lists the writes between their two
        // hooks. A range read calls no check, which is why the test clears the list itself after
        // getRange.
        live.push_back(&work);
        if (!fill[a % fill.size()]) {
            return info;
        }
        // Starts from the bound description, so type and item size stay right, and narrows the
        // range to -3 to 3. The name is changed too, which makes a leftover easy to spot.
        work = info;
        work.setName("filled");
        work.setMinValue(HVariant(-3));
        work.setMaxValue(HVariant(3));
        return work;
    }
    CheckResult checkSetParameterProc(IParameterDB&, uint32, uint32 a, uint32, uint32, ParameterInfo const&,
                                      HVariant const&, HVariant const&, uint8, uint8) const override {
        // Writes to the next array before the current write has stored anything, so with seven
        // arrays seven writes are open at once. Level a writes 100 + a to level a + 1, outside the
        // narrowed range but inside ±1000.
        if (a + 1 < arrays->size()) {
            results[a + 1] = (*arrays)[a + 1].setVariant(0, 0, HVariant(100 + static_cast<int>(a)), 255);
        }
        live.pop_back();
        return CheckResult();
    }

    // Starts with one element because the hook takes a modulo fill.size(); an empty vector would
    // divide by zero.
    std::vector<bool> fill{false};
    // Not owned; the check hook follows it without testing for null, so it must be set before the
    // first write.
    std::vector<ParameterArray>* arrays = nullptr;
    // The hooks are const, hence mutable for what they record. results must have one entry per
    // array before a write starts.
    mutable std::vector<uint32> results;
    mutable std::vector<bool> seenEmpty;
    mutable std::vector<ParameterInfo const*> live;
    mutable bool distinct = true;
};

TEST(ParameterArray, AFilledDescriptionIsOfferedEmptyAtEveryLevel) {
    struct Row {
        char const* what;
        size_t depth;
        std::vector<bool> fill;  // by level, repeating
    };
    // The order matters: the single-level row at the end runs after the deepest nesting, when
    // earlier writes have filled descriptions on this thread.
    std::vector<Row> const rows = {
        {"one level, not filled", 1, {false}},
        {"one level, filled", 1, {true}},
        {"two levels, the outer filled", 2, {true, false}},
        {"four levels, all filled", 4, {true}},
        {"seven levels, every other filled", 7, {true, false}},
        {"seven levels, all filled", 7, {true}},
        {"again one level, filled", 1, {true}},
    };
    for (Row const& row : rows) {
        FakeDB db;
        RecordingCallback callback;
        NestingStrategy strategy;
        std::vector<ParameterArray> arrays(row.depth);
        for (size_t a = 0; a < row.depth; ++a) {
            // The address index is the level; it comes back to the hooks as their argument a.
            ASSERT_EQ(0u, arrays[a].initialize(db, 2, static_cast<uint32>(a), sint16Info(1, 1), &callback, &strategy,
                                               0))
                << row.what;
        }
        strategy.fill = row.fill;
        strategy.arrays = &arrays;
        // A value that no write is expected to return, so a level that was never reached shows up
        // in the comparison.
        strategy.results.assign(row.depth, 0xDEADu);
        // Twice: the second round finds what the first one's strategies filled.
        for (int round = 0; round < 2; ++round) {
            for (ParameterArray& array : arrays) {
                // Puts the arrays back to 0 through the raw storage. Without this, round two would
                // write the values already stored, no check would run, and the nested levels would
                // not be reached.
                ASSERT_EQ(0u, const_cast<IRawArray&>(array.params()).setSInt32(0, 0)) << row.what;
            }
            strategy.seenEmpty.clear();
            strategy.results[0] = arrays[0].setVariant(0, 0, HVariant(50), 255);
            for (size_t a = 0; a < row.depth; ++a) {
                bool const filled = row.fill[a % row.fill.size()];
                // Level 0 is written with 50 and level a with 100 + (a - 1), for example 101 at
                // level 2. Where the strategy filled the description, each of these exceeds 3 and
                // is clamped to it; elsewhere it is within ±1000 and stored as it is.
                EXPECT_EQ(filled ? PDB_S_CLAMPED : PDB_OK, strategy.results[a]) << row.what << " level " << a;
                HVariant v;
                EXPECT_EQ(0u, arrays[a].getVariant(v, 0, 0, nullptr, 0));
                EXPECT_EQ(filled ? 3 : (a == 0 ? 50 : 100 + static_cast<int>(a) - 1), v.toInt32())
                    << row.what << " level " << a;
            }
            // One description was requested per level; the getVariant calls in the loop above
            // asked for none.
            ASSERT_EQ(row.depth, strategy.seenEmpty.size()) << row.what;
            for (size_t a = 0; a < row.depth; ++a) {
                EXPECT_TRUE(strategy.seenEmpty[a]) << row.what << " level " << a << " round " << round;
            }
            EXPECT_TRUE(strategy.distinct) << row.what;
            EXPECT_TRUE(strategy.live.empty()) << row.what;

            // A range read after the writes: an empty description again, the same range.
            strategy.seenEmpty.clear();
            HVariant mn, mx;
            // The maximum is 3 if level 0 fills its description and otherwise 1000, the bound one.
            EXPECT_EQ(0u, arrays[0].getRange(mn, mx, 0, 0));
            strategy.live.clear();
            ASSERT_EQ(1u, strategy.seenEmpty.size());
            EXPECT_TRUE(strategy.seenEmpty[0]) << row.what;
            EXPECT_EQ(row.fill[0] ? 3 : 1000, mx.toInt32()) << row.what;
        }
        for (ParameterArray& array : arrays) {
            (void)array.finalize();
        }
    }
}
