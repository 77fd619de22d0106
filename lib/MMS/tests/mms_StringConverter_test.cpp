// Addresses, names, channel vectors, variant types and the string pool.
#include "hlib_HVariant.h"
#include "mms_CommonFunction.h"
#include "mms_SharedMemWrapper.h"
#include "mms_StringConverter.h"
#include "mms_StringMemoryFactory.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using MMS::CommonFunction;
using MMS::StringConverter;
using MMS::StringMemoryFactory;
using MMS::Utility;

namespace {

// Names found inside an address are not terminated, so the length must come along. The "<null>"
// text keeps a null pointer distinct from an empty name.
std::string part(char const* p, uint32 n) {
    return p == nullptr ? std::string("<null>") : std::string(p, n);
}

} // namespace

TEST(MmsAddress, GetRootNameTable) {
    struct Case {
        const char* address;
        uint32 length;
        uint32 rc;
        const char* root;
        const char* rest;  // with its terminator when it lies within length
        uint32 restLength;
    };
    // A leading slash makes the first name the root, and the rest starts after the separators
    // behind it; without one there is no root and the whole text is the rest. "/R//C/P" has 7
    // characters, so length 8 includes the terminator and the rest counts 4 bytes, while length 7
    // leaves 3.
    const Case cases[] = {
        {"/R//C/P", 8, 0, "R", "C/P", 4},
        {"/R//C/P", 7, 0, "R", "C/P", 3},
        {"//R", 4, 0, "R", nullptr, 0},
        {"C/P", 4, 0, nullptr, "C/P", 4},
        {"C/P", 2, 0, nullptr, "C/", 2},
        {"", 1, 0, nullptr, nullptr, 0},
        {"/R", 0, 0, nullptr, nullptr, 0},
        {nullptr, 0, 0, nullptr, nullptr, 0},
        {nullptr, 5, 0x80000006u, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(part(c.address, c.address ? c.length : 0) + "/" + std::to_string(c.length));
        // The outputs start with junk to show that they are overwritten in every row, including
        // the one that fails. The length of a null root is not compared, since part ignores it.
        char const* root = "junk";
        char const* rest = "junk";
        uint32 rootLength = 99;
        uint32 restLength = 99;
        ASSERT_EQ(StringConverter::getRootName(&root, &rootLength, &rest, &restLength, c.address, c.length), c.rc);
        EXPECT_EQ(part(root, rootLength), c.root ? std::string(c.root) : "<null>");
        EXPECT_EQ(rest == nullptr, c.rest == nullptr);
        if (c.rest != nullptr) {
            // c.rest is compared without its terminator; whether the terminator belongs to the
            // rest shows only in restLength.
            EXPECT_EQ(std::string(rest, std::strlen(c.rest)), c.rest);
        }
        EXPECT_EQ(restLength, c.restLength);
    }
    char const* p = nullptr;
    uint32 n = 0;
    EXPECT_EQ(StringConverter::getRootName(nullptr, &n, &p, &n, "/R", 3), 0x80000002u);
}

TEST(MmsAddress, FirstNameAndSeparators) {
    uint32 name = 0;
    uint32 rest = 0;
    ASSERT_EQ(StringConverter::getAddressFirstNameSize(&name, &rest, "ab//cd", 7), 0u);
    EXPECT_EQ(name, 2u);
    EXPECT_EQ(rest, 4u);
    // Do not read rest as the number of bytes left: behind "ab/" there is only the terminator, yet
    // the value is 4, the whole length passed in.
    ASSERT_EQ(StringConverter::getAddressFirstNameSize(&name, &rest, "ab/", 4), 0u);
    EXPECT_EQ(name, 2u);
    EXPECT_EQ(rest, 4u);
    EXPECT_EQ(StringConverter::getAddressFirstNameSize(&name, &rest, "ab", 0), 0x80000002u);

    uint32 count = 0;
    // Counting stops at the first other character, so the slash after "ab" does not add to the 2.
    // In the next call the terminator lies within the length and counts like a separator: three
    // slashes give 4.
    ASSERT_EQ(StringConverter::separatorCounter(&count, 6, "//ab/"), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(StringConverter::separatorCounter(&count, 4, "///"), 0u);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(StringConverter::separatorCounter(&count, 0, ""), 0u);
    EXPECT_EQ(count, 0u);
}

TEST(MmsAddress, NodeNameCopyTable) {
    struct Case {
        size_t length;
        uint32 rc;
    };
    // A slot has 24 bytes, so 23 characters is the longest name that still gets its terminator.
    // Length 24 is refused, not cut, and so is an empty name.
    const Case cases[] = {{23, 0}, {1, 0}, {24, 0x80000002u}, {30, 0x80000002u}, {0, 0x80000002u}};
    for (const Case& c : cases) {
        const std::string name(c.length, 'n');
        char slot[24];
        // Filled with marks so that the comparison below succeeds only if nodeNameCopy writes the
        // terminator itself.
        std::memset(slot, '#', sizeof slot);
        EXPECT_EQ(StringConverter::nodeNameCopy(slot, name.c_str()), c.rc) << c.length;
        if (c.rc == 0) {
            EXPECT_EQ(std::string(slot), name);
        }
    }
    char slot[24];
    EXPECT_EQ(StringConverter::nodeNameCopy(slot, nullptr), 0x80000002u);
    EXPECT_EQ(StringConverter::nodeNameCopy(nullptr, "a"), 0x80000002u);
}

// Every success leaves a C text, even in a buffer that was not zero-filled; an address that
// would leave no room for the terminator is refused and the buffer keeps what it had.
TEST(MmsAddress, AppendStringAddressTable) {
    struct Case {
        const char* before;
        uint32 size;
        const char* name;
        bool leadingSlash;
        uint32 rc;
        const char* after;
    };
    // A separator goes in front of a name whenever the buffer already holds text, even without
    // leadingSlash; on an empty buffer the flag decides. The needed size includes the terminator:
    // "/abc" takes 5 bytes, so 4 are refused.
    const Case cases[] = {
        {"", 8, "abc", false, 0, "abc"},
        {"", 8, "abc", true, 0, "/abc"},
        {"ab", 8, "cd", false, 0, "ab/cd"},
        {"ab", 6, "cd", false, 0, "ab/cd"},        // exactly full: terminator in the last byte
        {"ab", 5, "cd", false, 0x80000002u, "ab"}, // would fill the buffer with no terminator
        {"", 3, "abc", false, 0x80000002u, ""},
        {"", 4, "abc", true, 0x80000002u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.name + " in " + std::to_string(c.size));
        std::vector<char> buffer(c.size, '#');
        std::memcpy(buffer.data(), c.before, std::strlen(c.before) + 1);
        EXPECT_EQ(StringConverter::appendStringAddress(buffer.data(), c.size, c.name, c.leadingSlash), c.rc);
        // strnlen keeps the check inside the buffer even if the terminator were missing; the next
        // line then reports exactly that case.
        EXPECT_EQ(std::string(buffer.data(), strnlen(buffer.data(), c.size)), c.after);
        EXPECT_LT(strnlen(buffer.data(), c.size), c.size);
    }
    // A buffer without a terminator is no address to append to.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(StringConverter::appendStringAddress(full, 4, "x", false), 0x80000002u);
}

// The sizes of getAddressSize always hold what appendStringAddress writes, terminator included.
TEST(MmsAddress, AddressSizeHoldsTheJoinedAddress) {
    const char* names[] = {"Root", "abcdefghijklmnopqrstuvw", "C", "P"};
    for (bool leadingSlash : {false, true}) {
        uint32 size = 0;
        // getAddressSize adds to the value already in size, so size must start at 0. Without the
        // leading slash the names have 4 + 23 + 1 + 1 characters and three separators, 32 in all.
        // The terminator is not part of it, hence the size + 1 below.
        for (const char* n : names) ASSERT_EQ(StringConverter::getAddressSize(&size, n, leadingSlash), 0u);
        std::vector<char> buffer(size + 1, '#');
        buffer[0] = '\0';
        for (const char* n : names)
            ASSERT_EQ(StringConverter::appendStringAddress(buffer.data(), size + 1, n, leadingSlash), 0u);
        EXPECT_EQ(std::strlen(buffer.data()), size);
    }
}

TEST(MmsVector, IncrementVectorStepsLikeAnOdometer) {
    const uint32 minimum[2] = {0, 0};
    const uint32 maximum[2] = {1, 2};
    uint32 current[2] = {0, 0};
    // The start position is entered by hand, because incrementVector steps first and the loop sees
    // only the positions after it.
    std::vector<std::pair<uint32, uint32>> seen = {{0, 0}};
    uint32 rc = 0;
    while ((rc = CommonFunction::incrementVector(current, minimum, maximum, 2)) == 0) {
        seen.emplace_back(current[0], current[1]);
    }
    // Code 8 is the normal end, reported when every position stands at its maximum. Maxima are
    // inclusive and the last index runs fastest, so 2 * 3 = 6 positions are seen, and the step
    // after (1, 2) puts the vector back to its minimum.
    EXPECT_EQ(rc, 8u);
    const std::vector<std::pair<uint32, uint32>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(current[0], 0u);
    EXPECT_EQ(current[1], 0u);
}

TEST(MmsVector, IncrementErrorsTable) {
    struct Case {
        uint32 current;
        uint32 minimum;
        uint32 maximum;
        uint32 vectorRc;
        uint32 digitRc;
    };
    // At the maximum the two functions differ: incrementVector answers 8, incrementDigit
    // 0x80000008. A value outside its range gives 0x80000006. In the last row 1 is outside 2..1
    // too, but reversed limits are reported first, as 0x80000002.
    const Case cases[] = {
        {1, 0, 2, 0, 0},
        {2, 0, 2, 8, 0x80000008u},
        {3, 0, 2, 0x80000006u, 0x80000006u},
        {0, 1, 2, 0x80000006u, 0x80000006u},
        {1, 2, 1, 0x80000002u, 0x80000002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " in " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        uint32 v = c.current;
        EXPECT_EQ(CommonFunction::incrementVector(&v, &c.minimum, &c.maximum, 1), c.vectorRc);
        uint32 d = c.current;
        EXPECT_EQ(CommonFunction::incrementDigit(&d, c.minimum, c.maximum), c.digitRc);
        if (c.digitRc != 0) {
            // incrementDigit leaves the value alone whenever it does not step, so at the maximum
            // it does not wrap as incrementVector does.
            EXPECT_EQ(d, c.current);
        }
    }
    uint32 v = 0;
    // With zero levels there is nothing to step, and null pointers are accepted. From one level
    // on, a missing minimum is an error.
    EXPECT_EQ(CommonFunction::incrementVector(nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(CommonFunction::incrementVector(&v, nullptr, &v, 1), 0x80000002u);
}

TEST(MmsCommon, ByteOrderAndSwapping) {
    const uint32 probe = 1;
    uint8 first = 0;
    std::memcpy(&first, &probe, 1);
    // The lowest address holds the 1 on a little-endian machine and 0 on a big-endian one, so the
    // test fits both.
    EXPECT_EQ(CommonFunction::isBigEndian(), first == 0);

    uint8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        uint32 size;
        std::vector<uint8> after;
    };
    // Only sizes 2, 4 and 8 are reversed, and bytes behind the size stay as they are. Other sizes
    // change nothing but still return 0, so the return code does not tell whether a swap took
    // place.
    const Case cases[] = {
        {2, {2, 1, 3, 4, 5, 6, 7, 8}},
        {4, {4, 3, 2, 1, 5, 6, 7, 8}},
        {8, {8, 7, 6, 5, 4, 3, 2, 1}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        uint8 copy[8];
        std::memcpy(copy, bytes, 8);
        EXPECT_EQ(CommonFunction::swapEndian(copy, c.size), 0u);
        EXPECT_EQ(std::vector<uint8>(copy, copy + 8), c.after) << c.size;
    }
    const MMS::T_ADDR_INFO info = {16, 12};
    // The start offset plus index times element distance: 16 + 3 * 12 = 52. The second form puts a
    // base in front: 100 + 52 = 152.
    EXPECT_EQ(CommonFunction::offsetCalculation(info, 3), 52u);
    EXPECT_EQ(CommonFunction::offsetCalculation(100, 16, 12, 3), 152u);
}

TEST(MmsUtility, VariantTypeInfoTable) {
    struct Case {
        uint32 type;
        int variantType;
        uint32 size;
    };
    // In these rows the low byte gives the size and the bits above it the kind. 0x100 has no size
    // and counts as 1 byte, and a string takes the capacity passed as the last argument, here 40.
    // Unknown kinds still return 0 and a size, so callers have to look for INVALID. 0x10004 shows
    // that high bits are not masked off.
    const Case cases[] = {
        {0x001, HVariant::SINT, 1},  {0x002, HVariant::SINT, 2},  {0x004, HVariant::SINT, 4},
        {0x100, HVariant::UINT, 1},  {0x101, HVariant::UINT, 1},  {0x102, HVariant::UINT, 2},
        {0x104, HVariant::UINT, 4},  {0x201, HVariant::STR, 40},  {0x304, HVariant::FLT, 4},
        {0x305, HVariant::FLT, 5},   {0x404, HVariant::INVALID, 4}, {0x10004, HVariant::INVALID, 4},
    };
    for (const Case& c : cases) {
        int type = -1;
        uint32 size = 0;
        ASSERT_EQ(Utility::toHVariantTypeInfo(&type, &size, c.type, 40), 0u);
        EXPECT_EQ(type, c.variantType) << std::hex << c.type;
        EXPECT_EQ(size, c.size) << std::hex << c.type;
    }
    uint32 size = 0;
    EXPECT_EQ(Utility::toHVariantTypeInfo(nullptr, &size, 4, 0), 0x80000002u);
}

TEST(MmsUtility, ArrayLengthTable) {
    struct Case {
        std::vector<uint32> minimum;  // empty: no minimum
        std::vector<uint32> maximum;
        uint32 expected;
    };
    // The length is the product of maximum - minimum + 1 over the levels: 2 * 3 = 6. A missing
    // minimum counts as zeros. The result 0 stands for no usable length: reversed limits, no
    // levels, or a product beyond 32 bits. 65536 * 65536 = 2^32 is just too large, while 65536 *
    // 65535 = 0xFFFF0000 still fits.
    const Case cases[] = {
        {{0, 0}, {1, 2}, 6},
        {{}, {1, 2}, 6},
        {{1}, {0}, 0},
        {{2, 3}, {2, 3}, 1},
        {{}, {}, 0},
        // Five levels of 65536: 2^80 would wrap to 0 in 32 bits and could equal a small length.
        {{0, 0, 0, 0, 0}, {65535, 65535, 65535, 65535, 65535}, 0},
        {{0, 0}, {65535, 65535}, 0},
        {{0, 0}, {65535, 65534}, 0xFFFF0000u},
        {{0}, {0xFFFFFFFFu}, 0},
    };
    for (const Case& c : cases) {
        const uint32 levels = uint32(c.maximum.size());
        EXPECT_EQ(Utility::getHVariantArrayLength(c.minimum.empty() ? nullptr : c.minimum.data(),
                                                  c.maximum.empty() ? nullptr : c.maximum.data(), levels),
                  c.expected)
            << levels << " levels";
    }
}

namespace {

// The member order matters: memory keeps a pointer to area, so area must be built before it and
// destroyed after it.
struct PoolFixture {
    MMS_test::TestSharedMemory area;
    MMS::SharedMemWrapper memory{&area};
    StringMemoryFactory pool;
};

} // namespace

TEST(MmsStringPool, EntriesTable) {
    // entry is the number of bytes really taken, not the requested size: "abc" with size 10 takes
    // 3 characters and a terminator, so 4, and the used size goes from 16 to 20. Without a text
    // the full size is reserved.
    struct Case {
        const char* what;
        const char* text;
        uint32 size;
        bool skipEmpty;
        uint32 rc;
        uint32 offset;
        uint32 entry;
        uint32 usedAfter;
    };
    // Each case starts from a 32-byte pool with 16 bytes used.
    const Case cases[] = {
        {"text shorter than size", "abc", 10, false, 0, 16, 4, 20},
        {"text fills size: no terminator", "abcdefgh", 8, false, 0, 16, 8, 24},
        {"text longer than size is cut", "abcdefghij", 8, false, 0, 16, 8, 24},
        {"exactly the rest", nullptr, 16, false, 0, 16, 16, 32},
        {"no fit", nullptr, 17, false, 0x80000002u, 0, 0, 16},
        {"empty text skipped", "", 8, true, 0, 0, 0, 16},
        {"empty text kept", "", 8, false, 0, 16, 1, 17},
        {"size 0", "abc", 0, false, 0, 0, 0, 16},
        // A capacity from a definition: 16 + 0xFFFFFFF0 wraps to 0 in 32 bits.
        {"capacity wraps", nullptr, 0xFFFFFFF0u, false, 0x80000002u, 0, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolFixture f;
        ASSERT_EQ(f.pool.createMemoryArea(&f.memory, 32), 0u);
        uint32 offset = 0;
        uint32 entry = 0;
        ASSERT_EQ(f.pool.createStringPool(&offset, &entry, "0123456789abcde", 16, false), 0u);
        uint8* bytes = f.pool.getPoolPointer();
        // Marks the free half of the pool. Zeros found there later must have been written by the
        // call under test, and a mark right behind the entry shows that it did not write too far.
        std::memset(bytes + 16, '#', 16);
        // entry still holds 16 from the first call, so the rows expecting 0 also check that a
        // refused or skipped text resets it.
        EXPECT_EQ(f.pool.createStringPool(&offset, &entry, c.text, c.size, c.skipEmpty), c.rc);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(f.pool.getUsedSize(), c.usedAfter);
        if (c.rc == 0 && c.entry != 0) {
            if (c.text != nullptr) {
                const uint32 n = std::min<uint32>(uint32(std::strlen(c.text)), c.size);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + offset), n), std::string(c.text, n));
                // A text that fills its size has no terminator, n equals entry, and the byte at
                // offset + n belongs to whatever comes next.
                if (n < c.entry) {
                    EXPECT_EQ(bytes[offset + n], 0u);
                }
            } else {
                for (uint32 i = 0; i < entry; ++i) EXPECT_EQ(bytes[offset + i], 0u);
            }
            // The row with exactly the rest ends at 16 + 16 = 32, the end of the pool, where there
            // is no byte behind the entry to look at.
            if (offset + entry < 32) {
                EXPECT_EQ(bytes[offset + entry], '#');
            }
        }
        EXPECT_EQ(f.pool.destroy(&f.memory), 0u);
        EXPECT_EQ(f.area.liveBytes(), 0u);
    }
}

TEST(MmsStringPool, Lifecycle) {
    PoolFixture f;
    EXPECT_EQ(f.pool.createMemoryArea(nullptr, 8), 0x80000001u);
    // Size 0 succeeds without taking a block, so the pool still counts as empty and may be created
    // again below.
    EXPECT_EQ(f.pool.createMemoryArea(&f.memory, 0), 0u);
    EXPECT_EQ(f.pool.getPoolPointer(), nullptr);
    // A failed allocation must leave the pool empty as well: the identical call right after it
    // succeeds.
    f.area.failAllocation(1);
    EXPECT_EQ(f.pool.createMemoryArea(&f.memory, 8), 0x80000003u);
    ASSERT_EQ(f.pool.createMemoryArea(&f.memory, 8), 0u);
    // While the pool holds a block, create, joint and restore are all refused, since each would
    // replace the pointer and lose the block. joint answers with a different code than the other
    // two.
    EXPECT_EQ(f.pool.createMemoryArea(&f.memory, 8), 0x80000002u);
    EXPECT_EQ(f.pool.joint(f.pool.getPoolPointer(), 8), 0x80000001u);
    EXPECT_EQ(f.pool.restore(&f.memory, "abc", 4), 0x80000002u);
    EXPECT_EQ(f.pool.releaseMemoryPool(nullptr), 0x80000001u);
    EXPECT_EQ(f.pool.releaseMemoryPool(&f.memory), 0u);
    EXPECT_EQ(f.area.liveBytes(), 0u);

    // Possible again only because releaseMemoryPool emptied the pool. The restored pool is full
    // from the start: used size and pool size are both 4.
    ASSERT_EQ(f.pool.restore(&f.memory, "abc", 4), 0u);
    EXPECT_EQ(f.pool.getPoolSize(), 4u);
    EXPECT_EQ(f.pool.getUsedSize(), 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(f.pool.getPoolPointer()), "abc");

    StringMemoryFactory shared;
    // Joining a null pointer succeeds but attaches nothing, so the real joint that follows is not
    // refused.
    EXPECT_EQ(shared.joint(nullptr, 4), 0u);
    ASSERT_EQ(shared.joint(f.pool.getPoolPointer(), 4), 0u);
    EXPECT_EQ(shared.getPoolPointer(), f.pool.getPoolPointer());
    EXPECT_EQ(shared.releaseMemoryPool(nullptr), 0u);  // not owned: nothing to free
    // Unlike releaseMemoryPool, which refuses a null memory object while it owns a block, destroy
    // accepts it and only drops the pointer. The 4 bytes of the restored text therefore stay
    // allocated in the area.
    EXPECT_EQ(f.pool.destroy(nullptr), 0u);
    EXPECT_EQ(f.pool.getPoolPointer(), nullptr);
    EXPECT_EQ(f.area.liveBytes(), 4u);  // destroy without memory object forgets the block
}
