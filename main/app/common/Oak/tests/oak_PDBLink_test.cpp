/*
 * Tests a table of link entries bound to one component of the test database, and the grouped
 * element writer that stores neighbouring elements in one call. For the table, handlers append
 * short tags to a log string, so a test can compare which entries ran, and in what order, with the
 * expected text. The set has to be bound to a component before a link or update pass can find its
 * entries. For the writer, a run of single writes from the same starting state gives the expected
 * answers, values, factors and dirty positions. The tests read and change the database that the
 * fixture provides.
 */
#include "oak_PDBLink.h"

#include "hlib_TestHooks.h"
#include "oak_PDBLinkCoordinateTransformation.h"
#include "oak_TestDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace oak_test;
using OAK::CATEGORY_OF_LinkPrm;
using OAK::PDBLink;
using OAK::T_LINK_PRM;

// The exact code matters and not just the top bit: in the link pass kFail ends the pass, while
// 0x80000001 lets it go on to the next entry.
constexpr uint32 kFail = 0x80000000u;

// Entries whose handlers log "<category>" and answer a fixed result.
struct Spec {
    // A bare pointer that the handlers keep in their copy of the Spec, so the text must outlive
    // the set. The string literals used here do.
    char const* name;
    uint32 linkResult;  // 0xFFFFFFFF: no link handler
    uint32 updateResult;  // 0xFFFFFFFF: no update handler
    // Nonzero keeps the entry out of both passes: the "target only" row gives both handlers and
    // expects neither to run.
    uint32 targetOnly = 0;
    // An update pass asked for partial entries runs the entries with this set and skips the
    // others, as the "partial pass" row shows with "U0" and no "U1".
    bool partial = false;
};

// This value cannot serve as a handler's answer in a Spec, because makeSet takes it to mean that
// no handler is installed.
constexpr uint32 kNone = 0xFFFFFFFFu;

// Builds a set whose entry i logs "L<i>" from the link pass and "U<i>" from the update pass. The
// handlers hold a reference to log, so the log must outlive the returned set; tag and s are
// captured by copy because they end with the loop round.
PDBLink makeSet(std::vector<Spec> const& specs, std::string& log) {
    PDBLink set;
    OAK::LinkPrmMap map;
    for (size_t i = 0; i < specs.size(); ++i) {
        Spec const s = specs[i];
        T_LINK_PRM e;
        e.name = s.name;
        e.targetOnly = s.targetOnly;
        e.partialUpdate = s.partial;
        std::string const tag = std::to_string(i);
        if (s.linkResult != kNone) {
            e.linkHandler = [&log, tag, s](auto const&, auto const& entry, PDB::AddressId const&, uint32, uint32,
                                          std::vector<HVariant> const&, uint8) {
                // The link handler is given the table entry itself while the update handler gets
                // an address, so the two check in different ways that they were called for their
                // own entry.
                EXPECT_EQ(s.name, std::string(entry.second.name));
                log += "L" + tag;
                return s.linkResult;
            };
        }
        if (s.updateResult != kNone) {
            e.updateHandler = [&log, tag, s](auto const&, auto const&, PDB::AddressId const& a,
                                            OAK::CATEGORY_OF_LinkUpdateFactor) {
                EXPECT_EQ(s.name, a.address());
                log += "U" + tag;
                return s.updateResult;
            };
        }
        // Keys are twice the index, which leaves gaps: entry 2 sits at key 4. The table must
        // therefore be walked by key order and not by counting up from 0.
        map[CATEGORY_OF_LinkPrm(i * 2)] = e;
    }
    EXPECT_EQ(0u, set.setLinks(map));
    // The set is handed its own table here. The entries must come through unchanged, since what
    // the tests log comes from the table as it stands after this second call.
    EXPECT_EQ(0u, set.setLinks(set.links));
    return set;
}

// Each row binds a fresh set, then runs one link pass and one update pass. A link answer of 0
// leaves the earlier answer standing, while a later odd one takes its place: 0x80000001 then 0
// gives 0x80000001, but 0x80000001 then 1 gives 1. In the update pass a failing handler neither
// ends the pass nor decides the answer: kFail, 1 and 7 give 1, with all three logged.
TEST_F(ComponentDatabase, LinkPassAndUpdatePass) {
    struct Row {
        char const* what;
        std::vector<Spec> specs;
        // The parameter passed to the link pass. For a vector entry named by its first element, a
        // write starting at "T/Pos@xyz@x" runs the handler and one starting at "T/Pos@xyz@y" does
        // not.
        char const* written;
        uint32 linkResult;
        char const* linkLog;
        bool partialOnly;
        uint32 updateResult;
        // An update pass does not look at the written parameter: the "no entry names it" row still
        // expects "U0" although its link log is empty.
        char const* updateLog;
    } const rows[] = {
        {"empty set", {}, "T/Level", 0, "", false, 0, ""},
        {"no entry names it", {{"T/Fader", 1, 0}}, "T/Level", 0, "", false, 0, "U0"},
        {"handled", {{"T/Level", 1, 1}}, "T/Level", 1, "L0", false, 1, "U0"},
        {"left to the setter", {{"T/Level", 0, 0}}, "T/Level", 0, "L0", false, 0, "U0"},
        {"later element of a vector", {{"T/Pos@xyz@x", 1, kNone}}, "T/Pos@xyz@y", 0, "", false, 0, ""},
        {"vector from its first element", {{"T/Pos@xyz@x", 1, kNone}}, "T/Pos@xyz@x", 1, "L0", false, 0, ""},
        {"target only", {{"T/Solo_Internal", 1, 1, 1}}, "T/Solo_Internal", 0, "", false, 0, ""},
        {"0 then refusal", {{"T/Level", 0, kNone}, {"T/Level", kFail, kNone}}, "T/Level", kFail, "L0L1", false, 0,
         ""},
        {"refusal stops the pass", {{"T/Level", kFail, kNone}, {"T/Level", 1, kNone}}, "T/Level", kFail, "L0",
         false, 0, ""},
        {"odd negative goes on", {{"T/Level", 0x80000001u, kNone}, {"T/Level", 0, kNone}}, "T/Level", 0x80000001u,
         "L0L1", false, 0, ""},
        {"later odd replaces", {{"T/Level", 0x80000001u, kNone}, {"T/Level", 1, kNone}}, "T/Level", 1, "L0L1",
         false, 0, ""},
        {"partial pass without partial entries", {{"T/Level", 0, 1}}, "T/Fader", 0, "", true, 0, ""},
        {"partial pass", {{"T/Level", 0, 1, 0, true}, {"T/Fader", 0, 1}}, "T/Fader", 0, "L1", true, 1, "U0"},
        {"failed update does not stop", {{"T/Level", 0, kFail}, {"T/Fader", 0, 1}, {"T/Name", 0, 7}}, "T/Name", 0,
         "L2", false, 1, "U0U1U2"},
    };
    for (Row const& r : rows) {
        // Declared before the set because the set's handlers write into it through a reference.
        std::string log;
        PDBLink set = makeSet(r.specs, log);
        ASSERT_EQ(0u, set.initialize(kUid)) << r.what;
        EXPECT_EQ(r.linkResult, set.linkPrm(address(r.written), 0, 0, {HVariant(1)}, 9)) << r.what;
        EXPECT_EQ(r.linkLog, log) << r.what;
        // Without this the update log would still begin with the "L" tags of the link pass.
        log.clear();
        EXPECT_EQ(r.updateResult, set.update(OAK::Refresh, r.partialOnly)) << r.what;
        EXPECT_EQ(r.updateLog, log) << r.what;
    }
}

// Binding goes through the entries in key order. "T/Level" at key 0 is resolved, "T/Nope" at key 2
// fails, and "T/Fader" at key 4 stays unresolved although its name is valid, which shows that
// binding stops and does not skip.
TEST_F(ComponentDatabase, BindingStopsAtTheFirstUnknownName) {
    std::string log;
    PDBLink set = makeSet({{"T/Level", 0, 0}, {"T/Nope", 0, 0}, {"T/Fader", 0, 0}}, log);
    // Empties the recorded debug breaks, so that the count of one below belongs to addComponent
    // alone.
    hlib_test::resetHooks();
    EXPECT_EQ(kFail, set.addComponent(kUid));
    EXPECT_EQ(kLevel, set.links.at(CATEGORY_OF_LinkPrm(0)).address.addressIndex());
    EXPECT_FALSE(set.links.at(CATEGORY_OF_LinkPrm(4)).address.isCached());
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("main/app/common/Oak/OakPDB", hlib_test::debugBreaks()[0].file);

    // An unknown component fails on the first entry.
    EXPECT_EQ(kFail, set.initialize(kUid + 1));
    // With no entries there is nothing that can fail to resolve, so binding and both passes answer
    // 0.
    PDBLink empty;
    EXPECT_EQ(0u, empty.initialize(kUid));
    EXPECT_EQ(0u, empty.linkPrm(address("T/Level"), 0, 0, {}, 9));
    EXPECT_EQ(0u, empty.update(OAK::SceneRecalled, false));
}

// The link pass keeps which entries name which parameter from pass to pass; each answer is the one a
// fresh resolution in the component as it is now gives.
TEST_F(ComponentDatabase, LinkPassFollowsTheComponent) {
    std::string log;
    // Entries 0 and 2 share a name, so a pass for "T/Level" has to find both and run them in table
    // order.
    PDBLink set = makeSet({{"T/Level", 1, kNone}, {"T/Fader", 1, kNone}, {"T/Level", 1, kNone}}, log);
    ASSERT_EQ(0u, set.initialize(kUid));
    // Runs one link pass and returns a copy of what it logged. The answer of linkPrm is dropped
    // because the log already tells which entries ran.
    auto pass = [&](PDB::AddressId const& written) {
        log.clear();
        (void)set.linkPrm(written, 0, 0, {HVariant(1)}, 9);
        return log;
    };
    EXPECT_EQ("L0L2", pass(address("T/Level")));  // resolved
    EXPECT_EQ("L0L2", pass(address("T/Level")));  // kept
    EXPECT_EQ("L1", pass(address("T/Fader")));
    EXPECT_EQ("", pass(address("T/Name")));

    // Resized: a new generation. An address resolved before names no entry, as afresh.
    PDB::AddressId const before = address("T/Level");
    ASSERT_EQ(0u, db().resizeComponent(m_c, 2, 1, true, 9));
    // The set is not bound again after the resize, so the pass itself has to notice that its kept
    // addresses belong to the old generation.
    EXPECT_EQ("L0L2", pass(address("T/Level")));
    EXPECT_EQ("", pass(before));
    EXPECT_EQ("L1", pass(address("T/Fader")));

    // Removed: nothing resolves, nothing runs.
    PDB::AddressId const old = address("T/Fader");
    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kUid), true));
    EXPECT_EQ("", pass(old));
    // Now neither the written address nor the entries' names resolve. Two failed lookups must not
    // count as a match, or every entry would run.
    EXPECT_EQ("", pass(address("T/Fader")));

    // Added again under the same uid.
    PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(componentJSON().c_str());
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kUid), info));
    // No initialize call follows the component's return; the link pass has to find it again by its
    // uid.
    EXPECT_EQ("L1", pass(address("T/Fader")));
    EXPECT_EQ("L0L2", pass(address("T/Level")));

    // A new table replaces the kept one.
    OAK::LinkPrmMap map = set.links;
    // The tags live in the handlers, so the remaining "T/Level" entry still logs "L2" after key 0
    // is gone.
    map.erase(CATEGORY_OF_LinkPrm(0));
    ASSERT_EQ(0u, set.setLinks(map));
    EXPECT_EQ("L2", pass(address("T/Level")));
}

// The grouped element writer against oakpdb_setVariantWithAtomic element by element: from the same
// start, the same answers, stored values, factors and dirty positions.
TEST_F(ComponentDatabase, GroupedElementWritesMatchOneByOne) {
    struct Row {
        char const* what;
        // Value i goes to parameter first + i, so a row depends on the order of the parameters:
        // four values from kFader cover kFader, kPosX, kPosY and kPosZ.
        uint32 first;
        uint32 x;
        std::vector<HVariant> values;
        // Stored in the first written element before the write, if set.
        std::optional<int> preset = std::nullopt;
    };
    std::vector<Row> const rows = {
        {"every element changes", kPosX, 1, {HVariant(4), HVariant(5), HVariant(6)}},
        {"one element changes", kPosX, 1, {HVariant(1), HVariant(9), HVariant(3)}},
        {"nothing changes", kPosX, 1, {HVariant(1), HVariant(2), HVariant(3)}},
        {"a tail of the group", kPosY, 2, {HVariant(7), HVariant(8)}},
        {"a plain parameter, then a group", kFader, 1, {HVariant(5), HVariant(1), HVariant(2), HVariant(30)}},
        {"clamped element", kPosX, 1, {HVariant(5000), HVariant(2), HVariant(3)}},
        // Clamped onto what it holds: nothing is stored, yet the group is marked.
        {"clamped element already at its bound", kPosX, 1, {HVariant(5000), HVariant(2), HVariant(3)}, 1000},
        {"a refused text after a group", kPosZ, 1, {HVariant(8), HVariant(12)}},
        {"outside the component", kPosX, 9, {HVariant(4), HVariant(5), HVariant(6)}},
        {"a plain parameter alone", kLevel, 3, {HVariant(-4)}},
    };
    // What a run of writes leaves behind, gathered in the same order for each way of writing so
    // that the vectors can be compared directly.
    struct State {
        std::vector<uint32> results;
        std::vector<int32> numbers;
        std::vector<uint32> factors;
        std::vector<Position> marked;
    };
    // The start lambda reads the row through this pointer, so it must be set before start is
    // called.
    Row const* current = nullptr;
    // Puts the database into a known state: each numeric parameter holds its index minus 2, so the
    // three kPos elements hold 1, 2 and 3 and a value landing in the wrong element shows. The
    // final dirty call throws away the marks that this setup made.
    auto const start = [&] {
        for (uint32 x = 0; x < 4; ++x) {
            for (uint32 a : {kLevel, kFader, kPosX, kPosY, kPosZ}) {
                (void)db().setVariant(m_c, a, x, 0, HVariant(static_cast<int>(a) - 2), 1);
                (void)db().setDirty(m_c, a, x, 0, 1);
            }
            (void)db().setVariant(m_c, kName, x, 0, HVariant(std::string("n")), 1);
        }
        // Comes after the loop, which would otherwise overwrite it. With 1000 stored, a write of
        // 5000 is clamped to 1000 and so changes no value.
        if (current->preset) {
            (void)db().setVariant(m_c, current->first, current->x, 0, HVariant(*current->preset), 1);
        }
        (void)dirty();
    };
    auto const state = [&](std::vector<uint32> results) {
        // Reading the dirty positions also clears them, so they are taken once per run and kept in
        // the State.
        State s{std::move(results), {}, {}, dirty()};
        for (uint32 x = 0; x < 4; ++x) {
            for (uint32 a : {kLevel, kFader, kPosX, kPosY, kPosZ}) {
                s.numbers.push_back(number(a, x));
                s.factors.push_back(db().getFactor(m_c, a, x, 0));
            }
        }
        return s;
    };
    for (Row const& row : rows) {
        current = &row;
        start();
        std::vector<uint32> one(row.values.size());
        for (size_t i = 0; i < row.values.size(); ++i) {
            one[i] = OAK::oakpdb_setVariantWithAtomic(m_c, row.first + static_cast<uint32>(i), row.x, 0, row.values[i],
                                                     200);
        }
        State const expected = state(one);

        start();
        // The filler value shows up in the comparison if the writer leaves a result slot
        // unwritten.
        std::vector<uint32> grouped(row.values.size(), 0xDEADu);
        OAK::setElementsWithAtomic(m_c, row.first, row.x, 0, row.values.data(), row.values.size(), 200,
                                   grouped.data());
        State const got = state(grouped);

        EXPECT_EQ(expected.results, got.results) << row.what;
        EXPECT_EQ(expected.numbers, got.numbers) << row.what;
        EXPECT_EQ(expected.factors, got.factors) << row.what;
        EXPECT_EQ(expected.marked, got.marked) << row.what;

        // The same with the stored values handed in, where every read answers 0.
        start();
        std::vector<HVariant> stored(row.values.size());
        // Once one read fails the && skips the rest. The row outside the component ends here, as
        // it has no stored values to hand in.
        bool readable = true;
        for (size_t i = 0; i < row.values.size(); ++i) {
            readable = readable && db().getVariant(stored[i], m_c, row.first + static_cast<uint32>(i), row.x, 0,
                                                   nullptr, 0) == 0;
        }
        if (!readable) {
            continue;
        }
        std::vector<uint32> handed(row.values.size(), 0xDEADu);
        // The stored values were read after start and before this write, so they match what the
        // database holds. Handing in older ones would make the writer compare against the wrong
        // state.
        OAK::setElementsWithAtomic(m_c, row.first, row.x, 0, row.values.data(), row.values.size(), 200,
                                   handed.data(), stored.data());
        State const withStored = state(handed);
        EXPECT_EQ(expected.results, withStored.results) << row.what;
        EXPECT_EQ(expected.numbers, withStored.numbers) << row.what;
        EXPECT_EQ(expected.factors, withStored.factors) << row.what;
        EXPECT_EQ(expected.marked, withStored.marked) << row.what;
    }
}

// A caller holding only the read lock: the grouped writer cannot take the write lock either and
// answers as element-by-element writes do (every write refused), changing nothing.
TEST_F(ComponentDatabase, GroupedElementWritesUnderAReadLockMatchOneByOne) {
    std::vector<HVariant> const values = {HVariant(4), HVariant(5), HVariant(6)};
    // Column 0 is for the single writes and column 1 for the grouped one. Both start at 1, so the
    // two ways face the same conditions.
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 a : {kPosX, kPosY, kPosZ}) {
            ASSERT_FALSE(HLIB_FAILED(db().setVariant(m_c, a, x, 0, HVariant(1), 1)));
        }
    }
    (void)dirty();
    // The lock stays held until readUnlock, and nothing in between is an ASSERT: an early return
    // would leave the database locked for the teardown.
    ASSERT_EQ(0u, db().readLock());
    std::vector<uint32> one(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        one[i] = OAK::oakpdb_setVariantWithAtomic(m_c, kPosX + static_cast<uint32>(i), 0, 0, values[i], 200);
    }
    std::vector<uint32> grouped(values.size(), 0xDEADu);
    OAK::setElementsWithAtomic(m_c, kPosX, 1, 0, values.data(), values.size(), 200, grouped.data());
    ASSERT_EQ(0u, db().readUnlock());
    EXPECT_EQ(one, grouped);
    for (uint32 r : grouped) {
        EXPECT_TRUE(HLIB_FAILED(r)) << std::hex << r;
    }
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 a : {kPosX, kPosY, kPosZ}) {
            EXPECT_EQ(1, number(a, x));
        }
    }
    EXPECT_TRUE(dirty().empty());
}

// The grouped writer keeps what it last read from an element's name; a component of another type
// added back under the same uid, whose elements at those places are plain parameters, is written
// as such: only the written element is marked, as element-by-element writes mark it.
TEST_F(ComponentDatabase, GroupedElementWritesFollowAReplacedComponent) {
    std::vector<HVariant> const values = {HVariant(4), HVariant(5), HVariant(6)};
    std::vector<uint32> results(3, 0xDEADu);
    OAK::setElementsWithAtomic(m_c, kPosX, 1, 0, values.data(), values.size(), 200, results.data());
    (void)dirty();
    // One element changed of a group: all three are marked.
    std::vector<HVariant> const first = {HVariant(7), HVariant(5), HVariant(6)};
    // Only the first value differs from what is stored, 7 against 4, so three marks can only come
    // from treating the elements as one group.
    OAK::setElementsWithAtomic(m_c, kPosX, 1, 0, first.data(), first.size(), 200, results.data());
    EXPECT_EQ(3u, dirty().size());

    std::string json = componentJSON();
    // Renames the elements inside the descriptor text, "T/Pos@xyz@x" becoming "T/Plainx". They
    // keep their places, so kPosX still points at the first of them. A name that is not found
    // would make replace throw.
    for (char const* axis : {"x", "y", "z"}) {
        std::string const from = std::string("T/Pos@xyz@") + axis;
        json.replace(json.find(from), from.size(), std::string("T/Plain") + axis);
    }
    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kUid), true));
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kUid), PDB::parseComponentInfoJSON(json.c_str())));
    // The component is a new one, so its index is looked up again and not assumed to be the old
    // one.
    m_c = db().getComponentIndex(PDB::UniqId(kUid));
    (void)dirty();

    // The new defaults are 0: only the first element changes.
    std::vector<HVariant> const changed = {HVariant(7), HVariant(0), HVariant(0)};
    std::vector<uint32> one(3);
    for (size_t i = 0; i < changed.size(); ++i) {
        one[i] = OAK::oakpdb_setVariantWithAtomic(m_c, kPosX + static_cast<uint32>(i), 0, 0, changed[i], 200);
    }
    std::vector<Position> const expected = dirty();
    OAK::setElementsWithAtomic(m_c, kPosX, 1, 0, changed.data(), changed.size(), 200, results.data());
    std::vector<Position> const got = dirty();
    EXPECT_EQ(one, results);
    // Both sizes are asserted before element 0 is read. In a Position, field 1 is the parameter
    // and field 2 the x, so the grouped write must be marked at kPosX in column 1.
    ASSERT_EQ(1u, expected.size());
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(kPosX, std::get<1>(got[0]));
    EXPECT_EQ(1u, std::get<2>(got[0]));
}

}  // namespace
