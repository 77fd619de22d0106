/*
 * Tests the parameter service against a database holding a Velum component: small helpers first,
 * then start and stop, attributes, reads and writes by row number, and lastly the addresses kept
 * per thread. A write may pass through a rule that converts units and through links that can
 * refuse it or carry it out; its outcome is judged by reading back. Result 0 means stored as
 * asked, 1 that this could not be confirmed, and codes with the top bit set refuse the call. The
 * row map and the mutex are shared state that finalize removes and initialize builds.
 */
#include "oak_OakXwProtoMemory.h"

#include "hlib_TestHooks.h"
#include "oak_OakOscAddress.h"
#include "oak_VelumDatabase.h"
#include "tms_TMSMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using OAK::MemoryIndex;
using OAK::OakXwProtoMemory;
using oak_test::kVelum;

// The tests tell these codes apart: a level written with no values at all gives kBadCount, one
// written with three values gives kBadArgument.
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kBadCount = 0x80000003u;
constexpr uint32 kBadArgument = 0x80000004u;
constexpr uint32 kUnknown = 0x80000005u;
constexpr uint32 kReadOnly = 0x80000006u;
// Not a result of the service: it marks a table row whose result is left unchecked.
constexpr uint32 kAny = 0xFFFFFFFFu;

// Row numbers of the parameter table, which must stay in step with it;
// NameTextsAnswerAsTheirCharacters checks that row 16 is "OBA/Object/Fader/Level".
constexpr MemoryIndex kFaderLevel = MemoryIndex(16);
constexpr MemoryIndex kLabelName = MemoryIndex(9);
constexpr MemoryIndex kPhysical = MemoryIndex(38);
constexpr MemoryIndex kLogicalInternal = MemoryIndex(40);
constexpr MemoryIndex kEditFlag = MemoryIndex(161);
// Lies inside the table's 209 rows but has no parameter; 209, used below, is the first number past
// the table.
constexpr MemoryIndex kPlaceholder = MemoryIndex(190);

// Searches the breaks recorded so far, so a test must call resetHooks before the step it judges.
// The line number is part of the match: when the code at that place moves, the number given by the
// caller must follow.
bool sawBreak(char const* file, unsigned line) {
    for (hlib_test::DebugBreak const& b : hlib_test::debugBreaks()) {
        if (b.file == file && b.line == line) {
            return true;
        }
    }
    return false;
}

TEST(OakProtoMemoryHelpers, RoundN) {
    struct Row {
        float in;
        float out;
    } const rows[] = {
        {0.0125f, 0.015f}, {-0.0125f, -0.015f}, {1.0024f, 1.0f}, {0.1226f, 0.125f},
        {0.0f, 0.0f},      {2.5f, 2.5f},        {-3.0f, -3.0f},  {0.0074f, 0.005f},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.out, OAK::round_n(r.in)) << r.in;
    }
    EXPECT_TRUE(std::isnan(OAK::round_n(std::numeric_limits<float>::quiet_NaN())));
    // In a list the floats are rounded in place, while integers and text stay as they are, even
    // text that reads as a number.
    std::vector<HVariant> list = {HVariant(0.0125f), HVariant(7), HVariant("1.0024", 1024), HVariant(3u)};
    EXPECT_EQ(0u, OAK::round_n_forHVariantList(list));
    EXPECT_EQ(HVariant(0.015f), list[0]);
    EXPECT_EQ(HVariant::SINT, list[1].getType());
    EXPECT_TRUE(list[2] == "1.0024");
    EXPECT_EQ(HVariant::UINT, list[3].getType());
}

TEST(OakProtoMemoryHelpers, ValueKinds) {
    struct Row {
        uint8 code;
        uint32 kind;
        bool breaks;
    } const rows[] = {
        {0x34, 2, false}, {0x50, 1, false}, {0x10, 0, false}, {0x21, 0, false},
        {0x40, 0, false}, {0x60, 0, true},  {0x00, 0, true},  {0xF0, 0, true},
    };
    // Kind 0 alone does not tell the codes apart: 0x40 and 0x60 both give 0, but just the second
    // records a break. Hence the reset before each row.
    for (Row const& r : rows) {
        hlib_test::resetHooks();
        EXPECT_EQ(r.kind, OAK::toOAKValueType(r.code)) << int(r.code);
        EXPECT_EQ(r.breaks, sawBreak("main/app/common/Oak/OakXwProtoMemory", 1137)) << int(r.code);
    }
}

TEST(OakProtoMemoryHelpers, ObjectCountOfAName) {
    struct Row {
        char const* name;
        uint32 count;
    } const rows[] = {
        {"Velum_i128X64", 128},
        {"i16X", 16},
        {"i12abcX", 12},
        {"iX", 0},
        {"iabcX", 0},
        {"i12", 0},
        {"no letter", 0},
        {"X5i7X", 7},
        {"", 0},
        {"i 5X", 0},
        {"i99999999999X", 0xFFFFFFFFu},
        {"Oi4Xi9X", 4},
    };
    // The count is the digits right after the first i, and an X must follow somewhere behind them:
    // "i12abcX" gives 12, "i12" gives 0, and "X5i7X" gives 7 because an X before the i does not
    // count. A number too large for 32 bits ends at 0xFFFFFFFF.
    for (Row const& r : rows) {
        EXPECT_EQ(r.count, OAK::nameToOBANum(r.name)) << r.name;
    }
}

class OakProtoMemory : public oak_test::VelumDatabase {
protected:
    // A link set on "OBA/Object/Fader/Level" that records what the linked write offers it.
    void recordFaderLevelLinks(uint32 answer = 0) {
        // The answer steers the linked write: 0 lets it go on, a failure code refuses it, and 1
        // says that the link has carried it out, so nothing further is written.
        OAK::T_LINK_PRM entry;
        entry.name = "OBA/Object/Fader/Level";
        entry.linkHandler = [this, answer](OAK::LinkPrmMap const&, OAK::LinkPrmEntry const&,
                                           PDB::AddressId const&, uint32, uint32,
                                           std::vector<HVariant> const& values, uint8) {
            m_offered = values;
            return answer;
        };
        // Cleared first so that a test can call this again with another answer.
        m_link.links.clear();
        m_link.links.emplace(OAK::CATEGORY_OF_LinkPrm(0), entry);
        ASSERT_EQ(0u, m_link.addComponent(kVelum));
        // The registry holds a pointer to this member; erasing the entry brings back writes
        // without links.
        m_registry[kVelum] = &m_link;
    }
    uint32 set(MemoryIndex i, std::vector<HVariant> const& values, uint32 x = 0, uint32 y = 0) {
        // Name and rule are looked up for the same row, so a test cannot combine a row with the
        // rule of another.
        return memory()->setValues(9, i, kVelum, OAK::getParameterName(i), x, y, values,
                                   OAK::getExpression(i));
    }

    OAK::PDBLink m_link;
    std::vector<HVariant> m_offered;
};

TEST_F(OakProtoMemory, MapHoldsEveryRowOnce) {
    ASSERT_EQ(209u, OAK::g_MemoryItemMap.size());
    // Row k must sit under key k; as the sizes agree, there are no other keys.
    for (uint32 i = 0; i < 209; ++i) {
        EXPECT_EQ(&OAK::sMemoryItemTable[i], OAK::g_MemoryItemMap.at(MemoryIndex(i)));
    }
    TMS::TMSMutex const* mutex = memory()->protoMutex();
    ASSERT_NE(nullptr, mutex);
    // A second initialize succeeds and keeps the same mutex and the same number of rows.
    EXPECT_EQ(0u, memory()->initialize());
    EXPECT_EQ(mutex, memory()->protoMutex());
    EXPECT_EQ(209u, OAK::g_MemoryItemMap.size());
    EXPECT_EQ(0u, memory()->finalize());
    EXPECT_EQ(nullptr, memory()->protoMutex());
    EXPECT_TRUE(OAK::g_MemoryItemMap.empty());
    std::vector<HVariant> out;
    // Without the map no row can be found, so the read answers unknown address.
    EXPECT_EQ(kUnknown, memory()->getValues(out, 0, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 0, 0));
    // The service can be started again after finalize.
    EXPECT_EQ(0u, memory()->initialize());
    EXPECT_NE(nullptr, memory()->protoMutex());
}

// Both service threads initialise at start: one mutex, one map, both calls succeed.
TEST_F(OakProtoMemory, ConcurrentInitializeBuildsOnce) {
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(0u, memory()->finalize());
        std::atomic<int> ready{0};
        // Preset to a value that is not success, so the checks rely on what the threads wrote.
        // Each thread writes its own slot and the slots are read after the joins, so they need no
        // lock.
        uint32 results[2] = {1, 1};
        TMS::TMSMutex const* seen[2] = {nullptr, nullptr};
        size_t sizes[2] = {0, 0};
        auto run = [&](int k) {
            ready.fetch_add(1);
            // Spins until both threads have arrived, so that the two initialize calls overlap as
            // closely as possible.
            while (ready.load() < 2) {
            }
            results[k] = memory()->initialize();
            seen[k] = memory()->protoMutex();
            sizes[k] = OAK::g_MemoryItemMap.size();
        };
        std::thread a(run, 0);
        std::thread b(run, 1);
        a.join();
        b.join();
        EXPECT_EQ(0u, results[0]);
        EXPECT_EQ(0u, results[1]);
        ASSERT_NE(nullptr, seen[0]);
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0], memory()->protoMutex());
        EXPECT_EQ(209u, sizes[0]);
        EXPECT_EQ(209u, sizes[1]);
    }
}

TEST_F(OakProtoMemory, Attributes) {
    // The element number is checked against the row: row 38 has elements 0 to 2, so element 3
    // answers a default attribute. So do a row without a parameter, a row past the table and a
    // component that does not exist; there is no error code to look at.
    struct Row {
        MemoryIndex i;
        uint32 componentId;
        unsigned long element;
        OAK::MemoryAttribute expected;
    } const rows[] = {
        {kFaderLevel, kVelum, 0, {1, 128, 1, 0, -13801, 1000, 100, 0}},
        {kFaderLevel, kVelum, 1, {}},
        {kPhysical, kVelum, 2, {3, 128, 1, 0, -50000, 50000, 1, 0}},
        {kPhysical, kVelum, 3, {}},
        {MemoryIndex(39), kVelum, 0, {3, 128, 1, 2, 0, 0, 1, 0}}, // float limits read 0
        {kLabelName, kVelum, 0, {1, 128, 1, 1, 0, 0, 0, 0}},
        {MemoryIndex(29), kVelum, 1, {2, 32, 16, 0, -50000, 50000, 1, 0}},
        {kEditFlag, kVelum, 0, {1, 1, 1, 0, 0, 1, 1, 1}},
        {MemoryIndex(92), kVelum, 0, {1, 64, 1, 0, 0, 250000, 1000, 0}},
        {kPlaceholder, kVelum, 0, {}},
        {MemoryIndex(209), kVelum, 0, {}},
        {kFaderLevel, 4, 0, {}},
    };
    for (Row const& r : rows) {
        OAK::MemoryAttribute const a = memory()->getMemoryAttribute(r.i, r.componentId, r.element);
        SCOPED_TRACE(std::to_string(r.i) + " element " + std::to_string(r.element));
        EXPECT_EQ(r.expected.elements, a.elements);
        EXPECT_EQ(r.expected.numX, a.numX);
        EXPECT_EQ(r.expected.numY, a.numY);
        EXPECT_EQ(r.expected.valueType, a.valueType);
        EXPECT_EQ(r.expected.min, a.min);
        EXPECT_EQ(r.expected.max, a.max);
        EXPECT_EQ(r.expected.scaling, a.scaling);
        EXPECT_EQ(r.expected.oscReadOnly, a.oscReadOnly);
    }
    // The postfix names the elements of a row; the one-element level row, the row without a
    // parameter and the number past the table give an empty text.
    EXPECT_EQ("LMH", memory()->getParameterPostFixByMemoryIndex(MemoryIndex(31)));
    EXPECT_EQ("xy", memory()->getParameterPostFixByMemoryIndex(MemoryIndex(29)));
    EXPECT_EQ("", memory()->getParameterPostFixByMemoryIndex(kFaderLevel));
    EXPECT_EQ("", memory()->getParameterPostFixByMemoryIndex(kPlaceholder));
    EXPECT_EQ("", memory()->getParameterPostFixByMemoryIndex(MemoryIndex(209)));
    EXPECT_EQ(0u, memory()->isValidComponentID(kVelum));
    EXPECT_EQ(kFail, memory()->isValidComponentID(4));
}

TEST_F(OakProtoMemory, Positions) {
    // The two calls answer differently for a position outside: the range check gives unknown
    // address, the read gives bad argument. Row 29 is 32 by 16, so (31, 15) is its last position
    // and y = 16 the first outside.
    struct Row {
        MemoryIndex i;
        uint32 x;
        uint32 y;
        uint32 range;
        uint32 read;
    } const rows[] = {
        {kFaderLevel, 0, 0, 0, 0},
        {kFaderLevel, 127, 0, 0, 0},
        {kFaderLevel, 128, 0, kUnknown, kBadArgument},
        {kFaderLevel, 0, 1, kUnknown, kBadArgument},
        {MemoryIndex(29), 31, 15, 0, 0},
        {MemoryIndex(29), 31, 16, kUnknown, kBadArgument},
        {kPhysical, 127, 0, 0, 0},
        {kPlaceholder, 0, 0, kUnknown, kUnknown},
        {MemoryIndex(209), 0, 0, kUnknown, kUnknown},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(std::to_string(r.i) + " at " + std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(r.range, memory()->isValidXYRange(r.i, kVelum, r.x, r.y));
        std::vector<HVariant> out;
        EXPECT_EQ(r.read, memory()->getValues(out, 0, r.i, kVelum, OAK::getParameterName(r.i), r.x, r.y));
        // A refused read appends nothing. The table is indexed for successful reads alone, which
        // keeps row 209 out of it.
        EXPECT_EQ(r.read == 0 ? OAK::sMemoryItemTable[r.i].elements : 0u, out.size());
    }
}

TEST_F(OakProtoMemory, ReadsAppendEveryElement) {
    ASSERT_EQ(0u, set(kPhysical, {HVariant(1.25f), HVariant(-2.5f), HVariant(0.5f)}, 7));
    // getValues appends to what the list holds: the 99 must stay first, followed by one value per
    // element.
    std::vector<HVariant> out = {HVariant(99)};
    ASSERT_EQ(0u, memory()->getValues(out, 0, kPhysical, kVelum, "OBA/Object/PhysicalPosition", 7, 0));
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(HVariant(99), out[0]);
    // Reads give the stored whole numbers, not metres: the rule turned 1.25 into 125 on the way
    // in.
    EXPECT_EQ(125, out[1].toInt32());
    EXPECT_EQ(-250, out[2].toInt32());
    EXPECT_EQ(50, out[3].toInt32());
}

TEST_F(OakProtoMemory, ReadWithoutMutexBreaksAndStillReads) {
    ASSERT_EQ(0u, memory()->finalize());
    // finalize has dropped mutex and map; createMap brings back the map alone, so the read finds
    // its row but no mutex.
    ASSERT_EQ(0u, memory()->createMap());
    // Reset after the preparation, so that a recorded break belongs to the read.
    hlib_test::resetHooks();
    std::vector<HVariant> out;
    EXPECT_EQ(0u, memory()->getValues(out, 0, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 0, 0));
    EXPECT_EQ(1u, out.size());
    EXPECT_TRUE(sawBreak("lib/TMS/TMSMutex", 57));
}

TEST_F(OakProtoMemory, PairFlagOfALinkedWrite) {
    recordFaderLevelLinks();
    // A level takes an optional second value, the pair flag. Exactly "Pair" becomes 1u and the
    // other second values tried here 0u; without one the links get a signed 0. Types are compared
    // as well, so HVariant(0) and HVariant(0u) are told apart.
    struct Row {
        std::vector<HVariant> values;
        uint32 result;
        std::vector<HVariant> offered;
    } const rows[] = {
        {{HVariant(-600)}, 0, {HVariant(-600), HVariant(0)}},
        {{HVariant(-700), HVariant("Pair", 1024)}, 0, {HVariant(-700), HVariant(1u)}},
        {{HVariant(-800), HVariant("pair", 1024)}, 0, {HVariant(-800), HVariant(0u)}},
        {{HVariant(-900), HVariant(1u)}, 0, {HVariant(-900), HVariant(0u)}},
        // The database decides what a float makes of an integer level; the links see it as given.
        {{HVariant(-10.0f), HVariant("Pair", 1024)}, kAny, {HVariant(-10.0f), HVariant(1u)}},
        {{HVariant(1), HVariant(2), HVariant(3)}, kBadArgument, {}},
        {{}, kBadCount, {}},
    };
    for (Row const& r : rows) {
        // Emptied for each row: with a refused count the links must not be called, so the list has
        // to stay empty.
        m_offered.clear();
        uint32 const result = set(kFaderLevel, r.values, 5);
        if (r.result != kAny) {
            EXPECT_EQ(r.result, result) << r.values.size();
        }
        // Must hold before the loop below, which indexes both lists.
        ASSERT_EQ(r.offered.size(), m_offered.size());
        for (size_t k = 0; k < r.offered.size(); ++k) {
            EXPECT_EQ(r.offered[k].getType(), m_offered[k].getType()) << k;
            EXPECT_TRUE(r.offered[k] == m_offered[k]) << k;
        }
    }
    // The flag is for the links only: the next object's level is untouched.
    EXPECT_EQ(0u, stored("OBA/Object/Fader/On", 5).toUInt32());
    // Without a rule the count check of a pair-flag row still holds.
    EXPECT_EQ(kBadArgument,
              memory()->setValuesInternal(9, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 5, 0, {}));
}

TEST_F(OakProtoMemory, WriteOutcomes) {
    // Clamped by the database: other values than asked.
    EXPECT_EQ(1u, set(kFaderLevel, {HVariant(2000)}, 3));
    // 1000 is the level's maximum, so 2000 was cut to it and the read-back differed from the
    // request, hence the 1 above.
    EXPECT_EQ(1000, stored("OBA/Object/Fader/Level", 3).toInt32());
    // The value already stored.
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(1000)}, 3));
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-13801)}, 3));
    // Refused by a link: nothing written.
    recordFaderLevelLinks(kFail);
    EXPECT_EQ(1u, set(kFaderLevel, {HVariant(-600)}, 3));
    EXPECT_EQ(-13801, stored("OBA/Object/Fader/Level", 3).toInt32());
    // Carried out by a link that writes nothing: the read-back tells.
    recordFaderLevelLinks(1);
    EXPECT_EQ(1u, set(kFaderLevel, {HVariant(-600)}, 3));
    // Succeeds though the link again writes nothing: -13801 is already stored, so the read-back
    // agrees.
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-13801)}, 3));
    m_registry.erase(kVelum);

    // Texts: stored whole, or cut to the parameter's 128 bytes.
    EXPECT_EQ(0u, set(kLabelName, {HVariant("Vocal", 1024)}, 2));
    EXPECT_TRUE(stored("OBA/Label/Name", 2) == "Vocal");
    std::string const long_(200, 'a');
    EXPECT_EQ(1u, set(kLabelName, {HVariant(long_)}, 2));
    // The stored 128 bytes differ from the 200 asked for, hence the result 1.
    EXPECT_EQ(128u, stored("OBA/Label/Name", 2).getStringLength());

    // Unknown rows, with and without a rule.
    for (MemoryIndex i : {kPlaceholder, MemoryIndex(209), MemoryIndex(0xFFFF)}) {
        // One number inside the table without a parameter and two past its end. The answer is the
        // same with and without a rule, and the read-back comparison gives it too.
        EXPECT_EQ(kUnknown, memory()->setValues(9, i, kVelum, "", 0, 0, {HVariant(1)}, nullptr)) << i;
        EXPECT_EQ(kUnknown,
                  memory()->setValues(9, i, kVelum, "", 0, 0, {HVariant(1)}, &OAK::xwExpression_OnOff));
        EXPECT_EQ(kUnknown, memory()->validateValues(i, kVelum, "", 0, 0, {HVariant(1)}, nullptr));
    }
}

// Row 190 stands for no parameter; even a writable setting does not reach the database with it.
TEST_F(OakProtoMemory, PlaceholderRowAnswersUnknownAddress) {
    enterSettingsDirectory("HOSCWritable=1\n");
    // Makes sure that the refusal below comes from the missing parameter and not from write
    // protection.
    ASSERT_TRUE(OAK::OakThreadCommon::getInstance()->HOSCWritable());
    EXPECT_EQ(0x80000005u,
              OAK::herrToOsc(memory()->setValues(9, kPlaceholder, kVelum, "", 0, 0, {HVariant(1)}, nullptr)));
    std::vector<HVariant> out;
    EXPECT_EQ(kUnknown, memory()->getValues(out, 0, kPlaceholder, kVelum, "", 0, 0));
    EXPECT_EQ(kUnknown, memory()->isValidXYRange(kPlaceholder, kVelum, 0, 0));
}

TEST_F(OakProtoMemory, ReadOnlyUnlessWritable) {
    EXPECT_EQ(kReadOnly, set(kEditFlag, {HVariant(1u)}));
    // The refused write has not reached the database: the flag still has its old 0.
    EXPECT_EQ(0u, stored("Scene/Current/EditFlag", 0).toUInt32());
    // Towards OSC the read-only code 0x80000006 becomes 0x80000009.
    EXPECT_EQ(0x80000009u, OAK::herrToOsc(set(kEditFlag, {HVariant(1u)})));
    // With this setting the same write that was refused above goes through.
    enterSettingsDirectory("HOSCWritable=1\n");
    EXPECT_EQ(0u, set(kEditFlag, {HVariant(1u)}));
    EXPECT_EQ(1u, stored("Scene/Current/EditFlag", 0).toUInt32());
}

TEST_F(OakProtoMemory, MetresThroughTheRule) {
    // The rows run one after another on the same object, so a refused row expects the 125, -250,
    // 50 that the first row stored. Three values are needed, and the pair flag may follow as a
    // fourth. An integer among the floats or a NaN refuses the whole write, and no element of it
    // is stored.
    struct Row {
        std::vector<HVariant> values;
        uint32 result;
        int32 x, y, z; // stored afterwards
    } const rows[] = {
        {{HVariant(1.25f), HVariant(-2.5f), HVariant(0.5f)}, 0, 125, -250, 50},
        {{HVariant(1.25f), HVariant(-2.5f), HVariant(0.5f), HVariant("Pair", 1024)}, 0, 125, -250, 50},
        {{HVariant(1.0f), HVariant(2.0f)}, kBadCount, 125, -250, 50},
        {{HVariant(1.0f), HVariant(2), HVariant(3.0f)}, kFail, 125, -250, 50},
        {{HVariant(std::numeric_limits<float>::quiet_NaN()), HVariant(0.0f), HVariant(0.0f)},
         kFail,
         125,
         -250,
         50},
        // Far outside: clamped on the way in, then by the database.
        {{HVariant(1e30f), HVariant(-1e30f), HVariant(0.0f)}, 1, 50000, -50000, 0},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.result, set(kPhysical, r.values, 1)) << r.values.size();
        EXPECT_EQ(r.x, stored("OBA/Object/PhysicalPosition@xyz@x", 1).toInt32());
        EXPECT_EQ(r.y, stored("OBA/Object/PhysicalPosition@xyz@y", 1).toInt32());
        EXPECT_EQ(r.z, stored("OBA/Object/PhysicalPosition@xyz@z", 1).toInt32());
    }
}

TEST_F(OakProtoMemory, FloatsAreRoundedBeforeTheyAreStored) {
    // Taken before the write: a fourth value written as if it belonged to the vector would land
    // here.
    HVariant const after = stored("OBA/Object/SizeH", 4);
    EXPECT_EQ(0u, set(kLogicalInternal, {HVariant(0.1226f), HVariant(1.0024f), HVariant(-0.0125f)}, 4));
    // 0.1226 is 24.52 steps of 0.005 and becomes 25 steps, which is 0.125; -0.0125 is -2.5 steps
    // and becomes -3.
    EXPECT_EQ(HVariant(0.125f), stored("OBA/Object/LogicalPosition_Internal@xyz@x", 4));
    EXPECT_EQ(HVariant(1.0f), stored("OBA/Object/LogicalPosition_Internal@xyz@y", 4));
    EXPECT_EQ(HVariant(-0.015f), stored("OBA/Object/LogicalPosition_Internal@xyz@z", 4));
    // The element after the vector is not touched by the pair flag.
    EXPECT_TRUE(after == stored("OBA/Object/SizeH", 4));
}

TEST_F(OakProtoMemory, ReadBackComparison) {
    // Stored as 100, 200, 300, the numbers the comparisons below are held against.
    ASSERT_EQ(0u, set(kPhysical, {HVariant(1.0f), HVariant(2.0f), HVariant(3.0f)}, 0));
    std::string const name = "OBA/Object/PhysicalPosition";
    auto check = [&](std::vector<HVariant> const& expected, OAK::IExpression const* rule) {
        return memory()->validateValues(kPhysical, kVelum, name, 0, 0, expected, rule);
    };
    OAK::IExpression const* metres = &OAK::xwExpression_MtoCm;
    EXPECT_EQ(0u, check({HVariant(1.0f), HVariant(2.0f), HVariant(3.0f)}, metres));
    // 1.004 still counts as the stored 100, while 1.01 further down would be 101. Values beyond
    // the row's three elements are ignored, but too few of them fail.
    EXPECT_EQ(0u, check({HVariant(1.004f), HVariant(2.0f), HVariant(3.0f), HVariant(9)}, metres));
    EXPECT_EQ(1u, check({HVariant(1.0f), HVariant(2.0f)}, metres));
    EXPECT_EQ(1u, check({HVariant(1.01f), HVariant(2.0f), HVariant(3.0f)}, metres));
    // Without a rule the stored numbers are compared as they are, so 100 is right here; the text
    // "300" does not equal the number 300.
    EXPECT_EQ(0u, check({HVariant(100), HVariant(200), HVariant(300)}, nullptr));
    EXPECT_EQ(1u, check({HVariant(100), HVariant(200), HVariant("300", 1024)}, nullptr));
    // A stored value the rule cannot convert.
    EXPECT_EQ(1u, memory()->validateValues(kLabelName, kVelum, "OBA/Label/Name", 0, 0, {HVariant("", 1024)},
                                           metres));
    // A read outside the parameter.
    EXPECT_EQ(1u, memory()->validateValues(kPhysical, kVelum, name, 128, 0, {HVariant(1.0f)}, metres));
}

TEST_F(OakProtoMemory, FixedAnswers) {
    std::vector<HVariant> values = {HVariant(1)};
    EXPECT_EQ(kFail, memory()->showAllValues("x"));
    EXPECT_EQ(kFail, memory()->setAllValues(OAK::CATEGORY_OF_SetType(0), 0));
    // Reports success although nothing is stored: the level read at the end is still 0, not the 1
    // passed here.
    EXPECT_EQ(0u, memory()->setValuesFromPDB(0, kFaderLevel, "OBA/Object/Fader/Level", 0, 0, values));
    EXPECT_EQ(0u, memory()->updateMemory(0, "x", 1));
    memory()->setParametersInitialize(1);
    EXPECT_EQ(0u, memory()->restorePluginFromMemory());
    EXPECT_EQ(kFail, memory()->restoreMemoryFromPlugin());
    EXPECT_EQ(kFail, memory()->setSystemName("x"));
    EXPECT_EQ(kFail, memory()->setOBANum(4));
    EXPECT_EQ(0, stored("OBA/Object/Fader/Level", 0).toInt32());
}

} // namespace

// The attribute of a row is resolved once per thread; each case is decided by what is read back,
// against a fresh resolution through the database.
uint32 freshFaderX() {
    // Looks the name up anew at each call, so the width can be held against what the service
    // answers from its kept address.
    PDB::IParameterDB& db = OAK::getOakPDB();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kVelum), "OBA/Object/Fader/Level");
    // An address that was not resolved has a component index that is negative when read as signed,
    // which must be tested before paramInfo uses the address. The 0 matches numX of a default
    // attribute.
    return static_cast<int32>(a.componentIndex()) < 0 ? 0u : db.paramInfo(a).xSize();
}

TEST_F(OakProtoMemory, ResolvedAddressFollowsTheComponent) {
    auto numX = [](uint32 componentId) { return memory()->getMemoryAttribute(kFaderLevel, componentId, 0).numX; };
    EXPECT_EQ(128u, numX(kVelum)); // miss, then
    EXPECT_EQ(128u, numX(kVelum)); // hit
    EXPECT_EQ(0u, numX(kVelum + 1)); // no such component: nothing cached that answers
    EXPECT_EQ(0u, numX(kVelum + 1));

    uint32 const c = db().getComponentIndex(PDB::UniqId(kVelum));
    // The width expected after this is taken from a fresh lookup, not assumed to be the 40 given
    // here.
    ASSERT_EQ(0u, db().resizeComponent(c, 40, 8, true, 0));
    EXPECT_EQ(freshFaderX(), numX(kVelum));

    // From here on a kept address must not answer for the component that is gone.
    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kVelum), true));
    EXPECT_EQ(OAK::kValueUnknown, memory()->getMemoryAttribute(kFaderLevel, kVelum, 0).valueType);
    EXPECT_EQ(0u, numX(kVelum));

    // The same id returns with another size, so an address or width kept from before would be out
    // of date.
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kVelum), "Velum", 1, 12, 4, 0));
    uint32 const x = freshFaderX();
    // x - 1 is used below and would wrap round if x were 0.
    ASSERT_NE(0u, x);
    EXPECT_EQ(x, numX(kVelum));
    std::vector<HVariant> out;
    // x - 1 is the last valid position and x the first refused, which shows that the bound is that
    // of the new component.
    EXPECT_EQ(0u, memory()->getValues(out, 0, kFaderLevel, kVelum, OAK::getParameterName(kFaderLevel), x - 1, 0));
    EXPECT_EQ(kBadArgument,
              memory()->getValues(out, 0, kFaderLevel, kVelum, OAK::getParameterName(kFaderLevel), x, 0));
    // Writes by name follow the new component too.
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-600)}, x - 1));
    EXPECT_EQ(-600, stored("OBA/Object/Fader/Level", x - 1).toInt32());
}

TEST_F(OakProtoMemory, ResolvedAddressWhileAnotherThreadResizes) {
    uint32 const c = db().getComponentIndex(PDB::UniqId(kVelum));
    ASSERT_EQ(0u, db().resizeComponent(c, 32, 64, true, 0));
    // The widths of both sizes are measured beforehand; while the resizing goes on, a read may
    // give either of the two but nothing else. The component is left at the large size, so the
    // reader's first read is covered too.
    uint32 const small = freshFaderX();
    ASSERT_EQ(0u, db().resizeComponent(c, 128, 64, true, 0));
    uint32 const large = freshFaderX();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            uint32 const x = memory()->getMemoryAttribute(kFaderLevel, kVelum, 0).numX;
            if (x != small && x != large) {
                ++wrong;
            }
        }
    });
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(0u, db().resizeComponent(c, k % 2 == 0 ? 32 : 128, 64, true, 0));
    }
    // The loop ends with k = 49, the large size. One more resize makes the change to small the
    // last one, so the reads after it have a single right answer.
    ASSERT_EQ(0u, db().resizeComponent(c, 32, 64, true, 0));
    stop = true;
    reader.join();
    EXPECT_EQ(0, wrong.load());
    // A new thread starts without an address of its own, while the main thread may hold one from
    // earlier; both must give the final width.
    std::thread after([&] { EXPECT_EQ(small, memory()->getMemoryAttribute(kFaderLevel, kVelum, 0).numX); });
    after.join();
    EXPECT_EQ(small, memory()->getMemoryAttribute(kFaderLevel, kVelum, 0).numX);
}

// Linked writes and reads of one element by name go through the thread's resolved ids; every
// answer equals that of a write or read through a fresh resolution.
TEST_F(OakProtoMemory, ByNameFollowsTheComponent) {
    char const* const name = "OBA/Object/Fader/Level";
    // Writes through an address looked up anew, as the yardstick for pdb_setParam with the same
    // arguments.
    auto fresh = [&](uint32 x, int value) {
        PDB::AddressId const a = db().getAddressId(PDB::UniqId(kVelum), name);
        return OAK::pdb_setParamWithLinkWithPDB(&PDB::gPDBCollection[a.instanceId()], a, x, 0, HVariant(value), 9);
    };
    // 12345 lies outside the level's range of -13801 to 1000, so a read without a value cannot
    // pass for a stored one.
    auto read = [&](uint32 x) {
        HVariant out;
        uint32 const r = OAK::pdb_getParam(kVelum, name, x, 0, out);
        return std::make_pair(r, out.isValid() ? out.toInt32() : 12345);
    };
    EXPECT_EQ(0u, OAK::pdb_setParam(kVelum, name, 3, 0, HVariant(-100), 9)); // miss, then
    EXPECT_EQ(0u, OAK::pdb_setParam(kVelum, name, 4, 0, HVariant(-200), 9)); // hit
    EXPECT_EQ(std::make_pair(0u, -100), read(3));
    EXPECT_EQ(std::make_pair(0u, -200), read(4));
    EXPECT_EQ(-200, OAK::pdb_getParam(kVelum, name, 4, 0).toInt32());
    // Another component, and no name at all: as through a fresh resolution.
    EXPECT_NE(0u, OAK::pdb_setParam(kVelum + 1, name, 0, 0, HVariant(1), 9));
    EXPECT_NE(0u, OAK::pdb_setParam(kVelum, nullptr, 0, 0, HVariant(1), 9));

    uint32 const c = db().getComponentIndex(PDB::UniqId(kVelum));
    ASSERT_EQ(0u, db().resizeComponent(c, 32, 64, true, 0));
    uint32 const x = freshFaderX();
    ASSERT_NE(0u, x);
    // Both calls write the same value, so the order in which the two arguments are evaluated does
    // not matter.
    EXPECT_EQ(fresh(x - 1, -300), OAK::pdb_setParam(kVelum, name, x - 1, 0, HVariant(-300), 9));
    EXPECT_EQ(std::make_pair(0u, -300), read(x - 1));
    // The error code itself is kept, since the write by name must fail with the very same code and
    // not just with some error. The released component below is treated alike.
    uint32 const outside = fresh(x, -300);
    EXPECT_NE(0u, outside);
    EXPECT_EQ(outside, OAK::pdb_setParam(kVelum, name, x, 0, HVariant(-300), 9));
    EXPECT_NE(0u, read(x).first);

    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kVelum), true));
    uint32 const gone = fresh(0, -400);
    EXPECT_NE(0u, gone);
    EXPECT_EQ(gone, OAK::pdb_setParam(kVelum, name, 0, 0, HVariant(-400), 9));
    EXPECT_NE(0u, read(0).first);

    // The same id comes back with another width, so ids resolved before the release must not be
    // used again.
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kVelum), "Velum", 1, 20, 4, 0));
    uint32 const again = freshFaderX();
    ASSERT_NE(0u, again);
    EXPECT_EQ(0u, OAK::pdb_setParam(kVelum, name, again - 1, 0, HVariant(-500), 9));
    EXPECT_EQ(std::make_pair(0u, -500), read(again - 1));
    EXPECT_EQ(-500, stored(name, again - 1).toInt32());
    // A thread of its own resolves for itself.
    std::thread other([&] {
        EXPECT_EQ(0u, OAK::pdb_setParam(kVelum, name, 0, 0, HVariant(-600), 9));
        EXPECT_EQ(std::make_pair(0u, -600), read(0));
    });
    other.join();
    // Ids are resolved per thread, but the stored values are common: this thread reads what the
    // other one wrote.
    EXPECT_EQ(std::make_pair(0u, -600), read(0));
}

// The service's own resolved ids for a write and its read-back, and for a read: each answer is
// decided by what the database holds afterwards.
TEST_F(OakProtoMemory, SetAndReadFollowTheComponent) {
    char const* const name = "OBA/Object/Fader/Level";
    auto get = [&](uint32 x) {
        std::vector<HVariant> out;
        uint32 const r = memory()->getValues(out, 0, kFaderLevel, kVelum, name, x, 0);
        return std::make_pair(r, out.size() == 1 ? out[0].toInt32() : 12345);
    };
    // Needed below to build a component that has a different parameter at this index; the bound
    // limits how many fillers that takes.
    uint32 const levelIndex = db().getAddressId(PDB::UniqId(kVelum), name).addressIndex();
    ASSERT_LT(levelIndex, 1000u);
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-600)}, 3)); // miss, then
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-700)}, 4)); // hit
    EXPECT_EQ(std::make_pair(0u, -600), get(3));
    EXPECT_EQ(std::make_pair(0u, -700), get(4));
    EXPECT_EQ(-700, stored(name, 4).toInt32());
    // Three elements, each bounded by its own description.
    EXPECT_EQ(0u, set(kPhysical, {HVariant(1.5f), HVariant(-2.0f), HVariant(0.25f)}, 6));
    std::vector<HVariant> out;
    ASSERT_EQ(0u, memory()->getValues(out, 0, kPhysical, kVelum, "OBA/Object/PhysicalPosition", 6, 0));
    ASSERT_EQ(3u, out.size());

    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kVelum), true));

    // Another type under the same uid and generation: at the level's old index another parameter
    // of the same type, the level one further on and eight wide.
    std::string json = "{\"component\": {\"name\": \"OakOther\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, "
                       "\"minY\": 1, \"maxX\": 8, \"maxY\": 1, \"parameters\": [";
    // Appends one parameter as JSON with a comma after it; the last comma is replaced once the
    // list is complete.
    auto parameter = [&](std::string const& address) {
        json += "{\"strAddress\": \"" + address +
                "\", \"type\": \"SINT16\", \"patternX\": \"8\", \"patternY\": \"1\", \"min\": \"-13801\", "
                "\"max\": \"1000\", \"def\": \"0\", \"step\": \"1\"},";
    };
    // The fillers take indexes 0 to levelIndex - 1, so "A/Other" lands on the level's old index
    // and the level itself one further on.
    for (uint32 k = 0; k < levelIndex; ++k) {
        parameter("A/Filler" + std::to_string(k));
    }
    parameter("A/Other");
    parameter(name);
    // Turns the comma after the last parameter into the end of the list.
    json.back() = ']';
    json += "}}";
    PDB::ComponentInfo const other = PDB::parseComponentInfoJSON(json.c_str());
    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kVelum), other));
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-1000)}, 2));
    // A write by the old index would land in "A/Other" without an error, since type and range are
    // the same. Reading both places is what tells the two apart.
    EXPECT_EQ(-1000, stored(name, 2).toInt32());
    EXPECT_EQ(0, stored("A/Other", 2).toInt32());
    EXPECT_EQ(std::make_pair(0u, -1000), get(2));
    // The level is eight wide here, so 8 is the first position outside.
    EXPECT_EQ(kBadArgument, get(8).first);

    uint32 const c = db().getComponentIndex(PDB::UniqId(kVelum));
    ASSERT_EQ(0u, db().resizeComponent(c, 4, 1, true, 0));
    uint32 const x = freshFaderX();
    ASSERT_NE(0u, x);
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-800)}, x - 1));
    EXPECT_EQ(std::make_pair(0u, -800), get(x - 1));
    // Outside the parameter a write answers 1, where a read answers bad argument. The released
    // component below gives the same two answers.
    EXPECT_EQ(1u, set(kFaderLevel, {HVariant(-800)}, x));
    EXPECT_EQ(kBadArgument, get(x).first);

    ASSERT_EQ(0u, db().releaseComponent(PDB::UniqId(kVelum), true));
    EXPECT_EQ(1u, set(kFaderLevel, {HVariant(-900)}, 3));
    EXPECT_EQ(kBadArgument, get(3).first);
}

TEST_F(OakProtoMemory, ReadsWhileAnotherThreadResizes) {
    uint32 const c = db().getComponentIndex(PDB::UniqId(kVelum));
    // Position 20 exists at both widths used below, 32 and 128, and must keep its value through
    // the resizes, so the reader's calls have one right answer at whatever moment they run.
    ASSERT_EQ(0u, set(kFaderLevel, {HVariant(-600)}, 20));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            std::vector<HVariant> out;
            uint32 const r = memory()->getValues(out, 0, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 20, 0);
            if (r != 0 || out.size() != 1 || out[0].toInt32() != -600) {
                ++wrong;
            }
            // Writes the value that is already there, so the write path runs against the resizing
            // without making the reads unpredictable.
            if (memory()->setValues(9, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 20, 0, {HVariant(-600)},
                                    OAK::getExpression(kFaderLevel)) != 0) {
                ++wrong;
            }
        }
    });
    for (int k = 0; k < 50; ++k) {
        ASSERT_EQ(0u, db().resizeComponent(c, k % 2 == 0 ? 32 : 128, 64, true, 0));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(0, wrong.load());
}

// A link set that reads and writes through the service from inside the linked write: the nested
// calls answer as any other, and the outer write still reads back its own value.
TEST_F(OakProtoMemory, NestedCallsFromALinkSet) {
    std::vector<std::pair<uint32, int>> seen;
    OAK::T_LINK_PRM entry;
    entry.name = "OBA/Object/Fader/Level";
    entry.linkHandler = [&](OAK::LinkPrmMap const&, OAK::LinkPrmEntry const&, PDB::AddressId const&, uint32 x,
                            uint32, std::vector<HVariant> const&, uint8) {
        // Reacts to position 1 alone. The nested write at position 2 comes back into this handler,
        // and without this test it would call itself without end.
        if (x == 1) {
            std::vector<HVariant> out;
            uint32 const r = memory()->getValues(out, 0, kFaderLevel, kVelum, "OBA/Object/Fader/Level", 2, 0);
            seen.emplace_back(r, out.size() == 1 ? out[0].toInt32() : 12345);
            // Just the result of the nested write matters; the 0 fills the second field.
            seen.emplace_back(set(kFaderLevel, {HVariant(-222)}, 2), 0);
        }
        return 0u;
    };
    m_link.links.clear();
    m_link.links.emplace(OAK::CATEGORY_OF_LinkPrm(0), entry);
    ASSERT_EQ(0u, m_link.addComponent(kVelum));
    m_registry[kVelum] = &m_link;
    ASSERT_EQ(0u, set(kFaderLevel, {HVariant(-111)}, 2));
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-333)}, 1));
    // One read and one nested write, both from the outer write at position 1; the earlier write at
    // position 2 must have recorded nothing.
    ASSERT_EQ(2u, seen.size());
    // The nested read ran before the nested write, so it sees -111 and not -222.
    EXPECT_EQ(std::make_pair(0u, -111), seen[0]);
    EXPECT_EQ(0u, seen[1].first);
    EXPECT_EQ(-222, stored("OBA/Object/Fader/Level", 2).toInt32());
    EXPECT_EQ(-333, stored("OBA/Object/Fader/Level", 1).toInt32());
    // The handler refers to locals of this test, so the link set is taken out before they end.
    m_registry.erase(kVelum);
}

// The row's own text (as the OSC model passes it), a copy of it and a shorter view of the same
// characters each answer as the same characters given as a std::string: a view that starts where
// the row's text does is not taken for it.
TEST_F(OakProtoMemory, NameTextsAnswerAsTheirCharacters) {
    char const* const row = OAK::sParameterItemTable[static_cast<uint32>(kFaderLevel)].name;
    ASSERT_STREQ("OBA/Object/Fader/Level", row);
    // "OBA/Object": it starts at the same address as the row's text but is 10 characters long, so
    // a comparison of addresses alone would take it for the full name.
    std::string_view const shorter(row, 10);
    OAK::IExpression const* const rule = OAK::getExpression(kFaderLevel);
    // Generic in the name, so that pointer, string and view reach setValues in their own type.
    auto setBy = [&](auto name, uint32 x, int value) {
        return memory()->setValues(9, kFaderLevel, kVelum, name, x, 0, {HVariant(value)}, rule);
    };
    auto getBy = [&](auto name, uint32 x) {
        std::vector<HVariant> out;
        uint32 const r = memory()->getValues(out, 0, kFaderLevel, kVelum, name, x, 0);
        return std::make_pair(r, out.size() == 1 ? out[0].toInt32() : 12345);
    };
    ASSERT_EQ(0u, setBy(row, 3, -600));
    EXPECT_EQ(std::make_pair(0u, -600), getBy(row, 3));
    EXPECT_EQ(0u, setBy(std::string(row), 4, -650));
    EXPECT_EQ(std::make_pair(0u, -650), getBy(std::string_view(row), 4));

    // The result itself is left open; what counts is that both forms of the short name give the
    // same one and that the level keeps its -600.
    EXPECT_EQ(setBy(std::string(shorter), 3, -700), setBy(shorter, 3, -700));
    EXPECT_EQ(getBy(std::string(shorter), 3), getBy(shorter, 3));
    EXPECT_EQ(-600, stored(row, 3).toInt32());
    // And back to the row's text after the other name.
    EXPECT_EQ(std::make_pair(0u, -600), getBy(row, 3));
    EXPECT_EQ(0u, setBy(row, 3, -750));
    EXPECT_EQ(-750, stored(row, 3).toInt32());
}

// A link set that changes the database's layout inside the write (another component added, then
// removed): the write's answer and every later call still go by the parameter.
TEST_F(OakProtoMemory, LayoutChangedByALinkSetDuringTheWrite) {
    constexpr uint32 kOther = kVelum + 7;
    // Tells the handler what to do in the next write: 1 adds a component, 2 removes it. The
    // handler sets it back to 0, so the layout changes once per request.
    int change = 0;
    OAK::T_LINK_PRM entry;
    entry.name = "OBA/Object/Fader/Level";
    entry.linkHandler = [&](OAK::LinkPrmMap const&, OAK::LinkPrmEntry const&, PDB::AddressId const&, uint32,
                            uint32, std::vector<HVariant> const&, uint8) {
        if (change == 1) {
            EXPECT_EQ(0u, db().addComponent(PDB::UniqId(kOther), "Velum", 1, 4, 1, 0));
        } else if (change == 2) {
            EXPECT_EQ(0u, db().releaseComponent(PDB::UniqId(kOther), true));
        }
        change = 0;
        return 0u;
    };
    m_link.links.clear();
    m_link.links.emplace(OAK::CATEGORY_OF_LinkPrm(0), entry);
    ASSERT_EQ(0u, m_link.addComponent(kVelum));
    m_registry[kVelum] = &m_link;
    auto get = [&](uint32 componentId, uint32 x) {
        std::vector<HVariant> out;
        uint32 const r = memory()->getValues(out, 0, kFaderLevel, componentId, "OBA/Object/Fader/Level", x, 0);
        return std::make_pair(r, out.size() == 1 ? out[0].toInt32() : 12345);
    };
    ASSERT_EQ(0u, set(kFaderLevel, {HVariant(-600)}, 5));
    change = 1;
    // The component is added while this write is under way. An address found before the links ran
    // may no longer fit afterwards, so write and read-back must still reach the level of kVelum.
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-700)}, 5));
    EXPECT_EQ(std::make_pair(0u, -700), get(kVelum, 5));
    // The added component can be read at once and holds the level 0.
    EXPECT_EQ(0, get(kOther, 0).second);
    change = 2;
    EXPECT_EQ(0u, set(kFaderLevel, {HVariant(-710)}, 6));
    EXPECT_EQ(std::make_pair(0u, -710), get(kVelum, 6));
    // The value at 5 dates from the write during which the component was added, and must have
    // survived the removal as well.
    EXPECT_EQ(std::make_pair(0u, -700), get(kVelum, 5));
    EXPECT_EQ(kBadArgument, get(kOther, 0).first);
    // Taken out for the same reason as in the test of nested calls: the handler refers to change,
    // a local.
    m_registry.erase(kVelum);
}
