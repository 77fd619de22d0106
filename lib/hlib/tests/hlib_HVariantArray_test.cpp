/*
 * Exercises HVariantArray, a row of equally sized elements of one HVariant type, kept either in
 * memory of its own or in a buffer the caller supplies. Values go in through setValue,
 * setPrimitiveValue or setString and come back through getValue into a variant or through the
 * number readers. Some tests also count debug breaks recorded by the test hooks; that record is
 * shared, so resetHooks has to run before the step being counted.
 */
#include "hlib_HVariantArray.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the bytes out while the local variant is still alive, since the pointer comes from it. An
// element that yields no byte pointer gives an empty vector.
std::vector<uint8> bytesOf(HVariantArray const& a, unsigned int i) {
    HVariant v;
    EXPECT_EQ(a.getValue(&v, i), HLIB_OK);
    unsigned char const* p = v.toBinary();
    return p == nullptr ? std::vector<uint8>() : std::vector<uint8>(p, p + v.getBinaryLength());
}

}  // namespace

TEST(HVariantArray, ConstructionValidity) {
    // The breaks field is the number of debug breaks the constructor should raise for that row.
    struct Case {
        char const* what;
        int type;
        unsigned size;
        unsigned count;
        bool valid;
        size_t breaks;
    };
    // The rows mark the limits: integers of 1, 2 or 4 bytes, floats of 4, texts of 1 to 1024, and
    // 1 to 2048 elements. A bad type or size is refused silently, a bad count raises one break.
    // The last row asks for 0x10000 * 2048 = 0x8000000 bytes and is refused without a break,
    // although its count alone would pass.
    Case const cases[] = {
        {"SINT 1", HVariant::SINT, 1, 4, true, 0},     {"SINT 2", HVariant::SINT, 2, 4, true, 0},
        {"SINT 3", HVariant::SINT, 3, 4, false, 0},    {"UINT 4", HVariant::UINT, 4, 4, true, 0},
        {"UINT 8", HVariant::UINT, 8, 4, false, 0},    {"FLT 4", HVariant::FLT, 4, 2, true, 0},
        {"FLT 8", HVariant::FLT, 8, 2, false, 0},      {"STR 1024", HVariant::STR, 1024, 2, true, 0},
        {"STR 1025", HVariant::STR, 1025, 2, false, 0}, {"STR 0", HVariant::STR, 0, 2, false, 0},
        {"BIN 8", HVariant::BIN, 8, 2, true, 0},       {"invalid type", 5, 4, 2, false, 0},
        {"count 0", HVariant::SINT, 4, 0, false, 1},   {"count 2049", HVariant::SINT, 4, 2049, false, 1},
        {"count 2048", HVariant::SINT, 4, 2048, true, 0},
        {"too many bytes", HVariant::BIN, 0x10000, 2048, false, 0},
    };
    for (auto const& c : cases) {
        // Clearing the record for each row ties the count to this one constructor call.
        hlib_test::resetHooks();
        HVariantArray a(c.type, c.size, c.count);
        EXPECT_EQ(a.getType() != HVariant::INVALID, c.valid) << c.what;
        EXPECT_EQ(hlib_test::debugBreaks().size(), c.breaks) << c.what;
        // A refused array is still a usable object: it reports no size and no length, and even
        // index 0 is rejected.
        if (!c.valid) {
            EXPECT_EQ(a.getSize(), 0u) << c.what;
            EXPECT_EQ(a.getLength(), 0u) << c.what;
            EXPECT_EQ(a.setPrimitiveValue(0, 1), HLIB_E_ARG) << c.what;
        }
    }
}

TEST(HVariantArray, OverCallerMemory) {
    uint8 buf[16];
    std::memset(buf, 0xEE, sizeof buf);
    hlib_test::resetHooks();
    // The array claims 5000 elements but buf backs only the first 16, so the test must not read
    // past index 15.
    HVariantArray big(buf, HVariant::UINT, 1, 5000);  // any count: the caller owns the memory
    EXPECT_EQ(big.getType(), HVariant::UINT);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 0u);
    EXPECT_EQ(big.toUInt32(3), 0xEEu);  // not cleared

    // Over caller memory a count of 0 makes the array invalid without a debug break, whereas the
    // allocating constructor raises one.
    EXPECT_EQ(HVariantArray(nullptr, HVariant::UINT, 1, 4).getType(), HVariant::INVALID);
    EXPECT_EQ(HVariantArray(buf, HVariant::UINT, 1, 0).getType(), HVariant::INVALID);
    EXPECT_EQ(HVariantArray(buf, HVariant::UINT, 3, 4).getType(), HVariant::INVALID);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 0u);

    HVariantArray view(buf, HVariant::SINT, 2, 8);
    ASSERT_EQ(view.setPrimitiveValue(1, (short)-2), HLIB_OK);
    // Element 1 of a 2-byte array starts at byte 2. The value is fetched with memcpy because a
    // byte buffer need not be aligned for int16.
    int16 stored;
    std::memcpy(&stored, buf + 2, 2);
    EXPECT_EQ(stored, -2);
}

TEST(HVariantArray, IntegerElementsCutAndExtend) {
    HVariantArray u(HVariant::UINT, 2, 3);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(u.toUInt32(i), 0u);
    }
    // Only the low 16 bits fit a 2-byte element, so 0x12345 is stored as 0x2345 and still reported
    // as success.
    ASSERT_EQ(u.setValue(1, HVariant(0x12345u)), HLIB_OK);
    HVariant out;
    ASSERT_EQ(u.getValue(&out, 1), HLIB_OK);
    EXPECT_EQ(out.getType(), HVariant::UINT);
    EXPECT_EQ(out.toUInt32(), 0x2345u);

    HVariantArray s(HVariant::SINT, 1, 2);
    // A signed array takes an unsigned value and keeps its low byte. 0xFF then reads back as -1,
    // because the element is sign-extended on the way out.
    ASSERT_EQ(s.setValue(0, HVariant(0xFFu)), HLIB_OK);
    ASSERT_EQ(s.getValue(&out, 0), HLIB_OK);
    EXPECT_EQ(out.getType(), HVariant::SINT);
    EXPECT_EQ(out.toInt32(), -1);

    // Values of a kind the array does not take are ignored with success.
    struct Ignored {
        char const* what;
        int type;
        unsigned size;
        HVariant v;
        uint32 result;
    };
    std::vector<Ignored> cases;
    cases.push_back({"negative SINT into UINT", HVariant::UINT, 4, HVariant(-1), HLIB_OK});
    cases.push_back({"FLT into SINT", HVariant::SINT, 4, HVariant(1.0f), HLIB_OK});
    cases.push_back({"SINT into FLT", HVariant::FLT, 4, HVariant(1), HLIB_OK});
    cases.push_back({"text into UINT", HVariant::UINT, 4, HVariant("1", 5), HLIB_OK});
    // Arrays of texts and bytes behave differently from the number arrays above: a value of the
    // wrong kind is answered with HLIB_E_ARG instead of HLIB_OK.
    cases.push_back({"UINT into STR", HVariant::STR, 4, HVariant(1u), HLIB_E_ARG});
    cases.push_back({"text into BIN", HVariant::BIN, 4, HVariant("1", 5), HLIB_E_ARG});
    for (auto const& c : cases) {
        HVariantArray a(c.type, c.size, 2);
        EXPECT_EQ(a.setValue(1, c.v), c.result) << c.what;
        ASSERT_EQ(a.getValue(&out, 1), HLIB_OK) << c.what;
        bool ok = false;
        EXPECT_EQ(a.toUInt32(1, &ok), 0u) << c.what;  // still the zero fill
    }
}

TEST(HVariantArray, TextElements) {
    HVariantArray a(HVariant::STR, 4, 2);
    ASSERT_EQ(a.setValue(0, HVariant("ab", 20)), HLIB_OK);
    HVariant out;
    ASSERT_EQ(a.getValue(&out, 0), HLIB_OK);
    EXPECT_TRUE(out == "ab");
    ASSERT_EQ(a.setValue(1, HVariant("abcdef", 20)), HLIB_OK);
    ASSERT_EQ(a.getValue(&out, 1), HLIB_OK);
    EXPECT_TRUE(out == "abcd");  // cut to the element, no terminator stored

    // An expect of nullptr means that the call must leave the earlier text in place.
    struct Case {
        char const* what;
        char const* s;
        unsigned n;
        uint32 result;
        char const* expect;
    };
    Case const cases[] = {
        {"fits", "xy", 4, HLIB_OK, "xy"},
        {"n cuts", "xyz", 2, HLIB_OK, "xy"},
        {"n = 0 zeroes", "xyz", 0, HLIB_OK, ""},
        {"n beyond element", "xy", 5, HLIB_E_ARG, nullptr},
    };
    for (auto const& c : cases) {
        // Filling all four bytes first makes leftovers visible: if the rest of the element were
        // not zeroed, writing "xy" would read back as "xy99".
        ASSERT_EQ(a.setValue(0, HVariant("9999", 20)), HLIB_OK);
        EXPECT_EQ(a.setString(0, c.s, c.n), c.result) << c.what;
        ASSERT_EQ(a.getValue(&out, 0), HLIB_OK);
        EXPECT_TRUE(out == (c.expect != nullptr ? c.expect : "9999")) << c.what << " got " << out.toStdString();
    }
    HVariantArray notText(HVariant::UINT, 4, 1);
    EXPECT_EQ(notText.setString(0, "a", 1), HLIB_E_ARG);
    EXPECT_EQ(a.setString(2, "a", 1), HLIB_E_ARG);
}

TEST(HVariantArray, ByteElementsAreZeroPadded) {
    HVariantArray a(HVariant::BIN, 8, 1);
    unsigned char const three[3] = {1, 2, 3};
    ASSERT_EQ(a.setValue(0, HVariant(three, 3)), HLIB_OK);
    // All eight bytes come back, not three, so the length of a shorter byte string is lost once it
    // is stored.
    EXPECT_EQ(bytesOf(a, 0), (std::vector<uint8>{1, 2, 3, 0, 0, 0, 0, 0}));
    HVariant empty(three, 3);
    // Moving the bytes away leaves a variant that is still of type BIN but has no buffer, which
    // setValue must refuse.
    HVariant taken(std::move(empty));
    EXPECT_EQ(a.setValue(0, empty), HLIB_E_ARG);  // a byte string without bytes
}

TEST(HVariantArray, IndexAndOutputChecks) {
    HVariantArray a(HVariant::FLT, 4, 2);
    ASSERT_EQ(a.setPrimitiveValue(1, 2.5f), HLIB_OK);
    EXPECT_EQ(a.toFloat(1), 2.5f);
    // Index 2 equals the element count, the first index out of range.
    EXPECT_EQ(a.setPrimitiveValue(2, 1.0f), HLIB_E_ARG);
    HVariant out;
    EXPECT_EQ(a.getValue(&out, 2), HLIB_E_ARG);
    EXPECT_EQ(a.getValue(nullptr, 0), HLIB_E_ARG);
    // ok starts as true, so the false below proves that the reader wrote it.
    bool ok = true;
    EXPECT_EQ(a.toInt32(2, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(a.toInt32(1, &ok), 0);  // a float element is not an integer
    EXPECT_FALSE(ok);
}

TEST(HVariantArray, CopiesOwnTheirBytes) {
    uint8 buf[4] = {1, 2, 3, 4};
    HVariantArray view(buf, HVariant::UINT, 1, 4);
    {
        // Copying a view allocates: the 9 written to the copy must not reach buf.
        HVariantArray copy(view);
        EXPECT_EQ(copy.toUInt32(2), 3u);
        ASSERT_EQ(copy.setPrimitiveValue(2, 9u), HLIB_OK);
        EXPECT_EQ(buf[2], 3);
        // The target starts with another type, element size and count, so the assignment has to
        // replace all of them and not just the bytes.
        HVariantArray assigned(HVariant::SINT, 4, 1);
        assigned = copy;
        EXPECT_EQ(assigned.getType(), HVariant::UINT);
        EXPECT_EQ(assigned.toUInt32(2), 9u);
    }
    EXPECT_EQ(buf[2], 3);  // destroying the copies never touches caller memory

    uint8 many[5000] = {};
    HVariantArray bigView(many, HVariant::UINT, 1, 5000);
    hlib_test::resetHooks();
    // A view may have 5000 elements, but a copy needs memory of its own and falls under the limit
    // of 2048. One break is raised and the copy cannot be written.
    HVariantArray bigCopy(bigView);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
    EXPECT_EQ(bigCopy.setPrimitiveValue(0, 1u), HLIB_E_ARG);  // no memory
}

TEST(HVariantArray, MoveTakesMemory) {
    HVariantArray a(HVariant::UINT, 4, 2);
    ASSERT_EQ(a.setPrimitiveValue(0, 77u), HLIB_OK);
    HVariantArray b(std::move(a));
    EXPECT_EQ(b.toUInt32(0), 77u);
    // The memory went to b, so the source refuses writes from now on.
    EXPECT_EQ(a.setPrimitiveValue(0, 1u), HLIB_E_ARG);
    // The target already owns a one-byte array here, which the move assignment has to replace with
    // the memory of b.
    HVariantArray c(HVariant::SINT, 1, 1);
    c = std::move(b);
    EXPECT_EQ(c.toUInt32(0), 77u);
    HVariantArray d(a);  // a copy of a moved-from array has no memory either
    EXPECT_EQ(d.setPrimitiveValue(0, 1u), HLIB_E_ARG);
}

// Numbers reach the output variant through its virtual assignment slots, so a derived variant sees them.
TEST(HVariantArray, ReadsAssignThroughTheVariantSlots) {
    // Overrides the numeric assignments to note which one was called, then lets the base class
    // store the value. The using line keeps the other base assignments visible, which these
    // overrides would otherwise hide.
    struct Recording : HVariant {
        using HVariant::operator=;
        std::string slot;
        HVariant& operator=(int v) override { return note("int", HVariant::operator=(v)); }
        HVariant& operator=(short v) override { return note("short", HVariant::operator=(v)); }
        HVariant& operator=(signed char v) override { return note("signed char", HVariant::operator=(v)); }
        HVariant& operator=(unsigned int v) override { return note("unsigned int", HVariant::operator=(v)); }
        HVariant& operator=(unsigned short v) override { return note("unsigned short", HVariant::operator=(v)); }
        HVariant& operator=(unsigned char v) override { return note("unsigned char", HVariant::operator=(v)); }
        HVariant& operator=(float v) override { return note("float", HVariant::operator=(v)); }
        // The base assignment is evaluated as an argument, so the value is already stored when the
        // name is noted.
        HVariant& note(char const* name, HVariant& self) {
            slot = name;
            return self;
        }
    };
    struct Case {
        int type;
        unsigned size;
        char const* slot;
    };
    Case const cases[] = {
        {HVariant::SINT, 1, "signed char"},   {HVariant::SINT, 2, "short"},
        {HVariant::SINT, 4, "int"},           {HVariant::UINT, 1, "unsigned char"},
        {HVariant::UINT, 2, "unsigned short"}, {HVariant::UINT, 4, "unsigned int"},
        {HVariant::FLT, 4, "float"},
    };
    for (auto const& c : cases) {
        HVariantArray a(c.type, c.size, 1);
        // A new object for each row starts with an empty slot name, so a name from an earlier row
        // cannot satisfy the check.
        Recording out;
        ASSERT_EQ(a.getValue(&out, 0), HLIB_OK) << c.slot;
        EXPECT_EQ(out.slot, c.slot);
        EXPECT_EQ(out.getType(), c.type) << c.slot;
    }
}
