/*
 * Checks the binary records that preset and snapshot list items write and read, first byte for
 * byte, then with records that are sound, altered or cut short. The usual path is to put values
 * into one component, add it to a list, export the item to bytes, perhaps edit those bytes, import
 * them and see what changed in the database. A preset read writes to the uid the caller passes,
 * while a snapshot read finds its database and component through the name and uid inside the
 * record. That is why the snapshot cases rewrite the uid first.
 */
#include "pdb_PresetContentsList.h"
#include "pdb_RecordFixture.h"
#include "pdb_SnapshotContentsList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

using Bytes = std::vector<uint8>;
// As an x position this selects the whole row. Given for x and y together, it makes an item that
// can be listed but cannot carry values.
constexpr uint32 kAll = 0xFFFFFFFFu;

// Exports into a buffer of exactly the size the item announces, so a size that is too small shows
// up as a failed export. The 0xEE fill makes a padding byte the writer skipped differ from the
// expected zero. The checks are EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value.
Bytes pc1(PresetContentsItem const& item, IParameterDB const& db, unsigned uid, bool values) {
    uint32 const n = item.exportBinarySize(db, UniqId(uid), values);
    Bytes out(n, 0xEE);
    EXPECT_NE(0u, n);
    EXPECT_EQ(0u, item.exportBinary(db, UniqId(uid), out.data(), n, 0, values));
    return out;
}

// The counterpart for snapshots. No database or uid is passed, as a snapshot item finds both from
// what it took over when it was added to its list.
Bytes sc1(SnapshotContentsItem const& item, bool values) {
    uint32 const n = item.exportBinarySize(values);
    Bytes out(n, 0xEE);
    EXPECT_NE(0u, n);
    EXPECT_EQ(0u, item.exportBinary(out.data(), n, 0, values));
    return out;
}

Bytes hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) {
        out.push_back(static_cast<uint8>(b));
    }
    return out;
}

// Components 5, 10 and 20 share one type and 30 has another, so a record taken from 10 fits 20 and
// is refused by 30. Untouched elements of A read 7 and S8 reads -3 at (0, 0); the cases rely on
// these defaults to show that nothing was written.
class ContentsRecord : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        db = &makeDB("Component", {5, 10, 20});
        ASSERT_EQ(0u, db->addComponent(UniqId(30), "T2", kRecordTypeVersion, 0, 0, 0));
    }
    uint32 c(unsigned uid) const { return db->getComponentIndex(UniqId(uid)); }
    uint32 a(unsigned uid, char const* address) const { return db->getAddressIndex(UniqId(uid), address); }
    // Translates the uid and address to indexes, which getVariant needs. A null text becomes "",
    // since building a std::string from a null pointer is undefined.
    std::string text(unsigned uid, char const* address, unsigned x, unsigned y) const {
        HVariant v;
        EXPECT_EQ(0u, db->getVariant(v, c(uid), a(uid, address), x, y, nullptr, 0));
        return v.toString() != nullptr ? v.toString() : "";
    }
    int32 s32(unsigned uid, char const* address, unsigned x, unsigned y) const {
        HVariant v;
        EXPECT_EQ(0u, db->getVariant(v, c(uid), a(uid, address), x, y, nullptr, 0));
        return v.toInt32();
    }

    IParameterDB* db = nullptr;
};

}  // namespace

TEST_F(ContentsRecord, RecordsAreByteExact) {
    IParameterDB& status = makeDB("Status");
    setU32(*db, 5, "A", 2, 0, 0xABCD);

    SnapshotContentsList snap;
    ASSERT_EQ(0u, snap.addParameterDB(status));
    ASSERT_EQ(0u, snap.addParameter(*db, UniqId(5), "A", 2, 0));
    PresetContentsList preset;
    ASSERT_EQ(0u, preset.addParameter(*db, UniqId(5), "A", 2, 0));

    // Kind 0 without values: the magic, a zero kind byte, the name length 6, two zero text
    // lengths, then a zero uid and zero positions make 16 bytes. "Status" takes 6 more and is
    // padded to 8, which gives 24.
    Bytes const status24 = hex({0x23, 0x53, 0x43, 0x31, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x53, 0x74, 0x61, 0x74, 0x75, 0x73, 0x00, 0x00});
    EXPECT_EQ(status24, sc1(snap.item(0), false));

    // Bit 0x80 of byte 4 marks a record with values, and the kind stays in the bits below it. For
    // a database the values are its own exported image, placed straight after the 24 bytes checked
    // above.
    Bytes const withImage = sc1(snap.item(0), true);
    ASSERT_EQ(24u + status.exportBinarySize(), withImage.size());
    EXPECT_EQ(0x80, withImage[4]);
    Bytes image(status.exportBinarySize());
    ASSERT_EQ(0u, status.exportBinary(image.data(), static_cast<uint32>(image.size()), 0));
    EXPECT_EQ(image, Bytes(withImage.begin() + 24, withImage.end()));

    // In order: 0x83 is kind 3 with values, then come the text lengths 9, 1 and 1, uid 5 and the
    // position x = 2, y = 0, these last two high byte first. The texts take 11 bytes and are
    // padded to 12. The value 0xABCD goes low byte first as CD AB, padded to 4, so the record has
    // 16 + 12 + 4 = 32 bytes.
    Bytes element = hex({0x23, 0x53, 0x43, 0x31, 0x83, 0x09, 0x01, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00,
                         0x43, 0x6F, 0x6D, 0x70, 0x6F, 0x6E, 0x65, 0x6E, 0x74, 0x54, 0x41, 0x00, 0xCD, 0xAB, 0x00, 0x00});
    EXPECT_EQ(element, sc1(snap.item(1), true));
    // One letter of the magic is the whole difference between the two record types here; the
    // preset record holds the uid passed to the export.
    element[1] = 'P';
    EXPECT_EQ(element, pc1(preset.item(0), *db, 5, true));

    // The empty item: the bare header. A snapshot item names its database even when it has none.
    Bytes buffer(16);
    EXPECT_EQ(PDB_E_NULLOBJECT, SnapshotContentsItem().exportBinary(buffer.data(), 16, 0, true));
    // A new snapshot item refuses to export, so its kind-4 form is brought in through
    // importBinary, while a new preset item writes that header itself. The values bit turns 0x04
    // into 0x84, but no value bytes follow in either case.
    for (bool values : {false, true}) {
        Bytes bare(16, 0);
        std::memcpy(bare.data(), "#SC1", 4);
        bare[4] = values ? 0x84 : 0x04;
        SnapshotContentsItem s;
        EXPECT_EQ(0u, s.importBinary(bare.data(), 16, true, ImportAttr()));
        EXPECT_EQ(4u, s.kind());
        bare[1] = 'P';
        EXPECT_EQ(bare, pc1(PresetContentsItem(), *db, 5, values));
        PresetContentsItem p;
        EXPECT_EQ(0u, p.importBinary(*db, UniqId(5), bare.data(), 16, true, ImportAttr(), false));
        EXPECT_EQ(4u, p.kind());
    }
}

// The cases run from top to bottom on one database, so their order matters. The second still
// expects 7 in component 20 at A(3, 1), which the third overwrites, and the wildcard case needs
// row 0 untouched before the short run writes to it.
TEST_F(ContentsRecord, ReadersTable) {
    struct Case {
        char const* name;
        std::function<void()> run;
    };
    // The item is copied out whatever the result, so a case could look at it after a failed read
    // too.
    auto readPC1 = [&](Bytes const& r, unsigned uid, PresetContentsItem* out = nullptr) {
        PresetContentsItem item;
        uint32 const result =
            item.importBinary(*db, UniqId(uid), r.data(), static_cast<uint32>(r.size()), true, ImportAttr(), false);
        if (out != nullptr) {
            *out = item;
        }
        return result;
    };
    auto readSC1 = [&](Bytes const& r, SnapshotContentsItem* out = nullptr) {
        SnapshotContentsItem item;
        uint32 const result = item.importBinary(r.data(), static_cast<uint32>(r.size()), true, ImportAttr());
        if (out != nullptr) {
            *out = item;
        }
        return result;
    };
    // Points a snapshot record at another component by writing the uid high byte first into bytes
    // 8 to 11: 20 becomes 00 00 00 14. The record is taken by value, so the caller's bytes keep
    // their own uid.
    auto withUid = [](Bytes r, uint32 uid) {
        r[8] = uint8(uid >> 24), r[9] = uint8(uid >> 16), r[10] = uint8(uid >> 8), r[11] = uint8(uid);
        return r;
    };
    Case const cases[] = {
        {"component record into another component of the type, not into another type",
         [&] {
             setU32(*db, 10, "A", 1, 1, 1234);
             PresetContentsList list;
             ASSERT_EQ(0u, list.addComponent(*db, UniqId(10)));
             Bytes const r = pc1(list.item(0), *db, 10, true);
             EXPECT_EQ(0u, readPC1(r, 20));
             EXPECT_EQ(1234u, u32(*db, 20, "A", 1, 1));
             // The refusal must come before A(1, 1) of component 30 is stored, so the 7 is checked
             // as well as the result.
             EXPECT_EQ(PDB_E_BADDATA, readPC1(r, 30));
             EXPECT_EQ(7u, u32(*db, 30, "A", 1, 1));
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addComponent(*db, UniqId(10)));
             // The value changes after the item joined the list, yet the record made below carries
             // 4321 and not 1234: values are fetched at export, not when the item is added.
             setU32(*db, 10, "A", 1, 1, 4321);
             EXPECT_EQ(0u, readSC1(withUid(sc1(snap.item(0), true), 20)));
             EXPECT_EQ(4321u, u32(*db, 20, "A", 1, 1));
             EXPECT_EQ(PDB_E_BADDATA, readSC1(withUid(sc1(snap.item(0), true), 30)));
             EXPECT_EQ(7u, u32(*db, 30, "A", 1, 1));
         }},
        {"a record without values read with values only fills the item",
         [&] {
             setU32(*db, 10, "A", 3, 1, 99);
             PresetContentsList list;
             ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", 3, 1));
             PresetContentsItem item;
             // The reader is asked to apply values, but the record lacks the 0x80 bit. It
             // therefore fills the item from the header and texts and leaves component 20 at its
             // default.
             EXPECT_EQ(0u, readPC1(pc1(list.item(0), *db, 10, false), 20, &item));
             EXPECT_EQ(3u, item.kind());
             EXPECT_EQ("A", item.address());
             EXPECT_EQ(3u, item.x());
             EXPECT_EQ(7u, u32(*db, 20, "A", 3, 1));
         }},
        {"an array record is read against the current description, whatever sizes its header keeps",
         [&] {
             for (unsigned x = 0; x < 4; ++x) {
                 setU32(*db, 10, "A", x, 1, 100 + x);
             }
             PresetContentsList list;
             ASSERT_EQ(0u, list.addParameterArray(*db, UniqId(10), "A"));
             Bytes r = pc1(list.item(0), *db, 10, true);
             EXPECT_EQ(hex({0x00, 0x04, 0x00, 0x02}), Bytes(r.begin() + 12, r.begin() + 16));
             // Changes the sizes in the header from 4 by 2 to 8 by 1. The item reports the changed
             // numbers, yet row 1 arrives complete, because the elements are placed by the present
             // description of A.
             r[13] = 8, r[15] = 1;
             PresetContentsItem item;
             EXPECT_EQ(0u, readPC1(r, 20, &item));
             EXPECT_EQ(8u, item.x());
             EXPECT_EQ(1u, item.y());
             for (unsigned x = 0; x < 4; ++x) {
                 EXPECT_EQ(100u + x, u32(*db, 20, "A", x, 1));
             }
         }},
        {"a short text element is written zero-filled and reads back the same",
         [&] {
             // An element of Str has 8 bytes, and the texts Component, T and Str take 13, padded
             // to 16. Before the record is read back, "longtext" fills all 8 bytes, so a reader
             // that dropped the zero fill would leave "abngtext" behind.
             ASSERT_EQ(0u, db->setString(c(10), a(10, "Str"), 1, 0, "ab", 255));
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "Str", 1, 0));
             Bytes const r = sc1(snap.item(0), true);
             ASSERT_EQ(16u + 16u + 8u, r.size());
             EXPECT_EQ(hex({'a', 'b', 0, 0, 0, 0, 0, 0}), Bytes(r.end() - 8, r.end()));
             ASSERT_EQ(0u, db->setString(c(10), a(10, "Str"), 1, 0, "longtext", 255));
             EXPECT_EQ(0u, readSC1(r));
             EXPECT_EQ("ab", text(10, "Str", 1, 0));
         }},
        {"kind 5 reads back valid and recalls nothing",
         [&] {
             Bytes r(16, 0);
             std::memcpy(r.data(), "#SC1", 4);
             // 0x85 is kind 5 with the values bit set, although neither names nor values follow
             // the header.
             r[4] = 0x85;
             SnapshotContentsItem item;
             EXPECT_EQ(0u, readSC1(r, &item));
             EXPECT_EQ(5u, item.kind());
             EXPECT_TRUE(item.isValid());
         }},
        {"parameters that are not recallable take nothing from a snapshot",
         [&] {
             // Stores 9 so that the records differ from the -3 in component 20. Both the array and
             // the single element are then read with result 0: passing over such a parameter is
             // not an error.
             ASSERT_EQ(0u, db->setSInt32(c(10), a(10, "S8"), 0, 0, 9, 255));
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameterArray(*db, UniqId(10), "S8"));
             ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "S8", 0, 0));
             for (uint32 i = 0; i < 2; ++i) {
                 EXPECT_EQ(0u, readSC1(withUid(sc1(snap.item(i), true), 20)));
                 EXPECT_EQ(-3, s32(20, "S8", 0, 0));
             }
         }},
        {"a wildcard column travels as 0xFFFF and comes back as every column of its row",
         [&] {
             // Gives row 1 of component 10 the values 200 to 203. Row 0 of component 20 staying at
             // 7 then shows that only the named row was written.
             for (unsigned x = 0; x < 4; ++x) {
                 setU32(*db, 10, "A", x, 1, 200 + x);
             }
             PresetContentsList list;
             ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", kAll, 1));
             Bytes const r = pc1(list.item(0), *db, 10, true);
             EXPECT_EQ(hex({0xFF, 0xFF, 0x00, 0x01}), Bytes(r.begin() + 12, r.begin() + 16));
             PresetContentsItem item;
             EXPECT_EQ(0u, readPC1(r, 20, &item));
             EXPECT_EQ(kAll, item.x());
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "A", kAll, 1));
             EXPECT_EQ(r.size(), sc1(snap.item(0), true).size());
             // The preset record went to component 20 and this one goes to 5, so the checks below
             // can tell the work of the two readers apart.
             EXPECT_EQ(0u, readSC1(withUid(sc1(snap.item(0), true), 5)));
             for (unsigned x = 0; x < 4; ++x) {
                 EXPECT_EQ(200u + x, u32(*db, 20, "A", x, 1));
                 EXPECT_EQ(200u + x, u32(*db, 5, "A", x, 1));
                 EXPECT_EQ(7u, u32(*db, 20, "A", x, 0));
             }
         }},
        {"a short element run keeps the elements before the one that does not fit",
         [&] {
             for (unsigned x = 0; x < 4; ++x) {
                 setU32(*db, 10, "A", x, 0, 300 + x);
             }
             PresetContentsList list;
             ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", kAll, 0));
             Bytes r = pc1(list.item(0), *db, 10, true);
             // An element of A takes two bytes, so the four take 8 and the cut leaves 5. Elements
             // are stored as they are read: 300 and 301 are already in place when the third fails,
             // and they are not rolled back.
             r.resize(r.size() - 3);  // elements 0 and 1 whole, one byte of element 2
             EXPECT_EQ(PDB_E_ARG, readPC1(r, 20));
             EXPECT_EQ(300u, u32(*db, 20, "A", 0, 0));
             EXPECT_EQ(301u, u32(*db, 20, "A", 1, 0));
             EXPECT_EQ(7u, u32(*db, 20, "A", 2, 0));
             // The read stopped halfway, so both states have to be ended on the error path as well
             // as on success.
             EXPECT_FALSE(db->_IsRecalling());
             EXPECT_FALSE(db->_IsLinkSuppressed());
         }},
        {"both positions all ones cannot be sized, written or read",
         [&] {
             PresetContentsList list;
             ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", kAll, kAll));
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "A", kAll, kAll));
             // A size of 0 is how exportBinarySize reports a record that cannot be made;
             // exportBinary gives the reason as an error code.
             EXPECT_EQ(0u, list.item(0).exportBinarySize(*db, UniqId(10), true));
             EXPECT_EQ(0u, snap.item(0).exportBinarySize(true));
             Bytes buffer(64);
             EXPECT_EQ(PDB_E_BADDATA, list.item(0).exportBinary(*db, UniqId(10), buffer.data(), 64, 0, true));
             EXPECT_EQ(PDB_E_BADDATA, snap.item(0).exportBinary(buffer.data(), 64, 0, true));
             // Without values the item can still be written. Setting 0x80 and adding four zero
             // bytes makes a record the writers refuse to produce, so that the readers' own check
             // is reached.
             Bytes r = sc1(snap.item(0), false);
             r[4] |= 0x80;
             r.resize(r.size() + 4, 0);
             EXPECT_EQ(PDB_E_BADDATA, readSC1(r));
             std::memcpy(r.data(), "#PC1", 4);
             EXPECT_EQ(PDB_E_BADDATA, readPC1(r, 20));
         }},
        {"a damaged payload of a database or component record is passed on",
         [&] {
             SnapshotContentsList snap;
             ASSERT_EQ(0u, snap.addParameterDB(*db));
             ASSERT_EQ(0u, snap.addComponent(*db, UniqId(10)));
             // The image begins at offset 28: 16 header bytes, then the 9 letters of Component
             // padded to 12.
             Bytes whole = sc1(snap.item(0), true);
             whole[16 + 12] = 'X';  // the image's magic
             EXPECT_EQ(PDB_E_BADDATA, readSC1(whole));
             // The cut takes 40 bytes off the end. Here only a failure is expected and not one
             // certain code, unlike for the damaged image above.
             Bytes one = sc1(snap.item(1), true);
             one.resize(one.size() - 40);
             setU32(*db, 10, "A", 0, 0, 55);
             EXPECT_TRUE(HLIB_FAILED(readSC1(one)));
             // The preset record has the snapshot record's layout.
             std::memcpy(whole.data(), "#PC1", 4);
             EXPECT_EQ(PDB_E_BADDATA, readPC1(whole, 10));
             std::memcpy(one.data(), "#PC1", 4);
             EXPECT_TRUE(HLIB_FAILED(readPC1(one, 20)));
         }},
    };
    // A failed ASSERT inside run leaves just that lambda, so the later cases still run. The trace
    // adds the name of the case to the failure message.
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        k.run();
    }
}

TEST_F(ContentsRecord, WritersRefuseBuffersThatCannotHoldTheRecord) {
    PresetContentsList list;
    ASSERT_EQ(0u, list.addComponent(*db, UniqId(10)));
    ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", kAll, kAll));
    ASSERT_EQ(0u, list.addParameter(*db, UniqId(10), "A", 0, 0));
    PresetContentsItem const& missing = list.item(0);  // written for a uid the database lacks
    Bytes buffer(64, 0xEE);
    EXPECT_EQ(0u, missing.exportBinarySize(*db, UniqId(99), true));
    // Both sizes are below the 16-byte header, and this is checked first: the wildcard item
    // answers PDB_E_ARG here but PDB_E_BADDATA when it is offered 64 bytes.
    for (uint32 size : {0u, 15u}) {
        EXPECT_EQ(PDB_E_ARG, missing.exportBinary(*db, UniqId(99), buffer.data(), size, 0, true)) << size;
        EXPECT_EQ(PDB_E_ARG, list.item(1).exportBinary(*db, UniqId(10), buffer.data(), size, 0, true)) << size;
    }
    EXPECT_EQ(PDB_E_ARG, missing.exportBinary(*db, UniqId(99), buffer.data(), 64, 0, true));
    // Room for the header and texts but not the value.
    uint32 const whole = list.item(2).exportBinarySize(*db, UniqId(10), true);
    // The record takes 16 + 12 + 4 = 32 bytes and 31 are offered. All 32 bytes must still hold
    // 0xEE afterwards, so the room has to be checked before the header is written and not when the
    // value turns out not to fit.
    EXPECT_EQ(PDB_E_ARG, list.item(2).exportBinary(*db, UniqId(10), buffer.data(), whole - 1, 0, true));
    EXPECT_EQ(Bytes(whole, 0xEE), Bytes(buffer.begin(), buffer.begin() + whole));
    EXPECT_EQ(PDB_E_ARG, list.item(2).exportBinary(*db, UniqId(10), nullptr, 64, 0, true));
}

TEST_F(ContentsRecord, TextsPastTheRecordAreRefusedAlsoWithoutValues) {
    SnapshotContentsList snap;
    ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "A", 0, 0));
    Bytes r = sc1(snap.item(0), false);
    // Byte 5 is the length of the database name. It now claims 200 bytes in a record of 28, and
    // both readers must answer PDB_E_BADDATA even though no values are asked for.
    r[5] = 200;
    SnapshotContentsItem s;
    EXPECT_EQ(PDB_E_BADDATA, s.importBinary(r.data(), static_cast<uint32>(r.size()), false, ImportAttr()));
    std::memcpy(r.data(), "#PC1", 4);
    PresetContentsItem p;
    EXPECT_EQ(PDB_E_BADDATA,
              p.importBinary(*db, UniqId(10), r.data(), static_cast<uint32>(r.size()), false, ImportAttr(), false));
    // Fewer bytes than a header, or no data at all, count as a bad argument and not as bad data.
    EXPECT_EQ(PDB_E_ARG, p.importBinary(*db, UniqId(10), r.data(), 15, true, ImportAttr(), false));
    EXPECT_EQ(PDB_E_ARG, s.importBinary(nullptr, 64, true, ImportAttr()));
}

TEST_F(ContentsRecord, ElementCodecByTypeCode) {
    struct Case {
        uint8 type;
        uint32 size;
        HVariant value;
        Bytes field;
    };
    HVariant text;
    ASSERT_EQ(0u, text.setString("hey", 0xFFFFFFFFu));
    HVariant binary;
    uint8 const raw[3] = {1, 2, 3};
    ASSERT_EQ(0u, binary.setBinary(raw, 3));
    // Numbers are stored low byte first and cut to the field, so 0x1FF in one byte becomes FF. -2
    // is shown in two's complement at three widths, and 1.5 is the float 0x3FC00000. A text or
    // binary value shorter than its field is filled up with zeros.
    Case const cases[] = {
        {PDB_TYPE_UINT8, 1, HVariant(0x1FFu), hex({0xFF})},
        {PDB_TYPE_BOOL, 1, HVariant(1u), hex({0x01})},
        {PDB_TYPE_UINT16, 2, HVariant(0xABCDu), hex({0xCD, 0xAB})},
        {PDB_TYPE_UINT32, 4, HVariant(0x01020304u), hex({4, 3, 2, 1})},
        {PDB_TYPE_SINT8, 1, HVariant(-2), hex({0xFE})},
        {PDB_TYPE_SINT16, 2, HVariant(-2), hex({0xFE, 0xFF})},
        {PDB_TYPE_SINT32, 4, HVariant(-2), hex({0xFE, 0xFF, 0xFF, 0xFF})},
        {PDB_TYPE_FLOAT, 4, HVariant(1.5f), hex({0x00, 0x00, 0xC0, 0x3F})},
        {PDB_TYPE_STRING, 6, text, hex({'h', 'e', 'y', 0, 0, 0})},
        {PDB_TYPE_BINARY, 4, binary, hex({1, 2, 3, 0})},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(int(k.type));
        Bytes field(k.size, 0xEE);
        // One class writes and the other reads, and the roles swap for the short fields further
        // down, so a difference between the two codecs would show.
        EXPECT_EQ(0u, SnapshotContentsItem::exportOneData(k.type, k.size, k.value, field.data(), k.size));
        EXPECT_EQ(k.field, field);
        HVariant back;
        EXPECT_EQ(0u, PresetContentsItem::importOneData(k.type, k.size, back, field.data(), k.size));
        // Some values do not come back as they went in. The binary value returns with the field's
        // 4 bytes because its own length of 3 is not stored, and the one-byte field gives 0xFF for
        // 0x1FF.
        if (k.type == PDB_TYPE_STRING) {
            EXPECT_TRUE(back == "hey");
        } else if (k.type == PDB_TYPE_BINARY) {
            EXPECT_EQ(4u, back.getBinaryLength());
        } else if (k.type == PDB_TYPE_UINT8) {
            EXPECT_EQ(0xFFu, back.toUInt32());
        } else {
            EXPECT_FALSE(back != k.value);
        }
        EXPECT_EQ(PDB_E_ARG, PresetContentsItem::exportOneData(k.type, k.size, k.value, field.data(), k.size - 1));
        EXPECT_EQ(PDB_E_ARG, SnapshotContentsItem::importOneData(k.type, k.size, back, field.data(), k.size - 1));
    }
    Bytes field(4);
    HVariant v;
    // The field is large enough for 4 bytes, so it is the type code alone that is refused.
    EXPECT_EQ(PDB_E_BADDATA, PresetContentsItem::exportOneData(0x70, 4, HVariant(1u), field.data(), 4));
    EXPECT_EQ(PDB_E_BADDATA, SnapshotContentsItem::importOneData(0x13, 4, v, field.data(), 4));
}

// Every kind with and without values, cut at every length and with every byte flipped: each read
// answers, under the sanitizers, and never writes outside the record.
TEST_F(ContentsRecord, DamagedRecordsAlwaysGiveAResult) {
    SnapshotContentsList snap;
    ASSERT_EQ(0u, snap.addParameterDB(*db));
    ASSERT_EQ(0u, snap.addComponent(*db, UniqId(10)));
    ASSERT_EQ(0u, snap.addParameterArray(*db, UniqId(10), "Str"));
    ASSERT_EQ(0u, snap.addParameter(*db, UniqId(10), "Bin", kAll, 1));
    // The records are all made before the first read, because the reads below may write into the
    // same database and would change what later exports contain.
    std::vector<Bytes> records;
    for (uint32 i = 0; i < snap.itemNum(); ++i) {
        for (bool values : {false, true}) {
            records.push_back(sc1(snap.item(i), values));
        }
    }
    for (uint8 kind : {0x04, 0x84}) {
        Bytes bare(16, 0);
        std::memcpy(bare.data(), "#SC1", 4);
        bare[4] = kind;
        records.push_back(bare);
    }
    size_t reads = 0;
    for (Bytes const& record : records) {
        for (char const* magic : {"#SC1", "#PC1"}) {
            Bytes r = record;
            std::memcpy(r.data(), magic, 4);
            auto readBoth = [&](Bytes const& data, uint32 size) {
                Bytes copy(data.begin(), data.begin() + size);  // exactly size bytes for ASan
                SnapshotContentsItem s;
                PresetContentsItem p;
                uint32 const a = s.importBinary(copy.data(), size, true, ImportAttr());
                uint32 const b = p.importBinary(*db, UniqId(20), copy.data(), size, true, ImportAttr(), false);
                // A read may end with 0, with a failure or with a small status below 0x100;
                // another number would mean that the result itself is broken.
                EXPECT_TRUE(a == 0 || HLIB_FAILED(a) || a < 0x100);
                EXPECT_TRUE(b == 0 || HLIB_FAILED(b) || b < 0x100);
                reads += 2;
            };
            // The cuts stop one byte short of the whole record, and the flips below use its full
            // length. A record of n bytes thus gives 2n inputs, each read by two readers under two
            // magics: 8n reads, or 128 for a bare header.
            for (uint32 size = 0; size < r.size(); ++size) {
                readBoth(r, size);
            }
            for (size_t i = 0; i < r.size(); ++i) {
                Bytes flipped = r;
                flipped[i] ^= 0xFF;
                readBoth(flipped, static_cast<uint32>(flipped.size()));
            }
        }
    }
    // Would fail if the loops had run over too few records to mean anything.
    EXPECT_GT(reads, 1000u);
    EXPECT_FALSE(db->_IsRecalling());
    EXPECT_FALSE(db->_IsLinkSuppressed());
}
