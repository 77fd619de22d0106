/*
 * Checks the small value types by which parameters are named and flagged: component ids, cached
 * parameter addresses and attribute flag words. A status of 0 or PDB_OK means success, and refused
 * calls are followed by reads showing that the old state stayed. An address is built from names
 * first and gains its indices and CRC later through updateCache; ordering then depends on that
 * CRC. To test ties, the access struct writes the CRC directly, since real names would hardly
 * collide.
 */
#include "pdb_AddressId.h"
#include "pdb_Attributes.h"
#include "pdb_Defs.h"
#include "pdb_UniqId.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace PDB {

// Sets the cached CRC directly, to give two different addresses one CRC.
struct AddressIdTestAccess {
    // Writes through a const reference, which works because the cached CRC can change in a const
    // object. Ordering reads this value, so set it before the id goes into a sorted container.
    static void setCrc(AddressId const& id, uint32 crc) { id.m_crc = crc; }
};

}  // namespace PDB

using namespace PDB;

TEST(UniqId, ValuesAndByteOrder) {
    EXPECT_EQ(0xFFFFFFFFu, UniqId().value());
    EXPECT_FALSE(UniqId().isValid());
    // clear() returns a status, not the old value: from 7 it gives 0 and leaves 0xFFFFFFFF, the
    // invalid id.
    UniqId cleared(7);
    EXPECT_EQ(0u, cleared.clear());
    EXPECT_EQ(0xFFFFFFFFu, cleared.value());

    // Ids are read most significant byte first, so 0x12 becomes the top byte of 0x12345678. Too
    // few bytes or a null pointer yields an invalid id.
    unsigned char const bytes[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(0x12345678u, UniqId(bytes, 4).value());
    EXPECT_FALSE(UniqId(bytes, 3).isValid());
    EXPECT_FALSE(UniqId(nullptr, 4).isValid());

    // Unlike the constructor, a failed importData keeps the previous value, here 5.
    UniqId id(5);
    EXPECT_EQ(PDB_E_ARG, id.importData(bytes, 3));
    EXPECT_EQ(5u, id.value());
    EXPECT_EQ(PDB_OK, id.importData(bytes, 4));
    EXPECT_EQ(0x12345678u, id.value());

    // The 0xEE filler shows that a refused export writes nothing to the buffer.
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(PDB_E_ARG, id.exportData(out, 3));
    EXPECT_EQ(0xEE, out[0]);
    EXPECT_EQ(PDB_E_ARG, id.exportData(nullptr, 4));
    EXPECT_EQ(PDB_OK, UniqId(0x12345678u).exportData(out, 4));
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));

    // Holds only for an unsigned comparison; as a signed number 0x80000000 would be negative and
    // sort first.
    EXPECT_TRUE(UniqId(1) < UniqId(0x80000000u));
}

TEST(AddressId, SetClearAndCache) {
    AddressId id("Component", UniqId(61701), "Level");
    EXPECT_FALSE(id.isCached());
    EXPECT_EQ(0xFFFFFFFFu, id.instanceId());
    EXPECT_EQ(0xFFFFFFFFu, id.componentIndex());
    EXPECT_EQ(-1, id.generation());
    EXPECT_EQ(0xFFFFFFFFu, id.addressIndex());
    EXPECT_EQ(0u, id.crc());

    struct Case {
        uint32 instance, component;
        int generation;
        uint32 address;
        uint32 result;
        bool cached;
    };
    // Each failing row has exactly one unusable value, so each of the four checks is tested alone.
    std::vector<Case> const cases = {
        {3, 0, -1, 5, PDB_E_FAIL, false},
        {3, 0, 0, 0xFFFFFFFFu, PDB_E_FAIL, false},
        {0xFFFFFFFFu, 0, 0, 5, PDB_E_FAIL, false},
        {3, 0xFFFFFFFFu, 0, 5, PDB_E_FAIL, false},
        {3, 0, 0, 5, PDB_OK, true},  // generation 0 counts as cached
    };
    for (Case const& c : cases) {
        AddressId a("Component", UniqId(61701), "Level");
        EXPECT_EQ(c.result, a.updateCache(c.instance, c.component, c.generation, c.address));
        EXPECT_EQ(c.cached, a.isCached());
        // A refused update must leave no partial cache behind.
        if (c.result != PDB_OK) {
            EXPECT_EQ(0xFFFFFFFFu, a.instanceId());
            EXPECT_EQ(0u, a.crc());
        }
    }

    // The CRC runs over name, UniqId little-endian, address and generation little-endian.
    ASSERT_EQ(PDB_OK, id.updateCache(10, 2, 0, 7));
    // The fixed number guards against the formula and the code changing together. Instance 10,
    // component 2 and address index 7 take no part in the CRC.
    EXPECT_EQ(0x40B2D30Fu, id.crc());
    // 61701 is 0xF105, hence 05 F1 00 00. The explicit length 4 matters: without it the string
    // would end at the first zero byte.
    std::string const bytes = std::string("Component") + std::string("\x05\xF1\x00\x00", 4) + "Level" +
                              std::string(4, '\0');
    EXPECT_EQ(crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size())), id.crc());

    // Copies carry the cache; set with a null text changes nothing; set with texts empties it.
    AddressId copy(id);
    EXPECT_TRUE(copy.isCached());
    EXPECT_EQ(id.crc(), copy.crc());
    EXPECT_EQ(PDB_E_STATE, copy.set("Status", UniqId(1), nullptr));
    EXPECT_EQ(PDB_E_STATE, copy.set(nullptr, UniqId(1), "X"));
    EXPECT_EQ("Component", copy.pdbName());
    EXPECT_TRUE(copy.isCached());
    EXPECT_EQ(PDB_OK, copy.set("Status", UniqId(1), "X"));
    EXPECT_FALSE(copy.isCached());
    EXPECT_EQ(0u, copy.crc());
    EXPECT_EQ(0xFFFFFFFFu, copy.addressIndex());
    EXPECT_EQ("X", copy.address());

    EXPECT_EQ(PDB_OK, id.clear());
    EXPECT_EQ("", id.pdbName());
    EXPECT_FALSE(id.uniqId().isValid());
    EXPECT_FALSE(id.isCached());

    // The constructor turns null texts into empty ones, where set() refuses them.
    AddressId nulls(nullptr, UniqId(1), nullptr);
    EXPECT_EQ("", nulls.pdbName());
    EXPECT_EQ("", nulls.address());
}

TEST(AddressId, OrderedByCrcThenNames) {
    AddressId a("DB", UniqId(1), "A");
    AddressId b("DB", UniqId(1), "B");
    AddressId c("DB", UniqId(2), "A");
    AddressId d("DA", UniqId(9), "Z");
    for (AddressId const* id : {&a, &b, &c, &d}) {
        AddressIdTestAccess::setCrc(*id, 0x1234);
    }
    EXPECT_TRUE(d < a);  // name first
    EXPECT_TRUE(a < c);  // then UniqId
    EXPECT_TRUE(a < b);  // then address
    EXPECT_FALSE(a < a);
    // Four elements survive although the CRCs are equal, so the names alone keep the ids distinct.
    std::set<AddressId> ids = {a, b, c, d};
    EXPECT_EQ(4u, ids.size());

    // 0x1000 is below 0x1234, so b now sorts before a although "B" follows "A".
    AddressIdTestAccess::setCrc(b, 0x1000);
    EXPECT_TRUE(b < a);  // the CRC decides first
    EXPECT_FALSE(a < b);
}

TEST(Attributes, ModifiersAndTests) {
    // remove() clears bits and does not subtract: 24 lacks bit 1 and stays 24, while 9 loses it
    // and becomes 8.
    ImportAttr a(24);
    EXPECT_EQ(0u, a.remove(1));
    EXPECT_EQ(24, a.value());
    ImportAttr b(9);
    EXPECT_EQ(0u, b.remove(1));
    EXPECT_EQ(8, b.value());
    EXPECT_EQ(0u, b.add(2));
    EXPECT_EQ(10, b.value());
    EXPECT_EQ(0u, b.set(3));
    EXPECT_EQ(3, b.value());
    EXPECT_EQ(0u, b.clear());
    EXPECT_EQ(0, b.value());

    SubscribeAttr s(3);
    EXPECT_FALSE(s.withRecall());  // compared with 1 as a whole
    EXPECT_EQ(0u, s.remove(2));
    EXPECT_TRUE(s.withRecall());

    ParamAttr p(0x41, 0);
    EXPECT_TRUE(p.isFadingTarget());
    EXPECT_TRUE(p.isRecallable());
    EXPECT_FALSE(p.isNonVolatile());
    struct Bit {
        uint32 flag;
        bool (ParamAttr::*test)() const;
    };
    // Each flag is tried alone, then with every other attribute bit and all user bits set, so a
    // test reading a wrong bit or the wrong word fails.
    std::vector<Bit> const bits = {{0x01, &ParamAttr::isRecallable},  {0x02, &ParamAttr::isNonVolatile},
                                   {0x04, &ParamAttr::isSyncable},    {0x08, &ParamAttr::hasNoEditMFlag},
                                   {0x10, &ParamAttr::isPrivate},     {0x20, &ParamAttr::isReadOnly},
                                   {0x40, &ParamAttr::isFadingTarget}};
    for (Bit const& bit : bits) {
        EXPECT_TRUE((ParamAttr(bit.flag, 0).*bit.test)()) << bit.flag;
        EXPECT_FALSE((ParamAttr(~bit.flag, 0xFFFFFFFFu).*bit.test)()) << bit.flag;
    }
    EXPECT_EQ(0u, p.set(2, 0xABCD));
    EXPECT_EQ(0xABCDu, p.userFlags());
    EXPECT_EQ(0u, p.clear());
    EXPECT_EQ(0u, p.attrFlags());
    EXPECT_EQ(0u, p.userFlags());
}
