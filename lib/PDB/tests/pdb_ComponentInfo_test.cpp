/*
 * Checks ComponentInfo built directly in code, from its starting state through adding addresses,
 * resizing, copying and moving to the binary record, and then how ComponentInfoRepository
 * registers types. A type is first initialized, which clears its addresses, then filled, and after
 * that resized or exported. Import depends on the repository: the record gives name, version and
 * instance data, and the type itself must be registered. The repository is shared state, so the
 * tests that use it clear it at start and end. A result of 0 means success.
 */
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PDB;

namespace {

// 0x55 is the user flags, which AddressFamily reads back from every kind of address.
ParamAttr const kAttr(ParamAttr::RECALLABLE, 0x55);

// A type of X 1..128 by Y 1..64 with one address of each kind.
ComponentInfo makeType(char const* name, uint32 version) {
    // The checks use EXPECT because ASSERT returns without a value, which doesn't compile in a
    // function that returns a ComponentInfo. In initialize both minima come before the maxima.
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize(name, version, 1, 1, 128, 64, "Input", "Output", nullptr));
    // The numbers are min 1, max 9, default 2, nominal 3, step 1 and scaling 10, followed after
    // the attributes by unit, kind and default UI.
    EXPECT_EQ(0u, t.addAddressUINT32("U32", 0x10000001, 1, "cx", "cy", 1, 9, 2, 3, 1, 10, kAttr, "u", "k", "ui"));
    EXPECT_EQ(0u, t.addAddressUINT16("U16", 1, 1, nullptr, nullptr, 1, 9, 2, 3, 1, 1, kAttr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("U8", 1, 1, nullptr, nullptr, 1, 9, 2, 3, 1, 1, kAttr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("S32", 1, 1, nullptr, nullptr, -13801, 1000, 0, 0, 1, 100, kAttr, "dB", "Level",
                                     "Knob"));
    EXPECT_EQ(0u, t.addAddressSINT16("S16", 1, 0x10000001, nullptr, nullptr, -5, 5, -1, 0, 1, 1, kAttr, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT8("S8", 1, 1, nullptr, nullptr, -5, 5, -1, 0, 1, 1, kAttr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressFLOAT("F", 1, 1, nullptr, nullptr, -1.5f, 1.5f, 0.5f, 0.0f, 0.25f, 1, kAttr, nullptr,
                                    nullptr, nullptr));
    // Flags are reduced to 0 or 1: the maximum 7 and the default 3 are both expected back as 1.
    EXPECT_EQ(0u, t.addAddressBOOL("B", 1, 1, nullptr, nullptr, 0, 7, 3, kAttr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSTRING("T", 1, 1, nullptr, nullptr, 12, "hello", kAttr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressBINARY("N", 1, 1, nullptr, nullptr, 6, kAttr, nullptr, nullptr, nullptr));
    return t;
}

}  // namespace

TEST(ComponentInfo, NewInitializeAndRanges) {
    ComponentInfo t;
    // A type that hasn't been initialized has generation -1; a successful initialize sets it to 0.
    EXPECT_EQ(-1, t.generation());
    EXPECT_EQ(1u, t.numX());
    EXPECT_EQ(1u, t.maxY());
    EXPECT_FALSE(t.uniqId().isValid());
    EXPECT_EQ(ParameterStrategy::getNullObject(), t.parameterStrategy());
    EXPECT_FALSE(t.isValid());

    struct Row {
        uint32 minX, minY, maxX, maxY, result;
    };
    // The rule is 1 <= min <= max <= 65535 for X and for Y. The upper limit matches the two bytes
    // each count has in the exported record.
    std::vector<Row> const rows = {
        {0, 1, 5, 5, PDB_E_ARG},      {6, 1, 5, 5, PDB_E_ARG}, {1, 1, 5, 65536, PDB_E_ARG},
        {1, 2, 5, 1, PDB_E_ARG},      {1, 1, 65536, 1, PDB_E_ARG}, {2, 3, 65535, 65535, 0},
    };
    ParameterStrategy custom;
    for (Row const& r : rows) {
        // The type gets an address and a strategy first, so the checks can tell what initialize
        // clears from what it keeps, even when it refuses the ranges.
        ComponentInfo c;
        ASSERT_EQ(0u, c.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 1, 0, 0, 1, 1, kAttr, nullptr, nullptr,
                                        nullptr));
        ASSERT_EQ(0u, c.setParameterStrategy(&custom));
        EXPECT_EQ(r.result, c.initialize("Name", 3, r.minX, r.minY, r.maxX, r.maxY, "cx", nullptr, &custom));
        EXPECT_EQ(0u, c.addressNum());  // cleared either way
        if (r.result == 0) {
            EXPECT_EQ("Name", c.name());
            EXPECT_EQ(0, c.generation());
            EXPECT_EQ(r.minX, c.numX());
            EXPECT_EQ(r.minY, c.numY());
            EXPECT_EQ("", c.commentY());
            EXPECT_EQ(&custom, c.parameterStrategy());
        } else {
            EXPECT_EQ("", c.name());
            EXPECT_EQ(&custom, c.parameterStrategy());  // clear keeps the strategy
        }
    }
}

TEST(ComponentInfo, AddressFamily) {
    ComponentInfo const t = makeType("Mixer", 2);
    ASSERT_EQ(10u, t.addressNum());
    struct Row {
        char const* name;
        uint8 type;
        uint32 itemSize;
        HVariant min, max, def, nominal, step;
        uint32 scaling;
    };
    // Steps are unsigned for the signed integer types too. A flag has no nominal. Text and binary
    // have 0 for limits, step and scaling, and their item size is the length passed in.
    std::vector<Row> const rows = {
        {"U32", 0x14, 4, HVariant(1u), HVariant(9u), HVariant(2u), HVariant(3u), HVariant(1u), 10},
        {"U16", 0x12, 2, HVariant(1u), HVariant(9u), HVariant(2u), HVariant(3u), HVariant(1u), 1},
        {"U8", 0x11, 1, HVariant(1u), HVariant(9u), HVariant(2u), HVariant(3u), HVariant(1u), 1},
        {"S32", 0x24, 4, HVariant(-13801), HVariant(1000), HVariant(0), HVariant(0), HVariant(1u), 100},
        {"S16", 0x22, 2, HVariant(-5), HVariant(5), HVariant(-1), HVariant(0), HVariant(1u), 1},
        {"S8", 0x21, 1, HVariant(-5), HVariant(5), HVariant(-1), HVariant(0), HVariant(1u), 1},
        {"F", 0x34, 4, HVariant(-1.5f), HVariant(1.5f), HVariant(0.5f), HVariant(0.0f), HVariant(0.25f), 1},
        {"B", 0x41, 1, HVariant(0u), HVariant(1u), HVariant(1u), HVariant(), HVariant(1u), 1},
        {"T", 0x50, 12, HVariant(0u), HVariant(0u), HVariant("hello", 5), HVariant(), HVariant(0u), 0},
        {"N", 0x60, 6, HVariant(0u), HVariant(0u), HVariant(0u), HVariant(), HVariant(0u), 0},
    };
    for (uint32 i = 0; i < rows.size(); ++i) {
        Row const& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(i, t.addressIndex(r.name));
        ParameterInfo const& p = t.paramInfo(i);
        EXPECT_EQ(r.name, p.name());
        EXPECT_EQ(calcAddressHash(r.name), p.addressHash());
        EXPECT_EQ(r.type, p.type());
        EXPECT_EQ(r.itemSize, p.itemSize());
        EXPECT_EQ(0x55u, p.attr().userFlags());
        // The pairs hold pointers, so no variant is copied. Contents are compared where the
        // expected value is valid; for an invalid one the type is enough.
        for (auto const& [got, want] : {std::pair{&p.minValue(), &r.min}, std::pair{&p.maxValue(), &r.max},
                                        std::pair{&p.defaultValue(), &r.def}, std::pair{&p.nominalValue(), &r.nominal},
                                        std::pair{&p.stepValue(), &r.step}}) {
            EXPECT_EQ(want->getType(), got->getType());
            if (want->isValid()) {
                EXPECT_FALSE(*want != *got);
            }
        }
        EXPECT_EQ(r.scaling, p.scaling());
        EXPECT_TRUE(p.isValid());
    }
    EXPECT_EQ("cx", t.paramInfo(0).commentX());
    EXPECT_EQ("Level", t.paramInfo(3).paramKind());
    EXPECT_EQ("Knob", t.paramInfo(3).defaultUI());
    // Index 10 is one past the end and yields the shared empty object, so a caller has to test
    // isValid().
    EXPECT_FALSE(t.paramInfo(10).isValid());
    EXPECT_EQ(&ParameterInfo::getEmptyObject(), &t.paramInfo(10));
    EXPECT_EQ(0xFFFFFFFFu, t.addressIndex("Missing"));
    EXPECT_EQ(0xFFFFFFFFu, t.addressIndex(nullptr));
}

TEST(ComponentInfo, ReAddResizeAndCopies) {
    hlib_test::resetHooks();
    ComponentInfo t;
    ASSERT_EQ(0u, t.initialize("T", 1, 1, 1, 128, 64, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, t.addAddressUINT8("A", 0x10000002, 0x20000003, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr,
                                    nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, t.addAddressUINT8("B", 1, 1, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr, nullptr, nullptr, nullptr));
    // Adding A again replaces it in place: it keeps index 0, takes the new type, and the number of
    // addresses stays 2.
    ASSERT_EQ(0u, t.addAddressSINT16("A", 1, 1, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(2u, t.addressNum());
    EXPECT_EQ(0u, t.addressIndex("A"));
    EXPECT_EQ(0x22, t.paramInfo(0).type());
    uint32 index = 9;
    // A refused name sets the index argument to 0. postAddAddress refuses 5 because there are two
    // addresses.
    EXPECT_EQ(PDB_E_ARG, t.preAddAddress(nullptr, index));
    EXPECT_EQ(0u, index);
    EXPECT_EQ(PDB_E_ARG, t.postAddAddress(5));

    ComponentInfo r;
    ASSERT_EQ(0u, r.initialize("R", 1, 1, 1, 128, 64, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, r.addAddressUINT8("A", 0x10000002, 0x20000003, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr,
                                    nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, r.setUniqId(UniqId(77)));
    hlib_test::resetHooks();
    // These are one past the maxima of 128 and 64. A refusal raises a debug break, logs id, name
    // and the counts asked for, and leaves the generation as it was.
    EXPECT_EQ(PDB_E_ARG, r.resize(129, 1, 4));
    EXPECT_EQ(PDB_E_ARG, r.resize(1, 65, 4));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());
    auto const lines = hlib_test::logLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("[E] 77:R 129 1 Component invalid parameter(numX).\n", lines[0].message);
    EXPECT_EQ("[E] 77:R 1 65 Component invalid parameter(numY).\n", lines[1].message);
    EXPECT_EQ(0, r.generation());
    // The third argument becomes the generation, and the sizes are worked out anew from the
    // patterns: 8 * 2 = 16 for X, and 10 / 3 rounded up to 4 for Y.
    EXPECT_EQ(0u, r.resize(8, 10, 4));
    EXPECT_EQ(4, r.generation());
    EXPECT_EQ(16u, r.paramInfo(0).xSize());
    EXPECT_EQ(4u, r.paramInfo(0).ySize());
    // A count of 0 isn't refused but gives 1, the minimum here, so the X size drops to 1 * 2 = 2.
    EXPECT_EQ(0u, r.resize(0, 0, 5));
    EXPECT_EQ(1u, r.numX());
    EXPECT_EQ(1u, r.numY());
    EXPECT_EQ(2u, r.paramInfo(0).xSize());
    ComponentInfo empty;
    EXPECT_EQ(PDB_E_ARG, empty.resize(1, 1, 0));

    // Deep copies; a move leaves the source without addresses but with its identity.
    ComponentInfo copy(r);
    EXPECT_EQ(0u, copy.addressIndex("A"));
    EXPECT_NE(&copy.paramInfo(0), &r.paramInfo(0));
    // Through the reference the object is assigned to itself, which must leave its address in
    // place.
    ComponentInfo& self = copy;
    copy = self;
    EXPECT_EQ(1u, copy.addressNum());
    ComponentInfo moved(std::move(copy));
    EXPECT_EQ(1u, moved.addressNum());
    EXPECT_EQ(0u, copy.addressNum());
    EXPECT_EQ(77u, copy.uniqId().value());
    EXPECT_EQ(0xFFFFFFFFu, copy.addressIndex("A"));
}

TEST(ComponentInfo, RecordBytesAndImport) {
    ComponentInfoRepository& repo = getComponentInfoRepository();
    EXPECT_EQ(&repo, &ComponentInfoRepository::singleton());
    ASSERT_EQ(0u, repo.clear());

    ComponentInfo t;
    ASSERT_EQ(0u, t.initialize("T", 1, 1, 1, 4, 4, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, t.setUniqId(UniqId(5)));
    EXPECT_EQ(96u, t.exportSize());
    // Filled with 0xEE so that a byte the export doesn't write shows up; the unused parts of the
    // record must be zero.
    std::vector<uint8> record(96, 0xEE);
    ASSERT_EQ(0u, t.exportBinary(record.data(), 96));
    // Numbers are stored high byte first, so the id 5 sits in byte 7. The name has bytes 8 to 31,
    // the version ends at byte 35, the two counts take two bytes each from 36, and the user name
    // starts at 40.
    std::vector<uint8> expected = {0x23, 0x43, 0x49, 0x31, 0, 0, 0, 5, 0x54};
    expected.resize(32, 0);
    for (uint8 b : {0, 0, 0, 1, 0, 1, 0, 1}) {
        expected.push_back(b);
    }
    expected.resize(88, 0);
    for (uint8 b : {0, 1, 0, 0, 0, 0, 0, 0}) {
        expected.push_back(b);
    }
    EXPECT_EQ(expected, record);
    hlib_test::resetHooks();
    EXPECT_EQ(PDB_E_ARG, t.exportBinary(record.data(), 95));
    EXPECT_EQ(PDB_E_ARG, t.exportBinary(nullptr, 96));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());

    // Import: the registered type with the record's instance data.
    ASSERT_EQ(0u, repo.addComponentInfo(t));
    ComponentInfo user;
    ASSERT_EQ(0u, user.initialize("T", 1, 1, 1, 4, 4, nullptr, nullptr, nullptr));
    // Same name and version as the registered type, so the record exported from this one leads the
    // import to the registered definition.
    ASSERT_EQ(0u, user.addAddressUINT8("A", 0x10000001, 1, nullptr, nullptr, 0, 9, 1, 0, 1, 1, kAttr, nullptr,
                                       nullptr, nullptr));
    ASSERT_EQ(0u, user.setUniqId(UniqId(0x01020304)));
    // The 60 characters are cut to 47, which with the closing zero fill bytes 40 to 87.
    ASSERT_EQ(0u, user.setUserName(std::string(60, 'u')));
    ASSERT_EQ(0u, user.setAttribute(0xA5A5A5A5));
    ASSERT_EQ(0u, user.resize(3, 2, 0));
    ASSERT_EQ(0u, user.exportBinary(record.data(), 96));
    EXPECT_EQ(std::string(47, 'u'), std::string(reinterpret_cast<char*>(record.data()) + 40));
    ComponentInfo back;
    uint32 count = 9;
    ASSERT_EQ(0u, back.importBinary(record.data(), 96, count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0x01020304u, back.uniqId().value());
    EXPECT_EQ(std::string(47, 'u'), back.userName());
    EXPECT_EQ(0xA5A5A5A5u, back.attribute());
    EXPECT_EQ(3u, back.numX());
    EXPECT_EQ(2u, back.numY());
    EXPECT_EQ(1u, back.addressNum());

    struct Row {
        char const* name;
        std::vector<std::pair<uint32, uint8>> patch;
        uint32 size, result;
    };
    // A patch overwrites one byte of a good record: byte 3 belongs to the magic, 35 is the low
    // byte of the version, and 37 is the low byte of a count, where 5 exceeds the maximum of 4.
    std::vector<Row> const refusals = {
        {"short", {}, 95, PDB_E_ARG},
        {"damaged magic", {{3, '2'}}, 96, PDB_E_BADDATA},
        {"unknown version", {{35, 9}}, 96, PDB_E_NULLOBJECT},
        {"counts outside the type's range", {{37, 5}}, 96, PDB_E_ARG},
    };
    for (Row const& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<uint8> bad = record;
        for (auto const& [at, value] : r.patch) {
            bad[at] = value;
        }
        // The target starts with ten addresses to show whether a refused import touched it. A
        // short size is found before anything changes and leaves all ten; the other faults leave
        // the target empty.
        ComponentInfo target = makeType("Other", 1);
        uint32 n = 9;
        EXPECT_EQ(r.result, target.importBinary(bad.data(), r.size, n));
        EXPECT_EQ(0u, n);
        EXPECT_EQ(r.size < 96 ? 10u : 0u, target.addressNum());
    }

    // A 30-character name is cut to 23 and then names no registered type.
    ComponentInfo longName;
    // The repository keeps the full name, while the record's 24-byte field has room for 23
    // characters and a zero, so the lookup by the cut name fails.
    ASSERT_EQ(0u, longName.initialize("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, longName.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 1, 0, 0, 1, 1, kAttr, nullptr, nullptr,
                                           nullptr));
    ASSERT_EQ(0u, repo.addComponentInfo(longName));
    ASSERT_EQ(0u, longName.exportBinary(record.data(), 96));
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVW", std::string(reinterpret_cast<char*>(record.data()) + 8));
    hlib_test::resetHooks();
    EXPECT_EQ(PDB_E_NULLOBJECT, back.importBinary(record.data(), 96, count));
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[E] ComponentInfo::importBinary - Unknown ComponentInfo found. [name=ABCDEFGHIJKLMNOPQRSTUVW, ver=1]\n",
              hlib_test::logLines()[0].message);
    ASSERT_EQ(0u, repo.clear());
}

TEST(ComponentInfoRepository, Registration) {
    ComponentInfoRepository& repo = ComponentInfoRepository::singleton();
    ASSERT_EQ(0u, repo.clear());
    EXPECT_EQ("Status_1", repo.makeTag("Status", 1));
    hlib_test::resetHooks();
    // A type without addresses isn't valid and can't be registered.
    EXPECT_EQ(PDB_E_ARG, repo.addComponentInfo(ComponentInfo()));
    ASSERT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ("lib/PDB/pdb_ComponentInfoRepository", hlib_test::debugBreaks()[0].file);

    ComponentInfo first = makeType("Status", 1);
    ComponentInfo second;
    ASSERT_EQ(0u, second.initialize("Status", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, second.addAddressUINT8("Only", 1, 1, nullptr, nullptr, 0, 1, 0, 0, 1, 1, kAttr, nullptr, nullptr,
                                         nullptr));
    EXPECT_EQ(0u, repo.addComponentInfo(first));
    // Name and version form the key, whatever the addresses: second is refused although it
    // differs, and the ten addresses show that first stays in place.
    EXPECT_EQ(PDB_E_DUPLICATE, repo.addComponentInfo(second));
    EXPECT_EQ(10u, repo.getComponentInfo("Status", 1).addressNum());
    ComponentInfo v2 = makeType("Status", 2);
    EXPECT_EQ(0u, repo.addComponentInfo(v2));
    EXPECT_TRUE(repo.getComponentInfo("Status", 2).isValid());
    // A lookup that finds nothing returns a type whose isValid() is false, not an error code.
    EXPECT_FALSE(repo.getComponentInfo("Status", 3).isValid());
    EXPECT_FALSE(repo.getComponentInfo("Nothing", 1).isValid());
    EXPECT_EQ(0u, repo.clear());
    EXPECT_FALSE(repo.getComponentInfo("Status", 1).isValid());
}
