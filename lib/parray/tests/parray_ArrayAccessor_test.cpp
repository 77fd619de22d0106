/*
 * Tests two ways to reach the arrays of a table built from a descriptor list: the server accessor,
 * which keeps one dirty flag per array, and the client functions, which take a raw table pointer.
 * Server tests initialize an accessor, write through setParam, then read flags and values back.
 * Client tests build tables through a small helper that destroys them on scope exit, then import,
 * copy and look up. Refused calls return 0x80000000, and the debug-break counters tell which
 * source reported them.
 */
#include "parray_ArrayAccessorForClient.h"
#include "parray_ArrayAccessorForServer.h"

#include "parray_TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PARRAY;
using parray_test::breaks;
using parray_test::kClient;
using parray_test::kServer;

namespace {

// Four arrays: float[8], u32[4][2], u8[16], i16[2][2][2].
const ArrayInfo kFour[] = {{6, 8, 0, 0}, {0, 4, 2, 0}, {2, 16, 0, 0}, {4, 2, 2, 2}};

} // namespace

TEST(ServerAccessor, DirtyFlagsScanInOrder) {
    ArrayAccessorForServer acc;
    ASSERT_EQ(acc.initialize(kFour, 4, 1, 1), 0u);
    EXPECT_EQ(acc.arrayIDNum(), 4u);
    EXPECT_FALSE(acc.hasDirty());
    // Array 3 is written twice and array 1 once, out of order. One flag per array makes dirtyNum()
    // 2, and the scan still returns 1 before 3.
    acc.setParam<short>(3, 1, 1, 1, -5);
    acc.setParam<unsigned int>(1, 3, 1, 0, 77);
    acc.setParam<short>(3, 0, 0, 1, 9);
    EXPECT_TRUE(acc.hasDirty());
    EXPECT_EQ(acc.dirtyNum(), 2u);
    unsigned int id = 0;
    // The scan starts at id itself, stores the array it finds there and clears that flag. Passing
    // the same variable back therefore moves it from 0 to 1, then to 3, and finally to the count
    // 4, where it stays.
    EXPECT_EQ(acc.checkNextDirty(id), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(acc.checkNextDirty(id), 0u); // the same id again: its flag is clear now
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(acc.checkNextDirty(id), 0x80000000u);
    EXPECT_EQ(id, 4u);
    EXPECT_EQ(acc.checkNextDirty(id), 0x80000000u);
    EXPECT_EQ(id, 4u);
    EXPECT_FALSE(acc.hasDirty());
    // The values are where pos() puts them.
    EXPECT_EQ(acc.getParam<short>(3, 1, 1, 1), -5);
    EXPECT_EQ(acc.getParam<short>(3, 0, 0, 1), 9);
    EXPECT_EQ(acc.getParam<unsigned int>(1, 3, 1, 0), 77u);
    void* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(acc.getArrayPointer(data, size, 1), 0u);
    // u32[4][2] takes 4 * 2 * 4 = 32 bytes, and element (3, 1) lies at 3 * 2 + 1 = 7.
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(static_cast<unsigned int*>(data)[7], 77u);
    // Writing through the pointer marks nothing.
    static_cast<unsigned int*>(data)[0] = 1;
    EXPECT_FALSE(acc.hasDirty());

    acc.setParam<float>(0, 2, 0, 0, 1.5f);
    // Asking for one array's flag also clears it, so the second call sees false.
    EXPECT_TRUE(acc.hasArrayDirty(0));
    EXPECT_FALSE(acc.hasArrayDirty(0));
    EXPECT_EQ(acc.dirtyNum(), 0u);
    acc.setParam<unsigned char>(2, 15, 0, 0, 200);
    // A new build drops every flag.
    ASSERT_EQ(acc.initialize(kFour, 4, 1, 1), 0u);
    EXPECT_FALSE(acc.hasDirty());
    EXPECT_EQ(acc.getParam<unsigned char>(2, 15, 0, 0), 0);
}

TEST(ServerAccessor, BadArrayNumbersAreReported) {
    ArrayAccessorForServer acc;
    ASSERT_EQ(acc.initialize(kFour, 4, 1, 1), 0u);
    hlib_test::resetHooks();
    EXPECT_EQ(acc.getParam<float>(4, 0, 0, 0), 0.0f);
    acc.setParam<float>(4, 0, 0, 0, 3.0f);
    EXPECT_FALSE(acc.hasDirty());
    EXPECT_FALSE(acc.hasArrayDirty(4));
    // Non-zero start values show that a refused call clears both outputs.
    void* data = reinterpret_cast<void*>(1);
    unsigned int size = 5;
    EXPECT_EQ(acc.getArrayPointer(data, size, 4), 0x80000000u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // One report each from getParam, setParam, hasArrayDirty and getArrayPointer; hasDirty() adds
    // none.
    EXPECT_EQ(breaks(kServer), 4u);
    unsigned int id = 7;
    // A start past the count is left at 7 rather than pulled back to 4, and the next count shows
    // that it reports nothing.
    EXPECT_EQ(acc.checkNextDirty(id), 0x80000000u);
    EXPECT_EQ(id, 7u);

    // Empty accessors answer the same way.
    ArrayAccessorForServer empty;
    EXPECT_EQ(empty.arrayIDNum(), 0u);
    EXPECT_EQ(empty.getParam<double>(0, 0, 0, 0), 0.0);
    EXPECT_EQ(breaks(kServer), 5u);
}

TEST(ServerAccessor, RefusedListsAndFailedBuilds) {
    ArrayAccessorForServer acc;
    ASSERT_EQ(acc.initialize(kFour, 4, 1, 1), 0u);
    acc.setParam<float>(0, 1, 0, 0, 2.0f);
    hlib_test::resetHooks();
    // Refused before anything is touched: the table and its flags stay.
    EXPECT_EQ(acc.initialize(nullptr, 4, 1, 1), 0x80000000u);
    EXPECT_EQ(acc.initialize(kFour, 0, 1, 1), 0x80000000u);
    EXPECT_EQ(breaks(kServer), 2u);
    EXPECT_EQ(acc.arrayIDNum(), 4u);
    EXPECT_TRUE(acc.hasDirty());
    EXPECT_EQ(acc.getParam<float>(0, 1, 0, 0), 2.0f);

    // A failed build leaves it empty.
    const ArrayInfo bad[] = {{6, 4, 0, 0}, {8, 4, 0, 0}};
    EXPECT_EQ(acc.initialize(bad, 2, 1, 1), 0x80000000u);
    EXPECT_EQ(acc.arrayIDNum(), 0u);
    EXPECT_FALSE(acc.hasDirty());
    // Here numY 0 is what fails the build, even though the sizes in kFour are plain numbers that
    // do not use it.
    EXPECT_EQ(acc.initialize(kFour, 4, 1, 0), 0x80000000u);
    EXPECT_EQ(acc.arrayIDNum(), 0u);

    ASSERT_EQ(acc.initialize(kFour, 4, 2, 2), 0u);
    EXPECT_EQ(acc.finalize(), 0u);
    EXPECT_EQ(acc.arrayIDNum(), 0u);
    EXPECT_EQ(acc.finalize(), 0u);
}

namespace {

// A table built for the client functions, destroyed with its list.
struct Table {
    // Kept because destroyArrayTable needs the list the table was built from, so the list must
    // outlive this object.
    const ArrayInfo* list;
    unsigned int count;
    void* table = nullptr;
    Table(const ArrayInfo* l, unsigned int n) : list(l), count(n) {
        unsigned int size = 0;
        EXPECT_EQ(createArrayTable(table, size, list, count, 1, 1), 0u);
    }
    ~Table() { EXPECT_EQ(destroyArrayTable(table, list, count), 0u); }
    // Goes from slot to IArray to element storage without null checks, so id must be inside the
    // table.
    unsigned char* bytes(unsigned int id) const {
        return static_cast<unsigned char*>(static_cast<IArray*>(*_getArrayPointer(table, id))->dataPtr());
    }
};

} // namespace

TEST(ClientAccess, ImportStaysInsideTheArray) {
    // 0x01000000 is non-zero, so it counts as a dimension, but its low 24 bits hold size 0.
    const ArrayInfo list[] = {{0, 4, 0, 0}, {6, 0x01000000, 0, 0}}; // u32[4]; float without storage
    Table t(list, 2);
    const unsigned char src[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    hlib_test::resetHooks();
    struct Case {
        const char* what;
        unsigned int id;
        unsigned int offset;
        const void* data;
        unsigned int size;
        unsigned int rc;
        size_t reports; // from the client functions themselves
    };
    // In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, exactly the 16 bytes of the
    // array, so a check of the 32-bit sum alone would let it through. An array number past the
    // table fails without a report from the client source, hence the 0.
    const Case cases[] = {
        {"last 8 bytes", 0, 8, src, 8, 0, 0},
        {"whole array", 0, 0, src, 16, 0, 0},
        {"4 bytes past the end", 0, 12, src, 8, 0x80000000u, 1},
        {"offset that wraps in 32 bits", 0, 0xFFFFFFF0u, src, 0x20, 0x80000000u, 1},
        {"offset past the end", 0, 17, src, 0, 0x80000000u, 1},
        {"null data", 0, 0, nullptr, 4, 0x80000000u, 1},
        {"array without storage", 1, 0, src, 0, 0x80000000u, 1},
        {"array number past the table", 2, 0, src, 4, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hlib_test::resetHooks();
        // The fill value does not occur in src, so even a partial write by a refused import shows.
        std::memset(t.bytes(0), 0xEE, 16);
        EXPECT_EQ(importArrayTable(t.table, c.id, c.offset, c.data, c.size), c.rc);
        EXPECT_EQ(breaks(kClient), c.reports);
        if (c.rc == 0) {
            EXPECT_EQ(std::memcmp(t.bytes(0) + c.offset, src, c.size), 0);
        } else {
            for (unsigned int i = 0; i < 16; ++i)
                EXPECT_EQ(t.bytes(0)[i], 0xEE);
        }
    }
    EXPECT_EQ(importArrayTable(nullptr, 0, 0, src, 4), 0x80000000u);
}

TEST(ClientAccess, CopyAndReadWholeTables) {
    Table a(kFour, 4);
    Table b(kFour, 4);
    for (unsigned int i = 0; i < 32; ++i)
        a.bytes(1)[i] = static_cast<unsigned char>(i + 1);
    // i16[2][2][2] takes 16 bytes, so this is the last byte of the last array.
    a.bytes(3)[15] = 0x7F;
    ASSERT_EQ(copyArrayTable(b.table, a.table), 0u);
    EXPECT_EQ(std::memcmp(b.bytes(1), a.bytes(1), 32), 0);
    EXPECT_EQ(b.bytes(3)[15], 0x7F);

    const void* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(getArrayPointer(data, size, b.table, 3), 0u);
    EXPECT_EQ(data, b.bytes(3));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(getArrayPointer(data, size, b.table, 4), 0x80000000u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    char untagged[48] = "XXXX";
    EXPECT_EQ(copyArrayTable(nullptr, a.table), 0x80000000u);
    EXPECT_EQ(copyArrayTable(b.table, nullptr), 0x80000000u);
    EXPECT_EQ(copyArrayTable(untagged, a.table), 0x80000000u);
    EXPECT_EQ(copyArrayTable(b.table, untagged), 0x80000000u);
    // A destination with fewer arrays stops the copy instead of running past its slots.
    const ArrayInfo two[] = {kFour[0], kFour[1]};
    // Arrays 0 and 1 are copied before the missing slot 2 ends the call, so an error can leave the
    // destination partly updated.
    Table small(two, 2);
    EXPECT_EQ(copyArrayTable(small.table, a.table), 0x80000000u);
    EXPECT_EQ(std::memcmp(small.bytes(1), a.bytes(1), 32), 0);
}
