/*
 * Exercises a parameter database that keeps components in numbered slots, writes them to one
 * binary image and takes them back from it. registerTypes runs first in each test, because adding
 * by name and importing look types up in a repository that the tests share. The helpers then fill
 * a database, export it with exportOf and feed whole or damaged bytes back through importInto.
 * Tables of named rows cover refused calls, and the debug breaks recorded by the hooks show which
 * kinds of refusal are also reported.
 */
#include "hlib_TestHooks.h"
#include "pdb_Component.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ComponentNULL.h"
#include "pdb_Defs.h"
#include "pdb_LocalComponent.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_ParameterDBNULL.h"
#include "pdb_TestTypes.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace PDB;
using pdb_test::fromHex;
using pdb_test::typeT;

namespace {

ParamAttr const kRecallable(ParamAttr::RECALLABLE, 0);

// One component "T" v1 (X, Y 1..1, UINT8 "A" = 7) of UniqId 5, tag 0.
char const kImageHex[] = "2343543100000000000000010000001023434931000000055400000000000000"
                         "0000000000000000000000000000000000000001000100010000000000000000"
                         "0000000000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000010000000000002350523100001100d3d99e8b00000001"
                         "0001000107000000";

// "W" v2: X 1..8 by Y 1..4; "U" SINT16 X × Y (default -2), "N" a text of 6 bytes per X (default "n").
ComponentInfo typeW() {
    // Checked with EXPECT, because the ASSERT macros return without a value and compile only in
    // void functions. After a failed step the half-built type still goes to the caller.
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("W", 2, 1, 1, 8, 4, nullptr, nullptr, nullptr));
    // A size of 0x10000001 follows the component's own count: the tests below read an xSize of 2
    // from a component 2 wide and of 4 after a resize to 4.
    EXPECT_EQ(0u, t.addAddressSINT16("U", 0x10000001, 0x10000001, nullptr, nullptr, -90, 90, -2, 0, 1, 1,
                                     kRecallable, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSTRING("N", 0x10000001, 1, nullptr, nullptr, 6, "n", kRecallable, nullptr,
                                     nullptr, nullptr));
    return t;
}

void registerTypes() {
    // The repository outlives a single test, so it is emptied before the two types go in. A failed
    // ASSERT leaves only this function, and the calling test runs on without the types.
    ComponentInfoRepository& repo = getComponentInfoRepository();
    (void)repo.clear();
    ASSERT_EQ(0u, repo.addComponentInfo(typeT()));
    ASSERT_EQ(0u, repo.addComponentInfo(typeW()));
}

std::vector<uint8> exportOf(IParameterDB const& db) {
    // The buffer gets exactly the size the database announces. The last argument of exportBinary
    // is the tag, stored right after the first four header bytes.
    std::vector<uint8> out(db.exportBinarySize());
    EXPECT_EQ(0u, db.exportBinary(out.data(), static_cast<uint32>(out.size()), 0));
    return out;
}

// An exact-size copy, so that a read past the end is a sanitizer failure.
uint32 importInto(LocalParameterDB& db, std::vector<uint8> const& image, uint8 attr) {
    std::vector<uint8> exact(image);
    // data() of an empty vector may or may not be null, so the null is passed explicitly and the
    // empty image has one defined form.
    return db.importBinary(exact.empty() ? nullptr : exact.data(), static_cast<uint32>(exact.size()),
                           ImportAttr(attr), 255);
}

// T of uid 5 and W of uid 9 at 3 by 2 with a few values set.
void fillTwo(LocalParameterDB& db) {
    ASSERT_EQ(0u, db.initialize(4, "Two"));
    // W goes in first and gets slot 0, T gets slot 1, although T has the lower uniq id. Images are
    // ordered by uniq id, so a rebuilt database holds the two the other way round.
    ASSERT_EQ(0u, db.addComponent(UniqId(9), "W", 2, 3, 2, 0));
    ASSERT_EQ(0u, db.addComponent(UniqId(5), typeT()));
    // The arguments are slot, address, x, y, value and factor. Position (2, 1) is the last one of
    // a 3 by 2 component, and "abcdef" below uses all 6 bytes that N has.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 2, 1, 77, 255));
    ASSERT_EQ(0u, db.setString(0, 1, 1, 0, "abcdef", 255));
    ASSERT_EQ(0u, db.setUInt32(1, 0, 0, 0, 200, 255));
}

}  // namespace

TEST(LocalParameterDB, FixtureImageExportsAndImportsExactly) {
    registerTypes();
    std::vector<uint8> const fixture = fromHex(kImageHex);
    // 12 bytes of header, 4 for one offset and 120 for the record of T make 136.
    ASSERT_EQ(136u, fixture.size());

    LocalParameterDB db;
    ASSERT_EQ(0u, db.initialize(7, "Fix"));
    ASSERT_EQ(0u, db.addComponent(UniqId(5), typeT()));
    EXPECT_EQ(136u, db.exportBinarySize());
    EXPECT_EQ(fixture, exportOf(db));

    LocalParameterDB rebuilt;
    // A different instance id and name than db has. Equal images from both show that neither of
    // the two is part of the image.
    ASSERT_EQ(0u, rebuilt.initialize(8, "Re"));
    EXPECT_EQ(0u, importInto(rebuilt, fixture, ImportAttr::REBUILD));
    EXPECT_EQ(1u, rebuilt.componentNum());
    EXPECT_EQ(5u, rebuilt.uniqId(0).value());
    EXPECT_EQ(7u, rebuilt.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(fixture, exportOf(rebuilt));

    // Moved away from 7 first, so that the 7 read after the import can only come from the image.
    // Uid 5 is already there, so the import needs no REBUILD.
    ASSERT_EQ(0u, db.setUInt32(0, 0, 0, 0, 3, 255));
    EXPECT_EQ(0u, importInto(db, fixture, 0));
    EXPECT_EQ(7u, db.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(fixture, exportOf(db));

    // An empty database's image is its 12-byte header.
    LocalParameterDB empty;
    EXPECT_EQ(fromHex("234354310000000000000000"), exportOf(empty));
}

TEST(LocalParameterDB, CopiesKeepIndicesAndCountTheNullCopy) {
    registerTypes();
    LocalParameterDB src;
    ASSERT_EQ(0u, src.initialize(6, "Src"));
    ASSERT_EQ(0u, src.addComponent(UniqId(30), typeT()));
    ASSERT_EQ(0u, src.addComponent(UniqId(20), typeT()));
    ASSERT_EQ(0u, src.addComponent(UniqId(10), typeT()));
    ASSERT_EQ(0u, src.setUInt32(1, 0, 0, 0, 21, 255));
    // Removal empties slot 2 but does not shorten the slot list, which leaves 2 components in 3
    // slots and the indices of the others unchanged.
    ASSERT_EQ(0u, src.removeComponent(UniqId(10)));
    EXPECT_EQ(2u, src.componentNum());
    EXPECT_EQ(3u, src.componentIndexNum());

    LocalParameterDB copy(src);
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(6u, copy.instanceId());
    EXPECT_EQ("Src", copy.name());
    EXPECT_EQ(3u, copy.componentIndexNum());
    // The copy makes a component for each source slot, the empty one included, so it counts 3
    // where the source counts 2. That entry has an invalid uniq id, and a lookup with an invalid
    // id finds it at index 2.
    EXPECT_EQ(3u, copy.componentNum());
    EXPECT_FALSE(copy.uniqId(2).isValid());
    EXPECT_EQ(2u, copy.getComponentIndex(UniqId()));
    EXPECT_EQ(1u, copy.getComponentIndex(UniqId(20)));
    EXPECT_EQ(21u, copy.getUInt32(1, 0, 0, 0, nullptr, 0, nullptr));

    // The copy recalls into its source index by index.
    ASSERT_EQ(0u, copy.setUInt32(1, 0, 0, 0, 99, 255));
    EXPECT_EQ(0u, src.recall(1, copy, ImportAttr(0), 255));
    EXPECT_EQ(99u, src.getUInt32(1, 0, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(0u, copy.setUInt32(0, 0, 0, 0, 98, 255));
    // An id taken from the copy also fits the source, because the copy took over its name,
    // instance id and slot order. Uid 30 is in slot 0 of both.
    EXPECT_EQ(0u, src.recall(copy.getAddressId(UniqId(30), "A"), copy, ImportAttr(0), 255));
    EXPECT_EQ(98u, src.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    // Slot 2 of the source is empty: the null component's answer ends the whole recall.
    EXPECT_EQ(0u, src.recall(copy, ImportAttr(0), 255));

    // A source without slots clears the copy and leaves its identity.
    LocalParameterDB none;
    copy = none;
    EXPECT_EQ(0u, copy.componentIndexNum());
    EXPECT_EQ(6u, copy.instanceId());
    EXPECT_EQ("Src", copy.name());
    // With nothing to take over, a new object stays uninitialised, while the assignment above left
    // an identity that was already there.
    LocalParameterDB fresh(none);
    EXPECT_FALSE(fresh.isValid());
    LocalParameterDB fromNull(ParameterDBNULL::getNullObject());
    EXPECT_FALSE(fromNull.isValid());
}

TEST(LocalParameterDB, AddRemoveAndResize) {
    registerTypes();
    LocalParameterDB db;
    ASSERT_EQ(0u, db.initialize(2, "Db"));
    ASSERT_EQ(0u, db.addComponent(UniqId(1), typeT()));
    // The numbers after the type name are version, X count, Y count and generation. The name and
    // version are looked up in the repository; the overload used for uid 1 gets the type itself.
    ASSERT_EQ(0u, db.addComponent(UniqId(2), "W", 2, 2, 2, 3));
    ASSERT_EQ(0u, db.addComponent(UniqId(3), typeT()));
    EXPECT_EQ(3, db.generation(1));
    // Adding a component fills in the defaults, -2 for U and "n" for N. LocalComponent::initialize
    // by itself leaves zeros, as the LocalComponent test shows.
    EXPECT_EQ(-2, db.getSInt32(1, 0, 1, 1, nullptr, 0, nullptr));
    HVariant v;
    ASSERT_EQ(0u, db.getVariant(v, 1, 1, 1, 0, nullptr, 0));
    EXPECT_STREQ("n", v.toString());

    hlib_test::resetHooks();
    struct Row {
        char const* name;
        uint32 result, expected;
    };
    ComponentInfo badText;
    ASSERT_EQ(0u, badText.initialize("Bad", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    // A text of 0 bytes is accepted by the type, but no array can be made for it. That gives a
    // failure which comes only after the slot has been added.
    ASSERT_EQ(0u, badText.addAddressSTRING("S", 1, 1, nullptr, nullptr, 0, "", kRecallable, nullptr, nullptr,
                                           nullptr));
    // The calls run while this table is built, from top to bottom, since braced initialisers are
    // evaluated in order. Each row therefore sees the database as the rows above left it, and the
    // loop only compares stored results.
    std::vector<Row> const rows = {
        {"duplicate uniq id", db.addComponent(UniqId(2), typeT()), PDB_E_ARG},
        {"invalid type", db.addComponent(UniqId(8), ComponentInfo()), PDB_E_ARG},
        {"null type name", db.addComponent(UniqId(8), nullptr, 1, 1, 1, 0), PDB_E_ARG},
        {"negative generation", db.addComponent(UniqId(8), "W", 2, 1, 1, -1), PDB_E_ARG},
        {"unregistered type", db.addComponent(UniqId(8), "W", 3, 1, 1, 0), PDB_E_NOTREGISTERED},
        {"counts outside the type", db.addComponent(UniqId(8), "W", 2, 9, 1, 0), PDB_E_ARG},
        {"arrays cannot be made", db.addComponent(UniqId(8), badText), PDB_E_BADDATA},
        {"remove an absent uid", db.removeComponent(UniqId(44)), PDB_E_ARG},
        {"resize an index without component", db.resizeComponent(7, 1, 1, true, 255), PDB_E_ARG},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.expected, r.result) << r.name;
    }
    // The failed initialisation appended a slot and left it empty.
    EXPECT_EQ(4u, db.componentIndexNum());
    EXPECT_EQ(3u, db.componentNum());
    EXPECT_FALSE(db._getComponent(3).isValid());

    // Nothing moves up into slot 1: uid 3 keeps index 2, and the emptied slot answers with the
    // shared null component.
    ASSERT_EQ(0u, db.removeComponent(UniqId(2)));
    EXPECT_EQ(0u, db.getComponentIndex(UniqId(1)));
    EXPECT_EQ(2u, db.getComponentIndex(UniqId(3)));
    EXPECT_EQ(&ComponentNULL::getNullObject(), &db._getComponent(1));
    // Slots 1 and 3 are both empty at this point, and the new component takes the lower one.
    ASSERT_EQ(0u, db.addComponent(UniqId(4), "W", 2, 3, 2, 0));
    EXPECT_EQ(1u, db.getComponentIndex(UniqId(4)));

    // Resize with keep: defaults, then the old values where old and new overlap.
    ASSERT_EQ(0u, db.setSInt32(1, 0, 2, 1, 50, 255));
    ASSERT_EQ(0u, db.setSInt32(1, 0, 0, 0, 51, 255));
    // From 3 by 2 to 4 by 1: (0, 0) lies in both and keeps 51, (3, 0) is new and reads -2, and the
    // 50 at (2, 1) is lost because there is no y of 1 any more.
    ASSERT_EQ(0u, db.resizeComponent(1, 4, 1, true, 255));
    EXPECT_EQ(4u, db.componentInfo(1).numX());
    EXPECT_EQ(1u, db.componentInfo(1).numY());
    EXPECT_EQ(51, db.getSInt32(1, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(-2, db.getSInt32(1, 0, 3, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(db.checkPosRange(1, 0, 2, 1));
    ASSERT_EQ(0u, db.resizeComponent(1, 4, 1, false, 255));
    EXPECT_EQ(-2, db.getSInt32(1, 0, 0, 0, nullptr, 0, nullptr));
    // W allows at most 8 in X, so 9 is refused and the component keeps its 4.
    EXPECT_EQ(PDB_E_ARG, db.resizeComponent(1, 9, 1, true, 255));
    EXPECT_EQ(4u, db.componentInfo(1).numX());

    // The resized counts travel with the image.
    LocalParameterDB back;
    ASSERT_EQ(0u, back.initialize(2, "Db"));
    ASSERT_EQ(0u, importInto(back, exportOf(db), ImportAttr::REBUILD));
    // W allows 1 to 8 in X, so the 4 can only come from the image. The index is looked up because
    // a rebuild assigns slots in uniq id order.
    EXPECT_EQ(4u, back.paramInfo(back.getComponentIndex(UniqId(4)), 0).xSize());
}

TEST(LocalParameterDB, ImagesOrderSkipAndFail) {
    registerTypes();
    LocalParameterDB db;
    fillTwo(db);
    // Slots hold uid 9 then 5; the image lists 5 first.
    std::vector<uint8> const image = exportOf(db);
    ASSERT_GE(image.size(), 20u);
    // Two offsets follow the header, so the first record starts at 12 + 2 * 4 = 20, or 0x14. The
    // record of T takes 120 bytes, which puts the record of W at 140, or 0x8c.
    EXPECT_EQ(fromHex("00000014"), std::vector<uint8>(image.begin() + 12, image.begin() + 16));
    EXPECT_EQ(fromHex("0000008c"), std::vector<uint8>(image.begin() + 16, image.begin() + 20));

    LocalParameterDB rebuilt;
    ASSERT_EQ(0u, rebuilt.initialize(4, "Two"));
    ASSERT_EQ(0u, importInto(rebuilt, image, ImportAttr::REBUILD));
    // Components are added in image order, so the slots are the reverse of those in db.
    EXPECT_EQ(5u, rebuilt.uniqId(0).value());
    EXPECT_EQ(9u, rebuilt.uniqId(1).value());
    EXPECT_EQ(77, rebuilt.getSInt32(1, 0, 2, 1, nullptr, 0, nullptr));
    HVariant text;
    ASSERT_EQ(0u, rebuilt.getVariant(text, 1, 1, 1, 0, nullptr, 0));
    EXPECT_STREQ("abcdef", text.toString());

    // Lists by uniq id and by index.
    std::list<UniqId> const uids = {UniqId(9), UniqId(77)};
    uint32 const size = db.exportBinarySize(uids);
    EXPECT_EQ(12u + 8u + db._getComponent(0).exportSize(), size);
    std::vector<uint8> listed(size);
    ASSERT_EQ(0u, db.exportBinary(listed.data(), size, 3, uids));
    // The 17 bytes are the header with tag 3 and count 2, the first offset 0x14 and one byte of
    // the second offset.
    EXPECT_EQ(fromHex("2343543100000003000000020000001400"),
              std::vector<uint8>(listed.begin(), listed.begin() + 17));
    hlib_test::resetHooks();
    // A buffer one byte short and a null buffer are each refused with one debug break. The list of
    // unsigned int holds slot indices, where uids holds uniq ids.
    EXPECT_EQ(PDB_E_ARG, db.exportBinary(listed.data(), size - 1, 3, uids));
    EXPECT_EQ(PDB_E_ARG, db.exportBinary(nullptr, size, 3, std::list<unsigned int>{0}));
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());

    // An unregistered type is skipped; the other component is imported.
    std::vector<uint8> unregistered(image);
    // The first record starts at 20 and its type name 8 bytes further on. The uniq id stays 5, so
    // only the unknown name can be the reason for the skip.
    unregistered[20 + 8] = 'Z'; // the first record's type name
    LocalParameterDB other;
    ASSERT_EQ(0u, other.initialize(4, "Two"));
    EXPECT_EQ(0u, importInto(other, unregistered, ImportAttr::REBUILD));
    EXPECT_EQ(1u, other.componentNum());
    EXPECT_EQ(9u, other.uniqId(0).value());

    // Without the rebuild bit a uniq id the database does not hold is skipped.
    LocalParameterDB onlyT;
    ASSERT_EQ(0u, onlyT.initialize(4, "Two"));
    ASSERT_EQ(0u, onlyT.addComponent(UniqId(5), typeT()));
    // A skip counts as success: 0 comes back although only uid 5 was taken in. The caller cannot
    // tell from the result that a component was left out.
    EXPECT_EQ(0u, importInto(onlyT, image, 0));
    EXPECT_EQ(200u, onlyT.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(1u, onlyT.componentNum());

    struct Row {
        char const* name;
        std::vector<uint8> image;
        uint32 expected;
    };
    std::vector<uint8> badMagic(image);
    badMagic[3] = '2';
    std::vector<uint8> wrapping(image);
    // 4 * 0x40000000 is 2 to the power of 32, which turns into 0 in 32 bits and would make the
    // table seem to end at byte 12. Byte 11 held the 2 of the real count and is cleared to get
    // exactly this value.
    wrapping[8] = 0x40; // n = 0x40000000: 12 + 4n wraps in 32 bits
    wrapping[11] = 0;
    std::vector<uint8> misaligned(image);
    // The second offset goes from 0x8c to 0x8e, that is from 140 to 142, which is not a multiple
    // of 4.
    misaligned[19] += 2;
    std::vector<uint8> pastEnd(image);
    // The highest byte of the second offset, which makes it 0x7F00008C.
    pastEnd[16] = 0x7F;
    // An image too small for its header or offset table gives PDB_E_ARG; a wrong magic, a bad
    // offset or a cut record gives PDB_E_BADDATA. The 19 bytes of the fifth row are one short of
    // the 20 that header and table need.
    std::vector<Row> const rows = {
        {"under 12 bytes", std::vector<uint8>(image.begin(), image.begin() + 11), PDB_E_ARG},
        {"no data", {}, PDB_E_ARG},
        {"wrong magic", badMagic, PDB_E_BADDATA},
        {"offset table wraps", wrapping, PDB_E_ARG},
        {"table beyond the size", std::vector<uint8>(image.begin(), image.begin() + 19), PDB_E_ARG},
        {"second offset misaligned", misaligned, PDB_E_BADDATA},
        {"second offset past the end", pastEnd, PDB_E_BADDATA},
        {"second record cut short", std::vector<uint8>(image.begin(), image.begin() + 0x8c + 50),
         PDB_E_BADDATA},
    };
    for (Row const& r : rows) {
        LocalParameterDB target;
        ASSERT_EQ(0u, target.initialize(4, "Two"));
        EXPECT_EQ(r.expected, importInto(target, r.image, ImportAttr::REBUILD)) << r.name;
    }
    // The record before a failing one stays imported.
    LocalParameterDB partial;
    ASSERT_EQ(0u, partial.initialize(4, "Two"));
    // Records are taken in one after the other and not rolled back, so uid 5 is in before the
    // offset 142 is refused. A caller that gets an error has to expect a partly filled database.
    ASSERT_EQ(PDB_E_BADDATA, importInto(partial, misaligned, ImportAttr::REBUILD));
    EXPECT_EQ(1u, partial.componentNum());
    EXPECT_EQ(5u, partial.uniqId(0).value());
}

TEST(LocalParameterDB, AddressIds) {
    registerTypes();
    LocalParameterDB db;
    ASSERT_EQ(0u, db.initialize(5, "Addr"));
    ASSERT_EQ(0u, db.addComponent(UniqId(61501), "W", 2, 2, 2, 4));
    // A path is the uniq id in decimal, a slash and the address name. The id comes back resolved:
    // slot 0, generation 4 from addComponent, and address 1 because N was added to W after U.
    AddressId const id = db.getAddressId("61501/N");
    EXPECT_EQ("Addr", id.pdbName());
    EXPECT_EQ(61501u, id.uniqId().value());
    EXPECT_EQ("N", id.address());
    EXPECT_TRUE(id.isCached());
    EXPECT_EQ(5u, id.instanceId());
    EXPECT_EQ(0u, id.componentIndex());
    EXPECT_EQ(4, id.generation());
    EXPECT_EQ(1u, id.addressIndex());
    // The paths fail on a character that is not a digit, a missing slash, a missing number, a
    // sign, or a number above the 32-bit limit of 4294967295. The answer is then a wholly empty
    // id, not a partly filled one.
    for (char const* path : {"x1/N", "N", "/N", "12a/N", "-5/N", "99999999999/N", ""}) {
        AddressId const empty = db.getAddressId(path);
        EXPECT_TRUE(empty.pdbName().empty()) << path;
        EXPECT_FALSE(empty.uniqId().isValid()) << path;
        EXPECT_FALSE(empty.isCached()) << path;
    }
    EXPECT_FALSE(db.getAddressId(nullptr).isCached());
    AddressId const byIndex = db.getAddressId(0u, 0u);
    EXPECT_EQ("U", byIndex.address());
    EXPECT_EQ(0u, byIndex.addressIndex());
    EXPECT_FALSE(db.getAddressId(UniqId(3), "U").isCached());

    // By address: resolved on first use.
    AddressId later("Addr", UniqId(61501), "U");
    // The call resolves the id it is given and leaves the result in it, so the getter below
    // receives a cached id.
    EXPECT_EQ(0u, db.setSInt32(later, 1, 1, 33, 255));
    EXPECT_TRUE(later.isCached());
    EXPECT_EQ(33, db.getSInt32(later, 1, 1, nullptr, 0, nullptr));
    EXPECT_EQ(2u, db.paramInfo(later).xSize());
    AddressId unknown("Addr", UniqId(1), "U");
    EXPECT_EQ(PDB_E_STATE, db.setSInt32(unknown, 0, 0, 1, 255));
    EXPECT_FALSE(unknown.isCached());
    uint32 result = 0;
    // 0 is also an ordinary value, so only the result argument tells a failed read from a real
    // one.
    EXPECT_EQ(0, db.getSInt32(unknown, 0, 0, nullptr, 0, &result));
    EXPECT_EQ(PDB_E_STATE, result);
}

TEST(LocalParameterDB, DetachedValuesAndUnservedOperations) {
    registerTypes();
    LocalParameterDB db;
    ASSERT_EQ(0u, db.initialize(5, "Raw"));
    ASSERT_EQ(0u, db.addComponent(UniqId(1), "W", 2, 2, 2, 0));
    // Stored as given: no clamping, factor 255.
    EXPECT_EQ(0u, db.setSInt32(0, 0, 1, 1, 500, 12));
    uint8 factor = 0;
    EXPECT_EQ(500, db.getSInt32(0, 0, 1, 1, &factor, 0, nullptr));
    EXPECT_EQ(255, factor);
    // The position is still checked: with 2 values in X the last valid x is 1.
    EXPECT_EQ(PDB_E_ARG, db.setSInt32(0, 0, 2, 0, 1, 255));
    hlib_test::resetHooks();
    // The number of arguments selects one value, one address or the whole component. The single
    // value is refused with a different code than the two wider forms.
    EXPECT_EQ(PDB_E_STATE, db.setDefault(0, 0, 0, 0, 255));
    EXPECT_EQ(PDB_E_DEFAULTS, db.setDefault(0, 0, 255));
    EXPECT_EQ(PDB_E_DEFAULTS, db.setDefault(0, 255));
    EXPECT_EQ(PDB_OK, db.setUserName(0, "user"));
    EXPECT_EQ("user", db.userName(0));
    EXPECT_EQ(PDB_OK, db.setAttribute(0, 6));
    EXPECT_EQ(6u, db.attribute(0));
    EXPECT_EQ("W", db.componentName(0));
    EXPECT_EQ(2u, db.componentVersion(0));
    EXPECT_EQ(2u, db.addressNum(0));
    EXPECT_EQ(0u, db.setUserName(3, "x")); // the null component's answer

    hlib_test::resetHooks();
    uint32 c = 0, a = 0, x = 0, y = 0;
    std::list<UniqId> list;
    struct Row {
        char const* name;
        uint32 result, expected;
        bool debugBreak;
    };
    // These calls also run while the table is built, after the reset above, so the recorded breaks
    // belong to them. The getAddressId calls inside some rows must add none, as the sum below
    // allows one break for each flagged row.
    std::vector<Row> rows = {
        {"readLock", db.readLock(), 0, false},
        {"readUnlock", db.readUnlock(), 0, false},
        {"writeLock", db.writeLock(), 0, false},
        {"writeUnlock", db.writeUnlock(), 0, false},
        {"addDirtyFlag", db.addDirtyFlag(1, nullptr, SubscribeAttr(0)), PDB_E_STATE, true},
        {"captureDirtyFlag", db.captureDirtyFlag(0), PDB_E_STATE, true},
        {"checkNextDirty", db.checkNextDirty(0, c, a, x, y, false), PDB_E_STATE, true},
        {"clearAllDirty", db.clearAllDirty(0), PDB_E_STATE, true},
        {"reevaluate", db.reevaluate(255), PDB_E_STATE, true},
        {"reqRemoveComponent", db.reqRemoveComponent(UniqId(1)), PDB_E_STATE, true},
        {"useComponent(uid)", db.useComponent(UniqId(1)), PDB_E_STATE, true},
        {"useComponent()", db.useComponent(), PDB_E_STATE, true},
        {"releaseComponent(uid)", db.releaseComponent(UniqId(1), false), PDB_E_STATE, true},
        {"releaseComponent()", db.releaseComponent(false), PDB_E_STATE, true},
        {"newComponentList", db.newComponentList(list), PDB_E_STATE, true},
        {"removingComponentList", db.removingComponentList(list), PDB_E_STATE, true},
        {"setDirty", db.setDirty(0, 0, 0, 0, 255), PDB_E_STATE, true},
        {"setDirty(id)", db.setDirty(db.getAddressId(UniqId(1), "U"), 0, 0, 255), PDB_E_STATE, true},
        {"registerManualCallback", db.registerManualCallbackSetPDBParameter(ThreadId()), PDB_E_STATE, true},
        {"getDirtyFlagSet", db.getDirtyFlagSet(1), 0xFFFFFFFFu, true},
        {"makeNewId", db.makeNewId().value(), 0xFFFFFFFFu, true},
        {"isComponentUsed(uid)", db.isComponentUsed(UniqId(1)), 1, true},
        {"isComponentUsed()", db.isComponentUsed(), 1, true},
        {"getDirty", db.getDirty(0, 0, 0, 0, 0), 0, true},
        {"getDirty(id)", db.getDirty(0, db.getAddressId(UniqId(1), "U"), 0, 0), 0, true},
        {"getFactor", db.getFactor(0, 0, 0, 0), 255, true},
        {"getFactor(id)", db.getFactor(db.getAddressId(UniqId(1), "U"), 0, 0), 255, true},
        {"_SuppressLink", db._SuppressLink(), 0, false},
        {"_UnsuppressLink", db._UnsuppressLink(), 0, false},
        {"_BeginRecall", db._BeginRecall(), 0, false},
        {"_EndRecall", db._EndRecall(), 0, false},
        {"_IsLinkSuppressed", db._IsLinkSuppressed(), 0, false},
        {"_IsRecalling", db._IsRecalling(), 0, false},
    };
    int breaks = 0;
    for (Row const& r : rows) {
        EXPECT_EQ(r.expected, r.result) << r.name;
        breaks += r.debugBreak ? 1 : 0;
    }
    // Only the total is compared, so a missing or extra break shows up here without the row it
    // belongs to.
    EXPECT_EQ(size_t(breaks), hlib_test::debugBreaks().size());
}

TEST(LocalComponent, CopiesAndUnsupportedOperations) {
    registerTypes();
    ParameterDBNULL& null = ParameterDBNULL::getNullObject();
    ComponentInfo w = typeW();
    ASSERT_EQ(0u, w.setUniqId(UniqId(12)));
    ASSERT_EQ(0u, w.resize(2, 2, 0));
    Component live;
    ASSERT_EQ(0u, live.initialize(null, 0, w, nullptr, 0));
    ASSERT_EQ(0u, live.setSInt32(0, 1, 1, 40, 255));

    LocalComponent copy(live);
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(12u, copy.componentInfo().uniqId().value());
    EXPECT_EQ(40, copy.getSInt32(0, 1, 1, nullptr, 0, nullptr));
    EXPECT_EQ(-2, copy.getSInt32(0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(live.exportSize(), copy.exportSize());

    // Assigning the null component removes uniq id and parameters alike. clear() further down
    // drops the parameters but keeps the type, so the name W can still be read.
    copy = ComponentNULL::getNullObject();
    EXPECT_FALSE(copy.isValid());
    EXPECT_FALSE(copy.componentInfo().uniqId().isValid());
    EXPECT_FALSE(copy.params(0).isValid());

    LocalComponent empty;
    EXPECT_EQ(PDB_E_ARG, empty.initialize(ComponentInfo()));
    ASSERT_EQ(0u, empty.initialize(w));
    EXPECT_EQ(0, empty.getSInt32(0, 1, 1, nullptr, 0, nullptr)); // zeroed, not defaults
    EXPECT_EQ(0u, empty.clear());
    EXPECT_EQ("W", empty.componentInfo().name());
    EXPECT_FALSE(empty.params(0).isValid());

    hlib_test::resetHooks();
    // recreate succeeds and makes the parameters, yet records one debug break. A break alone does
    // not mean that the call failed.
    ASSERT_EQ(0u, empty.recreate(null, 0, w, 3));
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_TRUE(empty.params(1).isValid());

    hlib_test::resetHooks();
    uint32 a = 0, x = 0, y = 0;
    EXPECT_EQ(PDB_E_STATE, empty.captureDirtyFlag(0));
    EXPECT_EQ(PDB_E_STATE, empty.checkNextDirty(0, a, x, y));
    EXPECT_EQ(PDB_E_STATE, empty.clearAllDirty(0));
    EXPECT_EQ(PDB_E_STATE, empty.resizeDirtyFlag(1));
    EXPECT_EQ(PDB_E_STATE, empty.setImportSafeFlag(0, 0, 0, true));
    EXPECT_EQ(PDB_E_STATE, empty.setAllImportSafeFlag(true));
    EXPECT_EQ(PDB_E_STATE, empty.setDirty(0, 0, 0, 255));
    EXPECT_FALSE(empty.getImportSafeFlag(0, 0, 0));
    EXPECT_FALSE(empty.getDirty(0, 0, 0, 0));
    // Seven refused calls and two getters that answer false, one break each. recallSafeFlags comes
    // after the count, so a break from it would not be noticed.
    EXPECT_EQ(9u, hlib_test::debugBreaks().size());
    EXPECT_EQ(&DummyFlagArray::getInstance(), &empty.recallSafeFlags(0));
}

TEST(LocalParameterDB, DamagedImagesNeverReadOutside) {
    registerTypes();
    LocalParameterDB two;
    fillTwo(two);
    std::vector<std::vector<uint8>> const images = {fromHex(kImageHex), exportOf(two)};
    for (std::vector<uint8> const& image : images) {
        // len runs up to and including the full size. Only the full image has an asserted result;
        // for shorter ones the check is that the import stays inside its exact-size buffer.
        for (size_t len = 0; len <= image.size(); ++len) {
            std::vector<uint8> const cut(image.begin(), image.begin() + len);
            for (uint8 attr : {uint8(0), uint8(ImportAttr::REBUILD)}) {
                // A new copy of two each time, so that nothing an earlier import left behind
                // reaches the next one.
                LocalParameterDB target(two);
                uint32 const r = importInto(target, cut, attr);
                if (len == image.size()) {
                    EXPECT_EQ(0u, r);
                }
            }
        }
        for (size_t i = 0; i < image.size(); ++i) {
            std::vector<uint8> flipped(image);
            // Inverts all eight bits of one byte, so header, offsets and records are damaged in
            // turn.
            flipped[i] ^= 0xFF;
            for (uint8 attr : {uint8(0), uint8(ImportAttr::REBUILD), uint8(ImportAttr::REBUILD | 0x08)}) {
                LocalParameterDB target(two);
                (void)importInto(target, flipped, attr);
                // Whatever was taken in exports again.
                std::vector<uint8> again(target.exportBinarySize());
                // The import result is ignored, since a flip may hit a plain value and leave the
                // image valid. The database must be able to export itself either way.
                EXPECT_EQ(0u, target.exportBinary(again.data(), static_cast<uint32>(again.size()), 0));
            }
        }
        hlib_test::resetHooks();
    }
}
