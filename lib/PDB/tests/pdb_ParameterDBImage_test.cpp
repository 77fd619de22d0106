/*
 * Tests how a database is written to a binary image and read back, and how values pass between
 * databases by recall and duplication. Helpers build and patch images byte by byte, since the
 * tests check exact offsets and damage chosen fields. An import without REBUILD only sets values
 * in components that exist, while one with REBUILD replaces the component list. Many tests
 * therefore run both ways and then compare values, component count and subscriber callbacks. Live
 * databases are also set against detached copies, which must give the same results and the same
 * bytes.
 */
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"
#include "pdb_ParameterDBFixture.h"
#include "pdb_ParameterDBNULL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// Reads two digits per byte, so "2343" gives 0x23 and 0x43. It stops at the end of the text, and a
// lone last digit is dropped.
std::vector<uint8> fromHex(char const* hex) {
    std::vector<uint8> out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out.push_back(static_cast<uint8>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// Reads the most significant byte first, whatever the host's byte order: 01 02 03 04 gives
// 0x01020304. The caller must make sure that at + 3 lies inside the vector.
uint32 be32(std::vector<uint8> const& v, size_t at) {
    return (uint32(v[at]) << 24) | (uint32(v[at + 1]) << 16) | (uint32(v[at + 2]) << 8) | uint32(v[at + 3]);
}

// The inverse of be32; it overwrites four existing bytes and never grows the vector.
void putBE32(std::vector<uint8>& v, size_t at, uint32 value) {
    v[at] = static_cast<uint8>(value >> 24);
    v[at + 1] = static_cast<uint8>(value >> 16);
    v[at + 2] = static_cast<uint8>(value >> 8);
    v[at + 3] = static_cast<uint8>(value);
}

// The one-component image: "#CT1", tag 0, one record at 16: component "T" v1 of UniqId 5 whose
// one UINT8 address "A" holds 7.
char const kFixtureHex[] = "2343543100000000000000010000001"
                           "0"
                           "2343493100000005540000000000000000000000000000000000000000000000"
                           "0000000100010001000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000001000000000000"
                           "2350523100001100d3d99e8b000000010001000107000000";

// A newly added component of this type starts with "A" at 7, which is why its export can equal the
// fixture image.
ComponentInfo typeT() {
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("T", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 255, 7, 0, 1, 1,
                                    ParamAttr(ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr));
    return t;
}

// "R": "Rec" recallable, "Non" not recallable, "Vol" recallable and non-volatile; SINT32 each.
ComponentInfo typeR() {
    ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("R", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("Rec", 1, 1, nullptr, nullptr, -1000, 1000, 0, 0, 1, 1,
                                     ParamAttr(ParamAttr::RECALLABLE, 0), nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("Non", 1, 1, nullptr, nullptr, -1000, 1000, 0, 0, 1, 1, ParamAttr(0, 0),
                                     nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSINT32("Vol", 1, 1, nullptr, nullptr, -1000, 1000, 0, 0, 1, 1,
                                     ParamAttr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0), nullptr,
                                     nullptr, nullptr));
    return t;
}

// The size is asked for first and the buffer made to fit, so the database must not gain or lose
// components between the two calls.
std::vector<uint8> exportAll(IParameterDB const& db, uint32 tag = 0) {
    std::vector<uint8> image(db.exportBinarySize());
    EXPECT_EQ(0u, db.exportBinary(image.data(), static_cast<uint32>(image.size()), tag));
    return image;
}

// An exact-size copy, so that a read past the end is a sanitizer failure.
uint32 importExact(IParameterDB& db, std::vector<uint8> const& image, uint8 attr) {
    std::vector<uint8> exact(image);
    // An empty image is passed as a null pointer with size 0.
    return db.importBinary(exact.empty() ? nullptr : exact.data(), static_cast<uint32>(exact.size()),
                           ImportAttr(attr), 255);
}

struct Images : ::testing::Test {
    // Declared before db, so it is destroyed after the database that was given its address.
    ReadWriteMutex lock;
    ParameterDB db;

    // The types are registered again for each test, and the repository's answer is ignored.
    void SetUp() override {
        registerDbTypes();
        (void)getComponentInfoRepository().addComponentInfo(typeT());
        (void)getComponentInfoRepository().addComponentInfo(typeR());
        ASSERT_EQ(0u, db.initialize(10, "Component", &lock));
        hlib_test::resetHooks();
    }
    // The assertion returns only from this helper, so a failed add is reported but the calling
    // test goes on.
    void add(IParameterDB& to, uint32 uid, char const* type) {
        ASSERT_EQ(0u, to.addComponent(UniqId(uid), type, 1, 0, 0, 0));
    }
    // Looks the component up by UniqId, so the result does not depend on the index it was added
    // at.
    int32 value(IParameterDB const& from, uint32 uid, char const* address) {
        return from.getSInt32(AddressId("", UniqId(uid), address), 0, 0, nullptr, 0, nullptr);
    }
};

} // namespace

TEST_F(Images, HeaderOrderAndOffsets) {
    // With no components the image is just the 12-byte header: magic, tag and a count of 0.
    std::vector<uint8> const empty = exportAll(db, 0x01020304);
    EXPECT_EQ(fromHex("234354310102030400000000"), empty);

    add(db, 9, "DbT");
    add(db, 4, "DbU");
    std::vector<uint8> const image = exportAll(db);
    // UniqId 4 was added second and has index 1, yet its record comes first, because records are
    // ordered by UniqId. Two 4-byte offsets follow the 12-byte header, so the first record starts
    // at 20 and the second at 20 + sizeOf4.
    uint32 const sizeOf4 = db._getComponent(1).exportSize();
    ASSERT_EQ(12u + 8u + sizeOf4 + db._getComponent(0).exportSize(), image.size());
    EXPECT_EQ(2u, be32(image, 8));
    EXPECT_EQ(20u, be32(image, 12));
    EXPECT_EQ(20u + sizeOf4, be32(image, 16));
    EXPECT_EQ(4u, be32(image, 24)); // the first record's #CI1 names UniqId 4

    // A listed UniqId that is absent gets an empty record.
    std::list<UniqId> const listed = {UniqId(9), UniqId(77)};
    // UniqId 77 costs an offset entry but no record bytes, so its offset equals the size of the
    // image.
    uint32 const size = db.exportBinarySize(listed);
    ASSERT_EQ(12u + 8u + db._getComponent(0).exportSize(), size);
    std::vector<uint8> partial(size);
    ASSERT_EQ(0u, db.exportBinary(partial.data(), size, 0, listed));
    EXPECT_EQ(size, be32(partial, 16));
    // The buffer is one byte too short; the 0xEE filling shows that a refused export writes
    // nothing, not even the header.
    std::vector<uint8> small(size - 1, 0xEE);
    EXPECT_EQ(PDB_E_ARG, db.exportBinary(small.data(), size - 1, 0, listed));
    EXPECT_EQ(std::vector<uint8>(size - 1, 0xEE), small);
    EXPECT_EQ(PDB_E_ARG, db.exportBinary(nullptr, size, 0));
    // Index 1 is UniqId 4; index 7 does not exist and again takes only an offset entry.
    std::list<unsigned int> const byIndex = {1u, 7u};
    EXPECT_EQ(12u + 8u + sizeOf4, db.exportBinarySize(byIndex));

    // The empty last record ends the import with bad data; nothing is imported before it.
    ParameterDB other;
    ASSERT_EQ(0u, other.initialize(2, "Other", nullptr));
    add(other, 9, "DbT");
    // The image now carries 17 while the other database still has 0, so a value imported before
    // the error would show.
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 17, 255));
    ASSERT_EQ(0u, db.exportBinary(partial.data(), size, 0, listed));
    EXPECT_EQ(PDB_E_BADDATA, importExact(other, partial, 0));
    EXPECT_EQ(0, value(other, 9, "Gain"));
}

TEST_F(Images, TheFixtureBothWays) {
    std::vector<uint8> const fixture = fromHex(kFixtureHex);
    // 12 bytes of header, one 4-byte offset and a record of 120 bytes.
    ASSERT_EQ(136u, fixture.size());
    add(db, 5, "T");
    EXPECT_EQ(fixture, exportAll(db));

    ParameterDB fresh;
    ASSERT_EQ(0u, fresh.initialize(4, "Fresh", nullptr));
    CountingSubscriber sub;
    ASSERT_EQ(0u, fresh.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    std::vector<uint8> image(fixture);
    image[4] = 0xAB; // tag
    // The image ends in 07 00 00 00, so index 132 is the value byte of "A".
    image[135 - 3] = 42;
    // Without REBUILD the missing component is passed over: the import succeeds and creates
    // nothing, yet the subscriber is called once.
    EXPECT_EQ(0u, importExact(fresh, image, 0));
    EXPECT_EQ(0u, fresh.componentNum());
    EXPECT_EQ(1, sub.configs.load());
    EXPECT_EQ(0u, importExact(fresh, image, ImportAttr::REBUILD));
    EXPECT_EQ(2, sub.configs.load());
    ASSERT_EQ(1u, fresh.componentNum());
    EXPECT_EQ(42u, fresh.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    // The changed byte is the tag's most significant one, hence 0xAB000000. The import without
    // REBUILD into db further down leaves that database's tag at 0.
    EXPECT_EQ(0xAB000000u, fresh.imageTag());
    std::list<UniqId> fresh5;
    ASSERT_EQ(0u, fresh.newComponentList(fresh5));
    EXPECT_EQ(1u, fresh5.size());

    // Values only into an existing component; the one the image lacks is left alone.
    add(db, 6, "DbU");
    EXPECT_EQ(0u, importExact(db, image, 0));
    EXPECT_EQ(42u, db.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(5u, db.getUInt32(1, 0, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.imageTag());
}

TEST_F(Images, RebuildWhileInUseChangesNothing) {
    add(db, 5, "T");
    add(db, 6, "DbU");
    std::vector<uint8> const fixture = fromHex(kFixtureHex);
    // The component in use is not the one in the image. A rebuild replaces the whole list, so use
    // of any component has to block it.
    ASSERT_EQ(0u, db.useComponent(UniqId(6)));
    EXPECT_EQ(PDB_E_INUSE, importExact(db, fixture, ImportAttr::REBUILD));
    EXPECT_EQ(2u, db.componentNum());
    ASSERT_EQ(0u, db.releaseComponent(false));
}

TEST_F(Images, BadImagesChangeNothing) {
    add(db, 5, "T");
    add(db, 9, "DbT");
    ASSERT_EQ(0u, db.setUInt32(0, 0, 0, 0, 3, 255));
    std::vector<uint8> const good = exportAll(db);
    // The image holds 3 and the database 4, so a damaged image that was partly imported would turn
    // the 4 into a 3.
    ASSERT_EQ(0u, db.setUInt32(0, 0, 0, 0, 4, 255));
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));

    // The value is written big-endian at the given position before the image is cut to the given
    // size.
    struct Row {
        char const* name;
        size_t at;
        uint32 value;
        uint32 size; // 0: as it is
        uint32 result;
    };
    uint32 const n = static_cast<uint32>(good.size());
    // The component count is at 8, the first offset at 12 and the second at 16. After the header
    // there is room for (n - 12) / 4 offsets, so one more cannot fit. The last row writes the
    // correct magic again, leaving the length as its only fault.
    std::vector<Row> const rows = {
        {"N of 0x40000000", 8, 0x40000000u, 0, PDB_E_ARG},
        {"N one past the table room", 8, (n - 12) / 4 + 1, 0, PDB_E_ARG},
        {"an offset beyond the size", 16, 0xFFFFFFF0u, 0, PDB_E_BADDATA},
        {"the last offset equal to the size", 16, n, 0, PDB_E_BADDATA},
        {"the second offset 2 past a multiple of 4", 16, be32(good, 16) + 2, 0, PDB_E_BADDATA},
        {"a wrong magic", 0, 0x23435432u, 0, PDB_E_BADDATA},
        {"11 bytes", 0, 0x23435431u, 11, PDB_E_ARG},
    };
    // Both modes matter: with REBUILD the image must be checked before the present components are
    // dropped, or the count of 2 would not hold.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        for (Row const& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (rebuild ? " with rebuild" : ""));
            std::vector<uint8> bad(good);
            putBE32(bad, r.at, r.value);
            if (r.size != 0) {
                bad.resize(r.size);
            }
            int const configs = sub.configs.load();
            EXPECT_EQ(r.result, importExact(db, bad, rebuild ? ImportAttr::REBUILD : 0));
            EXPECT_EQ(2u, db.componentNum());
            EXPECT_EQ(4u, db.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
            EXPECT_EQ(configs, sub.configs.load());
        }
    }
    EXPECT_EQ(PDB_E_ARG, db.importBinary(nullptr, 100, ImportAttr(0), 255));
}

TEST_F(Images, AFailedRebuildStillTellsTheSubscribers) {
    add(db, 5, "T");
    add(db, 9, "DbT");
    std::vector<uint8> image = exportAll(db);
    CountingSubscriber sub;
    ASSERT_EQ(0u, db.addDirtyFlag(1, &sub, SubscribeAttr(0)));
    // The second record's first #PR1 loses its magic.
    uint32 const second = be32(image, 16);
    image[second + 96] = 'X';
    EXPECT_EQ(PDB_E_BADDATA, importExact(db, image, ImportAttr::REBUILD));
    // The list has already changed when the bad record is met, so subscribers must be told
    // although the import fails. UniqId 5 was rebuilt from the first record, and UniqId 9 is gone.
    EXPECT_EQ(1, sub.configs.load());
    EXPECT_EQ(1u, db.componentNum());
    EXPECT_EQ(0u, db.getComponentIndex(UniqId(5)));

    // Without the rebuild the structure stays: nobody is told of a failure.
    add(db, 9, "DbT");
    // Read after the component was added again, so that only callbacks from the import can make a
    // difference.
    int const configs = sub.configs.load();
    EXPECT_EQ(PDB_E_BADDATA, importExact(db, image, 0));
    EXPECT_EQ(configs, sub.configs.load());
}

TEST_F(Images, TruncatedAndFlippedImagesGiveAResult) {
    add(db, 5, "T");
    add(db, 9, "DbT");
    std::vector<uint8> const good = exportAll(db);
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        uint8 const attr = rebuild ? ImportAttr::REBUILD : 0;
        // Every length from 0 to one byte short of the whole image is tried; the returned code
        // does not matter here, only that the call comes back without a bad read.
        for (size_t len = 0; len < good.size(); ++len) {
            std::vector<uint8> cut(good.begin(), good.begin() + static_cast<long>(len));
            (void)importExact(db, cut, attr);
        }
        for (size_t i = 0; i < good.size(); ++i) {
            std::vector<uint8> flipped(good);
            // Inverts all eight bits of one byte, so each byte is sure to differ from the good
            // image.
            flipped[i] = static_cast<uint8>(~flipped[i]);
            (void)importExact(db, flipped, attr);
        }
    }
    // The good image still restores both components.
    EXPECT_EQ(0u, importExact(db, good, ImportAttr::REBUILD));
    // Failed rebuilds may have dropped components along the way, so the count of 2 comes from the
    // last import.
    EXPECT_EQ(2u, db.componentNum());
}

// Each byte of every record's type header changed, imported without a rebuild: the live database
// (which reads no type for a record of a present component's own type) and a detached copy (which
// reads one for every record) agree on the result and on every value afterwards.
TEST_F(Images, ChangedRecordHeadersImportAsIntoADetachedCopy) {
    add(db, 3, "R");
    add(db, 5, "T");
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 11, 255));
    ASSERT_EQ(0u, db.setUInt32(1, 0, 0, 0, 9, 255));
    // The starting point for each round below; the later image differs from it in "Rec", "Vol" and
    // "A", so an import that takes effect is visible.
    std::vector<uint8> const start = exportAll(db);
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, -5, 255));
    ASSERT_EQ(0u, db.setSInt32(0, 2, 0, 0, 44, 255));
    ASSERT_EQ(0u, db.setUInt32(1, 0, 0, 0, 200, 255));
    std::vector<uint8> const image = exportAll(db);
    for (size_t r = 0; r < 2; ++r) {
        // Entry r of the offset table, which starts right after the 12-byte header.
        size_t const record = be32(image, 12 + 4 * r);
        for (size_t i = 0; i < 96; ++i) {
            // Two records, 96 bytes and three values make 576 rounds. Besides the inverted byte, 0
            // and 1 are tried because small values can still pass as valid fields.
            for (uint8 v : {static_cast<uint8>(~image[record + i]), uint8(0), uint8(1)}) {
                SCOPED_TRACE("record " + std::to_string(r) + " byte " + std::to_string(i) + " = " + std::to_string(v));
                std::vector<uint8> changed(image);
                changed[record + i] = v;
                // Puts back the values that the previous round may have changed, so the copy made
                // next starts equal to the live database.
                ASSERT_EQ(0u, importExact(db, start, 0));
                LocalParameterDB copy(db);
                EXPECT_EQ(importExact(db, changed, 0), importExact(copy, changed, 0));
                EXPECT_EQ(exportAll(db), exportAll(copy));
            }
        }
    }
    // Unchanged, the image takes every value.
    ASSERT_EQ(0u, importExact(db, image, 0));
    EXPECT_EQ(image, exportAll(db));
}

TEST_F(Images, RecallByImportAttribute) {
    // The three flags say which addresses are expected to take the source's value; marks is the
    // number of dirty positions a subscriber finds afterwards.
    struct Row {
        uint8 attr;
        bool rec, non, vol;
        size_t marks;
    };
    // Attributes 0 and 8 take all three values and mark nothing. With 2, "Non" is left out and the
    // two values taken are marked. With 24, which is 8 + 16, only the non-volatile "Vol" is taken.
    std::vector<Row> const rows = {
        {0, true, true, true, 0},
        {2, true, false, true, 2},
        {8, true, true, true, 0},
        {24, false, false, true, 0},
    };
    ReadWriteMutex otherLock;
    ParameterDB source;
    ASSERT_EQ(0u, source.initialize(11, "ComponentFT", &otherLock));
    add(source, 3, "R");
    ASSERT_EQ(0u, source.setSInt32(0, 0, 0, 0, 11, 255));
    ASSERT_EQ(0u, source.setSInt32(0, 1, 0, 0, 22, 255));
    ASSERT_EQ(0u, source.setSInt32(0, 2, 0, 0, 33, 255));
    for (Row const& r : rows) {
        SCOPED_TRACE(int(r.attr));
        // A new target for each row starts with zeros, so a value that was not taken reads 0.
        ParameterDB target;
        ASSERT_EQ(0u, target.initialize(10, "Component", &lock));
        add(target, 3, "R");
        CountingSubscriber sub;
        ASSERT_EQ(0u, target.addDirtyFlag(1, &sub, SubscribeAttr(0)));
        ASSERT_EQ(0u, target.recall(source, ImportAttr(r.attr), 200));
        EXPECT_EQ(r.rec ? 11 : 0, value(target, 3, "Rec"));
        EXPECT_EQ(r.non ? 22 : 0, value(target, 3, "Non"));
        EXPECT_EQ(r.vol ? 33 : 0, value(target, 3, "Vol"));
        EXPECT_EQ(r.marks, collect(target, 1).size());

        // And back, by address and by index.
        ASSERT_EQ(0u, target.setSInt32(0, 2, 0, 0, 44, 255));
        // "Vol" is taken under every attribute in the table, so this recall of a single address
        // gives 44 in each round.
        EXPECT_EQ(0u,
                  source.recall(AddressId("Component", UniqId(3), "Vol"), target, ImportAttr(r.attr), 200));
        EXPECT_EQ(44, value(source, 3, "Vol"));
        EXPECT_EQ(0u, source.recall(0u, 2u, target, ImportAttr(8), 200));
        EXPECT_EQ(0u, source.recall(0u, target, ImportAttr(8), 200));
        // The recalls above overwrote the source, so its three values are set again for the next
        // row.
        ASSERT_EQ(0u, source.setSInt32(0, 2, 0, 0, 33, 255));
        ASSERT_EQ(0u, source.setSInt32(0, 0, 0, 0, 11, 255));
        ASSERT_EQ(0u, source.setSInt32(0, 1, 0, 0, 22, 255));
    }

    // A source with more slots recalls into the null component, whose answer ends the recall.
    add(source, 4, "DbU");
    // The source now has two slots and this target only one. Slot 0 is recalled before the missing
    // slot ends the call, so 11 has arrived despite the error.
    ParameterDB shortTarget;
    ASSERT_EQ(0u, shortTarget.initialize(10, "Component", &lock));
    add(shortTarget, 3, "R");
    EXPECT_EQ(PDB_E_STATE, shortTarget.recall(source, ImportAttr(8), 200));
    EXPECT_EQ(11, value(shortTarget, 3, "Rec"));
    EXPECT_EQ(0u, source.recall(ParameterDBNULL::getNullObject(), ImportAttr(8), 200));
}

TEST_F(Images, DuplicateIntoATwin) {
    add(db, 3, "R");
    add(db, 5, "T");
    ASSERT_EQ(0u, db.setSInt32(0, 1, 0, 0, -9, 255));
    ASSERT_EQ(0u, db.setUInt32(1, 0, 0, 0, 99, 255));
    ReadWriteMutex fadeLock;
    ParameterDB twin;
    ASSERT_EQ(0u, twin.initialize(11, "ComponentFT", &fadeLock));
    // The twin gets its components in the opposite order, so values must be matched by UniqId and
    // not by index. Index 0 is UniqId 5 here, which is why 99 is read there.
    add(twin, 5, "T");
    add(twin, 3, "R");
    EXPECT_EQ(0u, duplicateParameterDB(twin, db));
    // "Non" is not recallable, yet a duplicate carries it over as well.
    EXPECT_EQ(-9, value(twin, 3, "Non"));
    EXPECT_EQ(99u, twin.getUInt32(0, 0, 0, 0, nullptr, 0, nullptr));
    // The null database is refused on either side, as source and as target.
    EXPECT_EQ(PDB_E_NOTVALID, duplicateParameterDB(twin, ParameterDBNULL::getNullObject()));
    EXPECT_EQ(PDB_E_NOTVALID, duplicateParameterDB(ParameterDBNULL::getNullObject(), db));
}

// Each recall involves two databases with separate locks, and the threads name them in opposite
// order. If each thread held one lock while waiting for the other, neither would finish and the
// test would hang in join.
TEST_F(Images, RecallsInOppositeDirectionsFinish) {
    ReadWriteMutex fadeLock;
    ParameterDB fadeTime;
    ASSERT_EQ(0u, fadeTime.initialize(11, "ComponentFT", &fadeLock));
    add(db, 3, "R");
    add(fadeTime, 3, "R");
    constexpr int kRounds = 10000;
    std::thread forward([&] {
        for (int i = 0; i < kRounds; ++i) {
            // A failed assertion leaves only this lambda, so the thread still ends and can be
            // joined.
            ASSERT_EQ(0u, db.recall(fadeTime, ImportAttr(8), 241));
        }
    });
    std::thread backward([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(0u, fadeTime.recall(0u, db, ImportAttr(8), 241));
        }
    });
    forward.join();
    backward.join();
    // After 10000 rounds in each direction, neither lock may still have a writer.
    EXPECT_FALSE(lock.isWriterActive());
    EXPECT_FALSE(fadeLock.isWriterActive());
}

TEST_F(Images, DetachedCopiesRecallAndImageTheSame) {
    add(db, 3, "R");
    add(db, 5, "T");
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 11, 255));
    ASSERT_EQ(0u, db.setSInt32(0, 1, 0, 0, 22, 255));
    ASSERT_EQ(0u, db.setSInt32(0, 2, 0, 0, 33, 255));
    LocalParameterDB copy(db);
    // The same tag is given to both exports, since it is part of the bytes compared.
    std::vector<uint8> const live = exportAll(db, 7);
    EXPECT_EQ(live, exportAll(copy, 7));

    struct Row {
        uint8 attr;
        bool rec, non, vol;
    };
    std::vector<Row> const rows = {
        {0, true, true, true},
        {2, true, false, true},
        {8, true, true, true},
        {24, false, false, true},
    };
    // Writes by index, following the order in which the type declares "Rec", "Non" and "Vol".
    auto fill = [](IParameterDB& to, int32 rec, int32 non, int32 vol) {
        ASSERT_EQ(0u, to.setSInt32(0, 0, 0, 0, rec, 255));
        ASSERT_EQ(0u, to.setSInt32(0, 1, 0, 0, non, 255));
        ASSERT_EQ(0u, to.setSInt32(0, 2, 0, 0, vol, 255));
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(int(r.attr));
        // Into the live database from the copy ...
        fill(copy, 1, 2, 3);
        // The target is cleared first, so 0 means not taken. The two directions use different
        // numbers, 1 to 3 and 4 to 6, so no leftover can pass for a new value.
        fill(db, 0, 0, 0);
        ASSERT_EQ(0u, db.recall(copy, ImportAttr(r.attr), 200));
        EXPECT_EQ(r.rec ? 1 : 0, value(db, 3, "Rec"));
        EXPECT_EQ(r.non ? 2 : 0, value(db, 3, "Non"));
        EXPECT_EQ(r.vol ? 3 : 0, value(db, 3, "Vol"));
        // ... and back.
        fill(db, 4, 5, 6);
        fill(copy, 0, 0, 0);
        ASSERT_EQ(0u, copy.recall(db, ImportAttr(r.attr), 200));
        EXPECT_EQ(r.rec ? 4 : 0, value(copy, 3, "Rec"));
        EXPECT_EQ(r.non ? 5 : 0, value(copy, 3, "Non"));
        EXPECT_EQ(r.vol ? 6 : 0, value(copy, 3, "Vol"));
    }

    // Each reads the other's image.
    ASSERT_EQ(0u, copy.setSInt32(0, 0, 0, 0, -5, 255));
    // Rec is -5 only in the copy, so finding it in the live database proves that the detached
    // image was read. The value 6 then makes the trip back.
    std::vector<uint8> const detached = exportAll(copy, 0);
    EXPECT_EQ(0u, importExact(db, detached, ImportAttr::NON_RECALLABLE));
    EXPECT_EQ(-5, value(db, 3, "Rec"));
    ASSERT_EQ(0u, db.setSInt32(0, 0, 0, 0, 6, 255));
    EXPECT_EQ(0u, importExact(copy, exportAll(db, 0), ImportAttr::NON_RECALLABLE));
    EXPECT_EQ(6, value(copy, 3, "Rec"));
    // The last row left "Non" at 5 in the live database and 0 in the copy, so equal bytes also
    // show that the imports carried "Non" across.
    EXPECT_EQ(exportAll(db, 0), exportAll(copy, 0));
}
