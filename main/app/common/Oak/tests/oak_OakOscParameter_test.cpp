/*
 * Checks the two parallel parameter tables against fixed expectations and then against a loaded
 * descriptor. The row number ties the tables together: row i of one and row i of the other
 * describe the same parameter, so the tests loop over the rows and compare by index. Conditions on
 * columns are turned into sets of row numbers, so a mismatch prints the rows themselves. The last
 * test needs the database fixture and expands the names with their postfix letters into element
 * addresses. Whoever adds, removes or moves a row must also update the literal row numbers and
 * counts used here.
 */
#include "oak_OakOscParameter.h"

#include "oak_OakPDB.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using OAK::MemoryIndex;
using OAK::sMemoryItemTable;
using OAK::sParameterItemTable;

// Number of real rows, without the zeroed entry that sMemoryItemTable holds at exactly this index.
// The expectations below amount to 209: 208 named rows and the empty row 190.
constexpr uint32 kRows = OAK::kMemoryIndexCount;

// Takes a plain function pointer, so the lambdas passed in must not capture anything; they reach
// the tables because those are globals.
std::set<uint32> rowsWhere(bool (*test)(uint32)) {
    std::set<uint32> found;
    for (uint32 i = 0; i < kRows; ++i) {
        if (test(i)) {
            found.insert(i);
        }
    }
    return found;
}

// Both ends of a pair belong to the range, so {12, 12} gives the single row 12 and {156, 158}
// gives three rows.
std::set<uint32> ranges(std::initializer_list<std::pair<uint32, uint32>> list) {
    std::set<uint32> out;
    for (auto [a, b] : list) {
        for (uint32 i = a; i <= b; ++i) {
            out.insert(i);
        }
    }
    return out;
}

TEST(OakParameterTable, IndexesEqualRowNumbers) {
    for (uint32 i = 0; i < kRows; ++i) {
        // A MemoryIndex is used directly as a subscript into both tables, which only works while
        // the row number and the stored index agree.
        EXPECT_EQ(i, static_cast<uint32>(sParameterItemTable[i].index));
        EXPECT_EQ(i, sMemoryItemTable[i].index);
        EXPECT_NE(nullptr, sParameterItemTable[i].name);
        EXPECT_NE(nullptr, sMemoryItemTable[i].postFix);
    }
    // Reading at kRows stays inside the array because the memory table ends with this extra zeroed
    // entry. The parameter table is not read there.
    OAK::MemoryItem const& end = sMemoryItemTable[kRows];
    EXPECT_EQ(0u, end.index);
    EXPECT_EQ(0u, end.elements);
    EXPECT_EQ(0u, end.hasPairFlag);
    EXPECT_STREQ("", end.postFix);
    EXPECT_EQ(0, end.oscReadOnly);
    EXPECT_EQ(0, end.testSampleText);
}

TEST(OakParameterTable, NamesAreUniqueAndOnlyRow190IsEmpty) {
    std::set<std::string> names;
    for (uint32 i = 0; i < kRows; ++i) {
        std::string const name = sParameterItemTable[i].name;
        // Left out before the insertion below, which is why 209 rows must give exactly 208
        // distinct names.
        if (i == 190) {
            EXPECT_EQ("", name);
            continue;
        }
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    }
    EXPECT_EQ(208u, names.size());
}

TEST(OakParameterTable, Lookups) {
    EXPECT_EQ("AuxOut/Source", OAK::getParameterName(MemoryIndex(0)));
    EXPECT_EQ("Audio/OutPortName/OSC", OAK::getParameterName(MemoryIndex(208)));
    EXPECT_EQ("Discovery/SelectedDevice/ConnectedEditorNum", OAK::getParameterName(MemoryIndex(189)));
    EXPECT_EQ("TargetDevice/DeviceName", OAK::getParameterName(MemoryIndex(191)));
    // 209 is the first index past the last row, and 0xFFFFFFFF is what -1 becomes as an unsigned
    // number. Both must give an empty name and no expression instead of a read beyond the table.
    for (uint32 i : {209u, 210u, 0xFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ("", OAK::getParameterName(MemoryIndex(i)));
        EXPECT_EQ("", OAK::getParameterNameByMemoryIndex(MemoryIndex(i)));
        EXPECT_EQ(nullptr, OAK::getExpression(MemoryIndex(i)));
    }
    for (uint32 i = 0; i < kRows; ++i) {
        EXPECT_EQ(OAK::getParameterName(MemoryIndex(i)), OAK::getParameterNameByMemoryIndex(MemoryIndex(i)));
        EXPECT_EQ(OAK::getParameterName(MemoryIndex(i)), OAK::getPdbAddressFromMemoryIndex(MemoryIndex(i)));
    }
    EXPECT_EQ(&OAK::xwExpression_Level, OAK::getExpression(MemoryIndex(1)));
    EXPECT_EQ(nullptr, OAK::getExpression(MemoryIndex(0)));
    EXPECT_EQ("OBA/Object/PhysicalPosition", OAK::getPdbAddressFromMemoryIndex(MemoryIndex(38)));
    // Element 2 of postfix "xyz" picks the letter z, and the address is built as name, "@xyz",
    // "@z".
    EXPECT_EQ("OBA/Object/PhysicalPosition@xyz@z",
              OAK::getPdbAddressWithPostFix(OAK::getPdbAddressFromMemoryIndex(MemoryIndex(38)),
                                            sMemoryItemTable[38].postFix, 2));
}

TEST(OakParameterTable, NameLookupFindsEveryRowButTheEmptyOne) {
    for (uint32 i = 0; i < kRows; ++i) {
        // 999 is no row, so it shows whether a failed lookup left the output argument alone, which
        // the second expectation requires for row 190.
        MemoryIndex found = MemoryIndex(999);
        bool const ok = OAK::findMemoryIndexByName(sParameterItemTable[i].name, found);
        EXPECT_EQ(i != 190, ok) << i;
        EXPECT_EQ(i != 190 ? i : 999u, static_cast<uint32>(found));
    }
    MemoryIndex found = MemoryIndex(999);
    // The match is exact and on the whole name: other letter case, a component prefix, a trailing
    // space or an element address must all fail.
    for (char const* bad : {"", "OBA/Object/fader/level", "PROC:Component/3/OBA/Object/Fader/Level",
                            "OBA/Object/Fader/Level ", "OBA/Object/PhysicalPosition@xyz@x"}) {
        EXPECT_FALSE(OAK::findMemoryIndexByName(bad, found)) << bad;
    }
    EXPECT_EQ(999u, static_cast<uint32>(found));
}

TEST(OakParameterTable, EdgeCaseSets) {
    EXPECT_EQ((std::set<uint32>{15, 35, 36, 40, 94, 117, 122, 123, 159, 204, 205, 206, 207, 208}),
              rowsWhere([](uint32 i) { return sParameterItemTable[i].visible == 0; }));
    // These ranges give 3 + 3 + 36 = 42 read-only rows. Row 166 lies just outside the last one,
    // which the final expectations of this test confirm.
    EXPECT_EQ(ranges({{156, 158}, {160, 162}, {167, 202}}),
              rowsWhere([](uint32 i) { return sMemoryItemTable[i].oscReadOnly != 0; }));
    EXPECT_EQ((std::set<uint32>{163, 164, 165}),
              rowsWhere([](uint32 i) { return sMemoryItemTable[i].testSampleText == 0; }));
    EXPECT_EQ(ranges({{12, 12}, {14, 24}, {38, 44}, {47, 58}}),
              rowsWhere([](uint32 i) { return sMemoryItemTable[i].hasPairFlag != 0; }));
    // The security PIN stays writable and notified.
    EXPECT_EQ(1, sParameterItemTable[166].visible);
    EXPECT_EQ(0, sMemoryItemTable[166].oscReadOnly);
}

// The nameless row still has to be well formed, with non-null texts and one element, because loops
// over all rows read it like the others.
TEST(OakParameterTable, Row190Placeholder) {
    OAK::ParameterItem const& p = sParameterItemTable[190];
    OAK::MemoryItem const& m = sMemoryItemTable[190];
    EXPECT_STREQ("", p.name);
    EXPECT_EQ(nullptr, p.expression);
    EXPECT_EQ(1, p.visible);
    EXPECT_EQ(1u, m.elements);
    EXPECT_STREQ("", m.postFix);
    EXPECT_EQ(0u, m.hasPairFlag);
    EXPECT_EQ(1, m.oscReadOnly);
    EXPECT_EQ(1, m.testSampleText);
}

TEST(OakParameterTable, RulesAndVectors) {
    std::map<OAK::IExpression const*, uint32> perRule;
    for (uint32 i = 0; i < kRows; ++i) {
        // The map creates a zero count on first use, and rows without a rule are counted under the
        // null pointer.
        ++perRule[sParameterItemTable[i].expression];
    }
    EXPECT_EQ(23u, perRule[&OAK::xwExpression_Level]);
    EXPECT_EQ(58u, perRule[&OAK::xwExpression_OnOff]);
    EXPECT_EQ(2u, perRule[&OAK::xwExpression_DelayTime]);
    EXPECT_EQ(1u, perRule[&OAK::xwExpression_MtoCm]);
    EXPECT_EQ(1u, perRule[&OAK::xwExpression_RecallSafeAll]);
    EXPECT_EQ(&OAK::xwExpression_MtoCm, sParameterItemTable[38].expression);
    EXPECT_EQ(&OAK::xwExpression_RecallSafeAll, sParameterItemTable[45].expression);
    EXPECT_EQ(&OAK::xwExpression_DelayTime, sParameterItemTable[92].expression);
    EXPECT_EQ(&OAK::xwExpression_DelayTime, sParameterItemTable[115].expression);

    std::map<uint32, std::string> vectors;
    for (uint32 i = 0; i < kRows; ++i) {
        OAK::MemoryItem const& m = sMemoryItemTable[i];
        // A vector has one postfix letter for each element, such as "LMH" for three, while a
        // scalar has an empty postfix although its element count is 1.
        EXPECT_EQ(std::string(m.postFix).size(), m.elements == 1 ? 0u : m.elements) << i;
        if (m.elements != 1) {
            vectors[i] = m.postFix;
        }
    }
    EXPECT_EQ((std::map<uint32, std::string>{{29, "xy"},
                                             {30, "xy"},
                                             {31, "LMH"},
                                             {33, "xyz"},
                                             {37, "xyz"},
                                             {38, "xyz"},
                                             {39, "xyz"},
                                             {40, "xyz"},
                                             {124, "xyz"}}),
              vectors);
}

// Every name of the table, expanded onto its elements, against the object component's own
// descriptor: the 208 named rows cover its 224 addresses one to one, each vector's elements
// consecutive with element 0 first.
class OakParameterTableAgainstVelum : public oak_test::VelumDatabase {};

TEST_F(OakParameterTableAgainstVelum, NamesExpandOntoTheDescriptorOneToOne) {
    PDB::IParameterDB& pdb = db();
    uint32 const c = pdb.getComponentIndex(PDB::UniqId(oak_test::kVelum));
    ASSERT_NE(~0u, c);
    ASSERT_EQ(224u, pdb.addressNum(c));
    std::map<uint32, std::string> covered;
    uint32 elementAddresses = 0;
    for (uint32 i = 0; i < kRows; ++i) {
        if (i == 190) {
            continue;
        }
        OAK::MemoryItem const& m = sMemoryItemTable[i];
        std::string const name = OAK::getPdbAddressFromMemoryIndex(MemoryIndex(i));
        int32 first = -1;
        for (uint32 e = 0; e < m.elements; ++e) {
            std::string const address = OAK::getPdbAddressWithPostFix(name, m.postFix, e);
            PDB::AddressId const a = pdb.getAddressId(PDB::UniqId(oak_test::kVelum), address.c_str());
            ASSERT_EQ(c, a.componentIndex()) << address;
            // The index is compared as a signed number, so an all-ones "not found" value turns
            // negative and fails here instead of passing as a huge index.
            ASSERT_GE(static_cast<int32>(a.addressIndex()), 0) << "row " << i << ": " << address;
            if (e == 0) {
                first = static_cast<int32>(a.addressIndex());
            }
            // Elements must follow each other without a gap: if x is at address n, then y is at n
            // + 1 and z at n + 2.
            EXPECT_EQ(static_cast<uint32>(first) + e, a.addressIndex()) << address;
            EXPECT_TRUE(covered.emplace(a.addressIndex(), address).second)
                << address << " shares address " << a.addressIndex();
            elementAddresses += m.elements > 1 ? 1 : 0;
        }
    }
    EXPECT_EQ(224u, covered.size());
    EXPECT_EQ(25u, elementAddresses); // 2 x 2 + 7 x 3: nine vectors add 16 to their 9 rows
    // Looks from the other side for descriptor addresses that no row reaches. The 199 scalar rows
    // and the 25 vector elements together make 224.
    for (uint32 a = 0; a < 224; ++a) {
        EXPECT_EQ(1u, covered.count(a))
            << "address " << a << " " << pdb.getAddressId(c, a).address() << " has no row";
    }
}

} // namespace
