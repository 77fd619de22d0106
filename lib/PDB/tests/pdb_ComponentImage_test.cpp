#include "hlib_TestHooks.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_TestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PDB;
using pdb_test::fromHex;
using pdb_test::typeT;

namespace {

ParamAttr const kRecallable(ParamAttr::RECALLABLE, 0);

// "T2" v1: "A" as in T, "B" a UINT8 of 10 elements, "C" SINT32 1 × 1.
ComponentInfo typeT2() {
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("T2", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 255, 7, 0, 1, 1, kRecallable, nullptr,
                                    nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("B", 10, 1, nullptr, nullptr, 0, 255, 1, 0, 1, 1, kRecallable, nullptr,
                                    nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("C", 1, 1, nullptr, nullptr, -100, 100, -1, 0, 1, 1, kRecallable,
                                     nullptr, nullptr, nullptr));
    return t;
}

void registerTypes() {
    ComponentInfoRepository& repo = getComponentInfoRepository();
    (void)repo.clear();
    ASSERT_EQ(0u, repo.addComponentInfo(typeT()));
    ASSERT_EQ(0u, repo.addComponentInfo(typeT2()));
}

// The component part of the one-component #CT1 fixture: #CI1 of UniqId 5, then #PR1 of "A" = 7.
char const kComponentHex[] = "2343493100000005540000000000000000000000000000000000000000000000"
                             "0000000100010001000000000000000000000000000000000000000000000000"
                             "0000000000000000000000000000000000000000000000000001000000000000"
                             "2350523100001100d3d99e8b000000010001000107000000";

struct Built {
    ParameterDBNULL& db = ParameterDBNULL::getNullObject();
    Component comp;

    void make(ComponentInfo t, uint32 uid) {
        ASSERT_EQ(0u, t.setUniqId(UniqId(uid)));
        ASSERT_EQ(0u, t.resize(0, 0, 0));
        ASSERT_EQ(0u, comp.initialize(db, 0, t, nullptr, 0));
    }
    uint32 import(std::vector<uint8> const& image, uint8 attr = 0) {
        // An exact-size copy: a read past the end is a sanitizer failure.
        std::vector<uint8> exact(image);
        return comp.importBinary(db, 0, exact.empty() ? nullptr : exact.data(),
                                 static_cast<uint32>(exact.size()), ImportAttr(attr), 255, 0);
    }
};

void putBE32(std::vector<uint8>& v, size_t at, uint32 value) {
    v[at] = static_cast<uint8>(value >> 24);
    v[at + 1] = static_cast<uint8>(value >> 16);
    v[at + 2] = static_cast<uint8>(value >> 8);
    v[at + 3] = static_cast<uint8>(value);
}

}  // namespace

TEST(ComponentImage, ExportIsByteExact) {
    registerTypes();
    Built b;
    b.make(typeT(), 5);
    std::vector<uint8> const expected = fromHex(kComponentHex);
    ASSERT_EQ(120u, expected.size());
    EXPECT_EQ(120u, b.comp.exportSize());
    std::vector<uint8> out(120, 0xEE);
    ASSERT_EQ(0u, b.comp.exportBinary(out.data(), 120));
    EXPECT_EQ(expected, out);

    // Room for everything but the last byte: refused before writing past it.
    hlib_test::resetHooks();
    std::vector<uint8> small(119);
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 119));
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 100));
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(nullptr, 120));
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 95));

    Built two;
    two.make(typeT2(), 9);
    EXPECT_EQ(96u + 24u + 32u + 24u, two.comp.exportSize());
}

TEST(ComponentImage, TwoAddressExportOf152Bytes) {
    registerTypes();
    ComponentInfo t;
    ASSERT_EQ(0u, t.initialize("T3", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 255, 7, 0, 1, 1, kRecallable, nullptr,
                                    nullptr, nullptr));
    ASSERT_EQ(0u, t.addAddressUINT8("B", 10, 1, nullptr, nullptr, 0, 255, 1, 0, 1, 1, kRecallable, nullptr,
                                    nullptr, nullptr));
    ASSERT_EQ(0u, getComponentInfoRepository().addComponentInfo(t));
    Built b;
    b.make(t, 3);
    ASSERT_EQ(152u, b.comp.exportSize());
    std::vector<uint8> out(152);
    ASSERT_EQ(0u, b.comp.exportBinary(out.data(), 152));
    // The second record follows the first one's padded data.
    EXPECT_EQ(0, std::memcmp(out.data() + 120, "#PR1\x00\x01\x11\x00", 8));
    EXPECT_EQ(fromHex("000a000101010101010101010101"
                      "0000"),
              std::vector<uint8>(out.begin() + 136, out.end()));
    ASSERT_EQ(0u, b.comp.setUInt32(1, 9, 0, 42, 255));
    ASSERT_EQ(0u, b.comp.exportBinary(out.data(), 152));
    Built back;
    back.make(t, 3);
    EXPECT_EQ(0u, back.import(out));
    EXPECT_EQ(42u, back.comp.getUInt32(1, 9, 0, nullptr, 0, nullptr));
}

TEST(ComponentImage, ImportMatchesByHashAndSkipsUnknownAddresses) {
    registerTypes();
    Built src;
    src.make(typeT2(), 9);
    ASSERT_EQ(0u, src.comp.setUInt32(0, 0, 0, 11, 255));
    ASSERT_EQ(0u, src.comp.setUInt32(1, 4, 0, 12, 255));
    ASSERT_EQ(0u, src.comp.setSInt32(2, 0, 0, -13, 255));
    std::vector<uint8> image(src.comp.exportSize());
    ASSERT_EQ(0u, src.comp.exportBinary(image.data(), static_cast<uint32>(image.size())));

    // Record 0 carries an out-of-date index whose hash is that of "C": it fills "C" by hash.
    std::vector<uint8> moved(image);
    size_t const rec0 = 96, rec1 = 96 + 24, rec2 = rec1 + 32;
    moved[rec2 + 5] = 0; // "C" claims index 0, which is "A"
    Built dst;
    dst.make(typeT2(), 9);
    EXPECT_EQ(0u, dst.import(moved));
    EXPECT_EQ(-13, dst.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(11u, dst.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    // A hash no address has: skipped with a warning, the next records still read.
    std::vector<uint8> unknown(image);
    putBE32(unknown, rec0 + 8, 0x12345678);
    Built dst2;
    dst2.make(typeT2(), 9);
    hlib_test::resetHooks();
    EXPECT_EQ(0u, dst2.import(unknown));
    EXPECT_EQ(7u, dst2.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(12u, dst2.comp.getUInt32(1, 4, 0, nullptr, 0, nullptr));
    EXPECT_EQ(-13, dst2.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
    auto const lines = hlib_test::logLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "[W] ComponentInfo::importBinary - Unknown address found. [paramBlockIndex=0, destAddressIndex=3]\n",
        lines[0].message);

    // A record of another type code: the array refuses, the import ends and reports 0.
    std::vector<uint8> retyped(image);
    retyped[rec1 + 6] = 0x21;
    Built dst3;
    dst3.make(typeT2(), 9);
    EXPECT_EQ(0u, dst3.import(retyped));
    EXPECT_EQ(11u, dst3.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(-1, dst3.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
}

TEST(ComponentImage, TypeNameAndRebuild) {
    registerTypes();
    std::vector<uint8> const image = fromHex(kComponentHex);
    Built other;
    other.make(typeT2(), 9);
    ASSERT_EQ(0u, other.comp.setUInt32(0, 0, 0, 99, 255));
    hlib_test::resetHooks();
    EXPECT_EQ(PDB_E_TYPE, other.import(image));
    EXPECT_EQ(99u, other.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[E] AbstractComponent::importBinary - Unknown component. [name=T, ver=1]\n",
              hlib_test::logLines()[0].message);

    EXPECT_EQ(0u, other.import(image, ImportAttr::REBUILD));
    EXPECT_EQ("T", other.comp.componentInfo().name());
    EXPECT_EQ(5u, other.comp.componentInfo().uniqId().value());
    EXPECT_EQ(1u, other.comp.addressNum());
    EXPECT_EQ(7u, other.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    // The record's own version and counts decide, as a type read from it would.
    struct Row {
        char const* name;
        size_t at;
        uint8 value;
        uint32 expected;
    };
    std::vector<Row> const rows = {
        {"version not registered", 35, 2, PDB_E_NULLOBJECT},
        {"X beyond the type", 37, 2, PDB_E_ARG},
        {"Y beyond the type", 39, 3, PDB_E_ARG},
        {"X 0 means the minimum", 37, 0, PDB_OK},
    };
    for (Row const& r : rows) {
        std::vector<uint8> changed(image);
        changed[r.at] = r.value;
        Built same;
        same.make(typeT(), 5);
        ASSERT_EQ(0u, same.comp.setUInt32(0, 0, 0, 1, 255));
        EXPECT_EQ(r.expected, same.import(changed)) << r.name;
        EXPECT_EQ(r.expected == PDB_OK ? 7u : 1u, same.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr)) << r.name;
    }

    // An unregistered type fails before anything changes.
    std::vector<uint8> unregistered(image);
    unregistered[8] = 'U';
    EXPECT_EQ(PDB_E_NULLOBJECT, other.import(unregistered, ImportAttr::REBUILD));
    EXPECT_EQ("T", other.comp.componentInfo().name());
    EXPECT_EQ(PDB_E_ARG, other.import(std::vector<uint8>(image.begin(), image.begin() + 95)));
    EXPECT_EQ(PDB_E_ARG, other.import(std::vector<uint8>()));
}

TEST(ComponentImage, DamagedRecordsEndTheImportAsBadData) {
    registerTypes();
    Built src;
    src.make(typeT2(), 9);
    ASSERT_EQ(0u, src.comp.setUInt32(0, 0, 0, 11, 255));
    std::vector<uint8> image(src.comp.exportSize());
    ASSERT_EQ(0u, src.comp.exportBinary(image.data(), static_cast<uint32>(image.size())));
    size_t const rec1 = 96 + 24;

    struct Row {
        char const* name;
        std::vector<uint8> image;
    };
    std::vector<Row> rows;
    rows.push_back(
        {"fewer than 20 bytes left", std::vector<uint8>(image.begin(), image.begin() + rec1 + 19)});
    rows.push_back({"header but no data", std::vector<uint8>(image.begin(), image.begin() + rec1 + 20)});
    rows.push_back({"data past the end", std::vector<uint8>(image.begin(), image.begin() + rec1 + 31)});
    {
        std::vector<uint8> v(image);
        putBE32(v, rec1 + 12, 0);
        rows.push_back({"item size 0", v});
    }
    {
        std::vector<uint8> v(image);
        putBE32(v, rec1 + 12, 0xFFFFFFFFu);
        rows.push_back({"item size 0xFFFFFFFF", v});
    }
    {
        std::vector<uint8> v(image);
        putBE32(v, rec1 + 16, 0xFFFFFFFFu);
        rows.push_back({"X = Y = 65535 with a few bytes", v});
    }
    {
        std::vector<uint8> v(image);
        v[rec1 + 1] = 'Q';
        rows.push_back({"damaged magic", v});
    }
    {
        std::vector<uint8> v(image);
        v[rec1 + 6] = 0x13;
        rows.push_back({"unknown type code", v});
    }
    for (Row const& r : rows) {
        Built dst;
        dst.make(typeT2(), 9);
        EXPECT_EQ(PDB_E_BADDATA, dst.import(r.image)) << r.name;
        // The record before the damaged one stays imported.
        EXPECT_EQ(11u, dst.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr)) << r.name;
    }
}
