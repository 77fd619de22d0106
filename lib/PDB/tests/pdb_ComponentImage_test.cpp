/*
 * Checks the binary image of a component: its exact bytes, how an import matches records to
 * addresses, and what a damaged or mismatched image leaves behind. Each test first registers its
 * types, because an import looks them up by name and version. It then builds components through
 * Built, exports one, often patches single bytes at known offsets, and imports the result, usually
 * into a newly built component. The layout test uses a detached LocalComponent as the reference
 * for the live one and compares result codes, images and values. The repository and the log hooks
 * are shared state, so they are cleared before they matter.
 */
#include "hlib_HVariant.h"
#include "hlib_TestHooks.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_LocalComponent.h"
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
    // The defaults 7, 1 and -1 differ from one another and from the values the tests set, so a
    // value read back tells whether it came from the type or from an image.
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
    // The repository outlives a single test, so it is cleared before the types are added again. A
    // failed ASSERT in here ends this helper but not the test that called it.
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

// A component tied to the null database, so that images can be tried without a real database
// around it.
struct Built {
    ParameterDBNULL& db = ParameterDBNULL::getNullObject();
    Component comp;

    // The type is taken by value, so the id and the sizes are set on a private copy. Both must be
    // in place before initialize, which creates the component from that copy.
    void make(ComponentInfo t, uint32 uid) {
        ASSERT_EQ(0u, t.setUniqId(UniqId(uid)));
        ASSERT_EQ(0u, t.resize(0, 0, 0));
        ASSERT_EQ(0u, comp.initialize(db, 0, t, nullptr, 0));
    }
    uint32 import(std::vector<uint8> const& image, uint8 attr = 0) {
        // An exact-size copy: a read past the end is a sanitizer failure.
        std::vector<uint8> exact(image);
        // An empty image is passed as a null pointer with size 0. The 255 is the factor given to
        // the imported elements.
        return comp.importBinary(db, 0, exact.empty() ? nullptr : exact.data(),
                                 static_cast<uint32>(exact.size()), ImportAttr(attr), 255, 0);
    }
};

// Writes the most significant byte first, as the image stores its numbers: 0x12345678 becomes 12
// 34 56 78. The caller must leave four bytes from at, since nothing is checked here.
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
    // The image is 96 bytes of component header and one record: a 20-byte record header and one
    // data byte, padded from 21 to 24.
    ASSERT_EQ(120u, expected.size());
    EXPECT_EQ(120u, b.comp.exportSize());
    // The 0xEE fill shows any byte the export leaves unwritten, such as padding, as a mismatch.
    std::vector<uint8> out(120, 0xEE);
    ASSERT_EQ(0u, b.comp.exportBinary(out.data(), 120));
    EXPECT_EQ(expected, out);

    // Room for everything but the last byte: refused before writing past it.
    hlib_test::resetHooks();
    std::vector<uint8> small(119);
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 119));
    // With 100 bytes the 96-byte component header fits but the record after it does not.
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 100));
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(nullptr, 120));
    // One byte less than the component header alone.
    EXPECT_EQ(PDB_E_ARG, b.comp.exportBinary(small.data(), 95));

    Built two;
    two.make(typeT2(), 9);
    // The header, then "A" with 20 + 1 bytes padded to 24, "B" with 20 + 10 padded to 32, and "C"
    // with 20 + 4, which needs no padding: 176 in all.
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
    // 96 for the header, 24 for "A" and 32 for "B", so the second record starts at 96 + 24 = 120.
    ASSERT_EQ(152u, b.comp.exportSize());
    std::vector<uint8> out(152);
    ASSERT_EQ(0u, b.comp.exportBinary(out.data(), 152));
    // The second record follows the first one's padded data.
    EXPECT_EQ(0, std::memcmp(out.data() + 120, "#PR1\x00\x01\x11\x00", 8));
    // Offset 136 is 16 bytes into the second record: X = 10 and Y = 1 as two-byte numbers, ten
    // elements at the default 1, and two bytes of zero padding, which end the image at 152.
    EXPECT_EQ(fromHex("000a000101010101010101010101"
                      "0000"),
              std::vector<uint8>(out.begin() + 136, out.end()));
    // Index 9 is the last of the ten elements, so the import below must read the array to its end.
    // The receiving component starts with 1 there, so 42 can come only from the image.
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
    // None of these values is a default, so an address that an import skips can be told from one
    // that it filled.
    ASSERT_EQ(0u, src.comp.setUInt32(0, 0, 0, 11, 255));
    ASSERT_EQ(0u, src.comp.setUInt32(1, 4, 0, 12, 255));
    ASSERT_EQ(0u, src.comp.setSInt32(2, 0, 0, -13, 255));
    std::vector<uint8> image(src.comp.exportSize());
    ASSERT_EQ(0u, src.comp.exportBinary(image.data(), static_cast<uint32>(image.size())));

    // Record 0 carries an out-of-date index whose hash is that of "C": it fills "C" by hash.
    std::vector<uint8> moved(image);
    // The offsets add up the padded record sizes: 96, then 96 + 24 = 120, then 120 + 32 = 152.
    size_t const rec0 = 96, rec1 = 96 + 24, rec2 = rec1 + 32;
    moved[rec2 + 5] = 0; // "C" claims index 0, which is "A"
    Built dst;
    dst.make(typeT2(), 9);
    EXPECT_EQ(0u, dst.import(moved));
    // The value reaches "C" although its record claims index 0, and "A" keeps the 11 of its own
    // record: the hash decides, not the index.
    EXPECT_EQ(-13, dst.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(11u, dst.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    // A hash no address has: skipped with a warning, the next records still read.
    std::vector<uint8> unknown(image);
    // The hash takes bytes 8 to 11 of a record, after the magic, the index and the type code.
    putBE32(unknown, rec0 + 8, 0x12345678);
    Built dst2;
    dst2.make(typeT2(), 9);
    // The hooks are reset after the component is built, so the log holds the lines of the import
    // alone.
    hlib_test::resetHooks();
    EXPECT_EQ(0u, dst2.import(unknown));
    // "A" stays at its default 7 instead of the 11 in the skipped record.
    EXPECT_EQ(7u, dst2.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(12u, dst2.comp.getUInt32(1, 4, 0, nullptr, 0, nullptr));
    EXPECT_EQ(-13, dst2.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
    auto const lines = hlib_test::logLines();
    // The index 3 in the message equals the number of addresses in "T2", one past the last valid
    // index, and so means that no address matched.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "[W] ComponentInfo::importBinary - Unknown address found. [paramBlockIndex=0, destAddressIndex=3]\n",
        lines[0].message);

    // A record of another type code: the array refuses, the import ends and reports 0.
    std::vector<uint8> retyped(image);
    // Byte 6 of a record is its type code. 0x21 is a known code, so the record itself is well
    // formed and merely does not suit the UINT8 array of "B".
    retyped[rec1 + 6] = 0x21;
    Built dst3;
    dst3.make(typeT2(), 9);
    EXPECT_EQ(0u, dst3.import(retyped));
    EXPECT_EQ(11u, dst3.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    // The record of "C" follows the refused one and is no longer read, so the default -1 stays
    // instead of -13.
    EXPECT_EQ(-1, dst3.comp.getSInt32(2, 0, 0, nullptr, 0, nullptr));
}

TEST(ComponentImage, TypeNameAndRebuild) {
    registerTypes();
    std::vector<uint8> const image = fromHex(kComponentHex);
    Built other;
    other.make(typeT2(), 9);
    // A value that is neither a default nor in the image, to show that the refused import changed
    // nothing.
    ASSERT_EQ(0u, other.comp.setUInt32(0, 0, 0, 99, 255));
    hlib_test::resetHooks();
    EXPECT_EQ(PDB_E_TYPE, other.import(image));
    EXPECT_EQ(99u, other.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[E] AbstractComponent::importBinary - Unknown component. [name=T, ver=1]\n",
              hlib_test::logLines()[0].message);

    // With REBUILD the same image is accepted: the component takes over type "T" and UniqId 5 from
    // it, and goes from three addresses to one.
    EXPECT_EQ(0u, other.import(image, ImportAttr::REBUILD));
    EXPECT_EQ("T", other.comp.componentInfo().name());
    EXPECT_EQ(5u, other.comp.componentInfo().uniqId().value());
    EXPECT_EQ(1u, other.comp.addressNum());
    EXPECT_EQ(7u, other.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr));

    // The record's own version and counts decide, as a type read from it would.
    struct Row {
        char const* name;
        // Offset of the patched byte in the image: the low byte of the version, of X or of Y in
        // the component header.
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
        // The default and the image both hold 7, so the value is first set to 1. Otherwise a
        // refused import could not be told from a completed one.
        ASSERT_EQ(0u, same.comp.setUInt32(0, 0, 0, 1, 255));
        EXPECT_EQ(r.expected, same.import(changed)) << r.name;
        EXPECT_EQ(r.expected == PDB_OK ? 7u : 1u, same.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr)) << r.name;
    }

    // An unregistered type fails before anything changes.
    std::vector<uint8> unregistered(image);
    // Offset 8 is where the type name starts, so "T" becomes "U", which the repository does not
    // hold.
    unregistered[8] = 'U';
    EXPECT_EQ(PDB_E_NULLOBJECT, other.import(unregistered, ImportAttr::REBUILD));
    EXPECT_EQ("T", other.comp.componentInfo().name());
    // 95 bytes are one too few for the component header, so nothing of the image can be used.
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
    // The damage goes into the second record, at offset 120, so that one intact record always
    // comes before it.
    size_t const rec1 = 96 + 24;

    struct Row {
        char const* name;
        std::vector<uint8> image;
    };
    std::vector<Row> rows;
    rows.push_back(
        {"fewer than 20 bytes left", std::vector<uint8>(image.begin(), image.begin() + rec1 + 19)});
    rows.push_back({"header but no data", std::vector<uint8>(image.begin(), image.begin() + rec1 + 20)});
    // The record has 20 bytes of header and 10 of data, padded to 32. With 31 bytes left just one
    // padding byte is missing, and the record still counts as cut off.
    rows.push_back({"data past the end", std::vector<uint8>(image.begin(), image.begin() + rec1 + 31)});
    {
        std::vector<uint8> v(image);
        putBE32(v, rec1 + 12, 0);
        rows.push_back({"item size 0", v});
    }
    {
        std::vector<uint8> v(image);
        // The largest 32-bit item size: a total computed from it in 32 bits could wrap to a small
        // number and seem to fit.
        putBE32(v, rec1 + 12, 0xFFFFFFFFu);
        rows.push_back({"item size 0xFFFFFFFF", v});
    }
    {
        std::vector<uint8> v(image);
        // The four bytes cover X and Y together. 65535 × 65535 is 4294836225, which still fits in
        // 32 bits but lies far beyond the bytes that remain.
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
        // Unlike the known but unsuitable code 0x21 in the matching test, which ends the import
        // with 0, an unknown code makes the record bad data.
        v[rec1 + 6] = 0x13;
        rows.push_back({"unknown type code", v});
    }
    for (Row const& r : rows) {
        // A new component for each row, so that the 11 checked below cannot be left over from an
        // earlier row.
        Built dst;
        dst.make(typeT2(), 9);
        EXPECT_EQ(PDB_E_BADDATA, dst.import(r.image)) << r.name;
        // The record before the damaged one stays imported.
        EXPECT_EQ(11u, dst.comp.getUInt32(0, 0, 0, nullptr, 0, nullptr)) << r.name;
    }
}

namespace {

// As an address's X size it follows the component's X count, and as its Y size the Y count. In a
// component of 11 by 3, "Bits" is 11 by 1, "Text" 1 by 3 and "Gain" 11 by 3.
constexpr uint32 kPerX = 0x10000001u;

// "L" v1 (X 1..16, Y 1..4): a bit per X (11 of them leave 5 unused bits), a 5-byte text per Y
// (stride 8), a SINT16 per X and Y, a non-volatile UINT8 and a FLOAT that is not recallable.
ComponentInfo typeL() {
    ComponentInfo t;
    // "Vol" alone gets this attribute, so an import restricted to non-volatile addresses has
    // exactly one to admit and four to pass over.
    ParamAttr const nonVolatile(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
    EXPECT_EQ(0u, t.initialize("L", 1, 1, 1, 16, 4, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressBOOL("Bits", kPerX, 1, nullptr, nullptr, 0, 1, 1, kRecallable, nullptr, nullptr,
                                   nullptr));
    EXPECT_EQ(0u, t.addAddressSTRING("Text", 1, kPerX, nullptr, nullptr, 5, "ab", kRecallable, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT16("Gain", kPerX, kPerX, nullptr, nullptr, -500, 500, 3, 0, 1, 1,
                                     kRecallable, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("Vol", 1, 1, nullptr, nullptr, 0, 255, 4, 0, 1, 1, nonVolatile, nullptr,
                                    nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressFLOAT("Non", 1, 1, nullptr, nullptr, -1.0f, 1.0f, 0.5f, 0.0f, 0.1f, 1,
                                    ParamAttr(0, 0), nullptr, nullptr, nullptr));
    return t;
}

// The buffer has exactly the size the component reports, so the export has no spare room to write
// into.
std::vector<uint8> exportOf(IComponent const& c) {
    std::vector<uint8> image(c.exportSize());
    EXPECT_EQ(0u, c.exportBinary(image.data(), static_cast<uint32>(image.size())));
    return image;
}

// Every value of the component, address by address (detached arrays keep no factors).
std::vector<std::string> valuesOf(IComponent const& c) {
    std::vector<std::string> out;
    for (uint32 a = 0; a < c.addressNum(); ++a) {
        ParameterInfo const& info = c.paramInfo(a);
        // The sizes come from the array itself and not from the component, because one array can
        // have sizes of its own after duplicate.
        for (uint32 x = 0; x < info.xSize(); ++x) {
            for (uint32 y = 0; y < info.ySize(); ++y) {
                HVariant v;
                // The result code goes into the text too, so a read that fails on one side alone
                // shows up as a difference.
                uint32 const r = c.getVariant(v, a, x, y, nullptr, 0);
                std::string const value =
                    v.getType() == HVariant::STR ? std::string(v.toString()) : std::to_string(v.toFloat());
                out.push_back(std::to_string(a) + "," + std::to_string(x) + "," + std::to_string(y) + "=" +
                              std::to_string(r) + ":" + value);
            }
        }
    }
    return out;
}

// The same image and attribute into the live component and into a detached copy taken before
// (which reads every record through its arrays): the same result, image and values after.
void importsAsDetached(Component& live, std::vector<uint8> const& image, uint8 attr,
                       std::string const& what) {
    SCOPED_TRACE(what + " attr " + std::to_string(attr));
    // Both sides must start from the same values, so the reset comes before the copy. It also sets
    // the factors to 255, so a 77 found afterwards comes from the import.
    ASSERT_EQ(0u, live.setDefault(255));
    LocalComponent detached(live);
    std::vector<uint8> exact(image);
    ParameterDBNULL& db = ParameterDBNULL::getNullObject();
    uint32 const size = static_cast<uint32>(exact.size());
    EXPECT_EQ(detached.importBinary(db, 0, exact.data(), size, ImportAttr(attr), 77, 0),
              live.importBinary(db, 0, exact.data(), size, ImportAttr(attr), 77, 0));
    EXPECT_EQ(exportOf(detached), exportOf(live));
    EXPECT_EQ(valuesOf(detached), valuesOf(live));
    // Every element of an admitted address whose record has the array's sizes took the factor.
    size_t at = 96;
    // Walks the records beside the addresses. This relies on record a belonging to address a,
    // which holds for the unchanged record order of an export of the same type.
    for (uint32 a = 0; a < live.addressNum(); ++a) {
        ParameterInfo const& info = live.paramInfo(a);
        uint32 const x = (uint32(image[at + 16]) << 8) | image[at + 17];
        uint32 const y = (uint32(image[at + 18]) << 8) | image[at + 19];
        // Only NON_VOLATILE_ONLY restricts the import here. With the other two attributes all
        // addresses are admitted, even "Non", which is not recallable.
        bool const admitted = attr != ImportAttr::NON_VOLATILE_ONLY || info.attr().isNonVolatile();
        if (admitted && x == info.xSize() && y == info.ySize()) {
            for (uint32 i = 0; i < x; ++i) {
                for (uint32 j = 0; j < y; ++j) {
                    EXPECT_EQ(77, live.getFactor(a, i, j)) << a << "," << i << "," << j;
                }
            }
        }
        // The step uses the record's own X and Y, since the live array may have others. "Gain" at
        // 11 by 3 has 66 data bytes, padded to 68, so its record takes 88 bytes.
        at += 20 + calcTotalSize(image[at + 6], info.itemSize(), x * y);
    }
}

// The live component's image and import after each change of its arrays' layout, against a
// detached copy; a stale layout reads or writes freed memory under the sanitizers.
void agreesWithDetached(Component& live, std::string const& what) {
    SCOPED_TRACE(what);
    // The copy is taken before the imports below change the live component.
    LocalComponent const detached(live);
    std::vector<uint8> const image = exportOf(live);
    EXPECT_EQ(detached.exportSize(), live.exportSize());
    EXPECT_EQ(exportOf(detached), image);

    // Another component's values: every text, bit and number differs.
    Built other;
    other.make(typeL(), 4);
    uint32 const numX = live.componentInfo().numX();
    // The other component gets the live one's sizes, so that its records fit the live arrays,
    // except for an array that was given different sizes by itself.
    ASSERT_EQ(0u, other.comp.resizeComponent(numX, live.componentInfo().numY(), false, 255));
    for (uint32 a = 0; a < other.comp.addressNum(); ++a) {
        ParameterInfo const& info = other.comp.paramInfo(a);
        for (uint32 x = 0; x < info.xSize(); ++x) {
            for (uint32 y = 0; y < info.ySize(); ++y) {
                // Mixes address, X and Y so that neighbours differ: "Gain" at 10, 2 gives 62 + 70
                // + 2 = 134 and so the value 34.
                uint32 const k = a * 31 + x * 7 + y;
                // "Non" ranges from -1 to 1, so it gets a fixed -0.25. For the others a remainder
                // of 0 is replaced by 1.
                float const number = a == 4 ? -0.25f : float(k % 100 == 0 ? 1 : k % 100);
                (void)(a == 1 ? other.comp.setString(a, x, y, std::to_string(k * 101).c_str(), 9)
                              : other.comp.setVariant(a, x, y, HVariant(number), 9));
            }
        }
    }
    std::vector<uint8> const changed = exportOf(other.comp);
    // With X = 11 the patched byte is 96 + 20 + 1 = 117, where three bits are in use and five are
    // not. All eight are set, the used ones too; with X = 16 no bit is unused.
    std::vector<uint8> unusedBits(changed);
    // The last byte of "Bits": its unused low bits set in the image.
    unusedBits[96 + 20 + (numX - 1) / 8] |= 0xFF;
    for (uint8 attr : {uint8(0), uint8(ImportAttr::NON_RECALLABLE), uint8(ImportAttr::NON_VOLATILE_ONLY)}) {
        importsAsDetached(live, changed, attr, "changed values");
        importsAsDetached(live, unusedBits, attr, "unused bits set");
        importsAsDetached(live, image, attr, "own image");
    }
}

}  // namespace

TEST(ComponentImage, LayoutChangesReachTheImagePaths) {
    registerTypes();
    ASSERT_EQ(0u, getComponentInfoRepository().addComponentInfo(typeL()));
    Built b;
    b.make(typeL(), 4);
    // 11 is not a multiple of 8, so "Bits" ends in a partly used byte.
    ASSERT_EQ(0u, b.comp.resizeComponent(11, 3, false, 255));
    ASSERT_EQ(0u, b.comp.setString(1, 0, 2, "xyz", 1));
    // The last element of "Gain" at 11 by 3, the one farthest from the start of the array, where a
    // wrong row stride shows.
    ASSERT_EQ(0u, b.comp.setSInt32(2, 10, 2, -77, 2));
    ASSERT_EQ(0u, b.comp.setBool(0, 9, 0, false, 3));
    agreesWithDetached(b.comp, "after a resize");

    // X grows while Y shrinks, so values that are kept must move to new places, and those at Y = 2
    // drop out.
    ASSERT_EQ(0u, b.comp.resizeComponent(14, 2, true, 5));
    agreesWithDetached(b.comp, "after a resize that keeps values");

    // One array takes a source of other sizes: its storage moves while the component's sizes stay.
    LocalComponent smaller(b.comp);
    ASSERT_EQ(0u, smaller.resizeComponent(5, 4, true, 255));
    // Y = 3 does not exist in the live component, which has Y = 2. Reading 123 back there proves
    // that the array took over the source's sizes.
    ASSERT_EQ(0u, smaller.setSInt32(2, 4, 3, 123, 255));
    ASSERT_EQ(0u, b.comp.duplicate(2, smaller, 6));
    ASSERT_EQ(5u, b.comp.paramInfo(2).xSize());
    EXPECT_EQ(123, b.comp.getSInt32(2, 4, 3, nullptr, 0, nullptr));
    agreesWithDetached(b.comp, "after one array took other sizes");

    // REBUILD recreates every array from the image's type.
    Built sized;
    // Built at the type's largest sizes, so "Gain" has to go from 5 by 4 to 16 by 4 and the other
    // arrays have to grow as well.
    sized.make(typeL(), 4);
    ASSERT_EQ(0u, sized.comp.resizeComponent(16, 4, false, 255));
    std::vector<uint8> const big = exportOf(sized.comp);
    ASSERT_EQ(0u, b.import(big, ImportAttr::REBUILD));
    ASSERT_EQ(16u, b.comp.paramInfo(2).xSize());
    agreesWithDetached(b.comp, "after a rebuild");
}

TEST(ComponentImage, ImportSafeElementsKeepTheirValues) {
    registerTypes();
    ASSERT_EQ(0u, getComponentInfoRepository().addComponentInfo(typeL()));
    Built src;
    src.make(typeL(), 4);
    ASSERT_EQ(0u, src.comp.resizeComponent(11, 3, false, 255));
    for (uint32 x = 0; x < 11; ++x) {
        // Gives 100 to 110 along X, so each element read back tells which source element it came
        // from.
        ASSERT_EQ(0u, src.comp.setSInt32(2, x, 1, int32(x) + 100, 255));
    }
    std::vector<uint8> const image = exportOf(src.comp);

    Built dst;
    dst.make(typeL(), 4);
    ASSERT_EQ(0u, dst.comp.resizeComponent(11, 3, false, 255));
    ASSERT_EQ(0u, dst.comp.setImportSafeFlag(2, 4, 1, true));
    EXPECT_EQ(0u, dst.import(image));
    // The flagged element keeps its default 3 instead of taking 104, while its neighbour below
    // takes 105: the flag works on single elements.
    EXPECT_EQ(3, dst.comp.getSInt32(2, 4, 1, nullptr, 0, nullptr));
    EXPECT_EQ(255, dst.comp.getFactor(2, 4, 1));
    EXPECT_EQ(105, dst.comp.getSInt32(2, 5, 1, nullptr, 0, nullptr));

    // Cleared again, and after a resize that carries a flag, the import follows the flags.
    ASSERT_EQ(0u, dst.comp.setImportSafeFlag(2, 4, 1, false));
    // 9 is neither the default nor the image's 104, so the next check can tell an import from a
    // reset.
    ASSERT_EQ(0u, dst.comp.setSInt32(2, 4, 1, 9, 255));
    EXPECT_EQ(0u, dst.import(image));
    EXPECT_EQ(104, dst.comp.getSInt32(2, 4, 1, nullptr, 0, nullptr));
    ASSERT_EQ(0u, dst.comp.setAllImportSafeFlag(true));
    // The flag holds off imports only. A direct set still goes through, which is why 9 is there to
    // be kept.
    ASSERT_EQ(0u, dst.comp.setSInt32(2, 6, 1, 9, 255));
    EXPECT_EQ(0u, dst.import(image));
    EXPECT_EQ(9, dst.comp.getSInt32(2, 6, 1, nullptr, 0, nullptr));
    // All flags are cleared first, so that the one set next is the only one the resize has to
    // carry.
    ASSERT_EQ(0u, dst.comp.setAllImportSafeFlag(false));
    ASSERT_EQ(0u, dst.comp.setImportSafeFlag(2, 7, 1, true));
    // The sizes stay the same, but the values and flags are asked to be kept, so the flag has to
    // survive the resize itself.
    ASSERT_EQ(0u, dst.comp.resizeComponent(11, 3, true, 255));
    ASSERT_TRUE(dst.comp.getImportSafeFlag(2, 7, 1));
    ASSERT_EQ(0u, dst.comp.setSInt32(2, 7, 1, 9, 255));
    EXPECT_EQ(0u, dst.import(image));
    EXPECT_EQ(9, dst.comp.getSInt32(2, 7, 1, nullptr, 0, nullptr));
    // The neighbour takes 108, so the resize did not spread the flag.
    EXPECT_EQ(108, dst.comp.getSInt32(2, 8, 1, nullptr, 0, nullptr));
}
