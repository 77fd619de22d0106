/*
 * Tests the value holder VariantType and the wrapping 32-bit millisecond arithmetic of the time
 * functions. The VariantType tests fill a value through a setter and read it back, checking type,
 * capacity and content along with the result code. Misuse is also expected to raise a debug break,
 * which the test hooks record; breaks() counts those raised from the VariantType source. The count
 * runs on until resetHooks(), so a test resets it before the calls it wants to count. The time
 * test works from plain number tables.
 */
#include "kestrel_Time.h"
#include "kestrel_VariantType.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using KESTREL::VariantType;

namespace {

const char* kSrc = "lib/kestrel/common/kestrel_VariantType";

size_t breaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == kSrc;
    return n;
}

} // namespace

TEST(VariantType, NumbersAnswerOnlyTheirOwnType) {
    struct Case {
        const char* what;
        void (*set)(VariantType&);
        uint32 type;
    };
    const Case cases[] = {
        {"UInt32", [](VariantType& v) { (void)v.setUInt32(0xFFFFFFFFu); }, VariantType::UInt32},
        {"UInt64", [](VariantType& v) { (void)v.setUInt64(0x1234567890ull); }, VariantType::UInt64},
        {"Int32", [](VariantType& v) { (void)v.setInt32(-7); }, VariantType::Int32},
        {"Int64", [](VariantType& v) { (void)v.setInt64(-0x1234567890ll); }, VariantType::Int64},
        {"Float", [](VariantType& v) { (void)v.setFloat(1.5f); }, VariantType::Float},
        {"Double", [](VariantType& v) { (void)v.setDouble(-2.25); }, VariantType::Double},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariantType v(0); // numbers need no buffer
        c.set(v);
        EXPECT_EQ(v.type(), c.type);
        // Drops whatever earlier cases recorded, so the counts 5 and 7 below belong to this case
        // alone.
        hlib_test::resetHooks();
        // Exactly one reader answers; the other five read zero after a report each.
        EXPECT_EQ(v.toUInt32(), c.type == VariantType::UInt32 ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(v.toUInt64(), c.type == VariantType::UInt64 ? 0x1234567890ull : 0u);
        EXPECT_EQ(v.toInt32(), c.type == VariantType::Int32 ? -7 : 0);
        EXPECT_EQ(v.toInt64(), c.type == VariantType::Int64 ? -0x1234567890ll : 0);
        EXPECT_EQ(v.toFloat(), c.type == VariantType::Float ? 1.5f : 0.0f);
        EXPECT_EQ(v.toDouble(), c.type == VariantType::Double ? -2.25 : 0.0);
        EXPECT_EQ(breaks(), 5u);
        // The text and length readers refuse a number too, with one report each: 5 + 2 = 7.
        EXPECT_STREQ(v.toString(), "");
        EXPECT_EQ(v.getBinaryLength(), 0u);
        EXPECT_EQ(breaks(), 7u);
    }
}

TEST(VariantType, StringsAndBinariesWithinTheCapacity) {
    hlib_test::resetHooks();
    VariantType none(0);
    EXPECT_EQ(none.getAllocatedMemorySize(), 0u);
    EXPECT_EQ(none.setString("a"), 0x80000000u);
    // Even an empty text fails here, because its terminator needs one byte and the capacity is 0.
    EXPECT_EQ(none.setString(""), 0x80000000u);
    EXPECT_EQ(none.type(), VariantType::Invalid);
    const uint8 bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(none.setBinary(bytes, 1), 0x80000000u);
    // Zero bytes fit into zero capacity, so this succeeds and turns the type into Binary. The
    // length query after it is then legitimate and adds no report: the 3 breaks come from the two
    // strings and the one-byte binary.
    EXPECT_EQ(none.setBinary(bytes, 0), 0u);
    EXPECT_EQ(none.type(), VariantType::Binary);
    EXPECT_EQ(none.getBinaryLength(), 0u);
    EXPECT_EQ(breaks(), 3u);

    VariantType four(4);
    EXPECT_EQ(four.setString(nullptr), 0x80000000u);
    hlib_test::resetHooks();
    // Four characters and the terminator need 5 bytes. With 4 available, "abc" and the terminator
    // are kept.
    EXPECT_EQ(four.setString("abcd"), 0x80000000u); // stored cut, and still a failure
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(four.type(), VariantType::String);
    EXPECT_STREQ(four.toString(), "abc");

    VariantType five(5);
    EXPECT_EQ(five.setString("abcd"), 0u);
    EXPECT_STREQ(five.toString(), "abcd");
    // The whole buffer is cleared first: a shorter text leaves nothing of the longer one.
    EXPECT_EQ(five.setString("x"), 0u);
    EXPECT_EQ(std::memcmp(five.toString(), "x\0\0\0\0", 5), 0);

    // A binary has no terminator, so 4 bytes fill the capacity of 4 exactly, where a text could
    // hold 3 characters.
    EXPECT_EQ(four.setBinary(bytes, 4), 0u);
    EXPECT_EQ(four.setBinary(bytes + 1, 5), 0x80000000u); // one byte more: the old value stays
    EXPECT_EQ(four.setBinary(nullptr, 1), 0x80000000u);
    EXPECT_EQ(four.type(), VariantType::Binary);
    ASSERT_EQ(four.getBinaryLength(), 4u);
    EXPECT_EQ(std::memcmp(four.toBinary(), bytes, 4), 0);

    hlib_test::resetHooks();
    VariantType invalid(8);
    // Reading the wrong type still yields a pointer to at least four readable zero bytes, not
    // null. This call and the length query make the 2 reports.
    const uint8* zeros = invalid.toBinary();
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0", 4), 0);
    EXPECT_EQ(invalid.getBinaryLength(), 0u);
    EXPECT_EQ(breaks(), 2u);

    VariantType u(0);
    (void)u.setUInt32(7);
    hlib_test::resetHooks();
    EXPECT_EQ(u.toInt32(), 0); // no conversion, not even between integer widths
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(u.invalid(), 0u);
    EXPECT_EQ(u.type(), VariantType::Invalid);
}

// The buffer travels with its capacity, and the source is left Invalid with capacity 0, for
// construction and assignment alike.
TEST(VariantType, MoveHandsOverTheBuffer) {
    VariantType a(8);
    ASSERT_EQ(a.setString("text"), 0u);
    VariantType b(std::move(a));
    EXPECT_STREQ(b.toString(), "text");
    EXPECT_EQ(b.getAllocatedMemorySize(), 8u);
    EXPECT_EQ(a.type(), VariantType::Invalid);
    EXPECT_EQ(a.getAllocatedMemorySize(), 0u);

    VariantType c(16); // its own buffer is freed by the assignment (the leak check sees it)
    c = std::move(b);
    EXPECT_STREQ(c.toString(), "text");
    // 8, not 16: the capacity is that of the buffer taken over from b.
    EXPECT_EQ(c.getAllocatedMemorySize(), 8u);
    EXPECT_EQ(b.type(), VariantType::Invalid);
    EXPECT_EQ(b.getAllocatedMemorySize(), 0u);

    // Moving a value onto itself keeps it (freeing first would read freed memory).
    VariantType& same = c;
    c = std::move(same);
    EXPECT_STREQ(c.toString(), "text");
    EXPECT_EQ(c.getAllocatedMemorySize(), 8u);
}

// Differences and offsets are taken modulo 2^32, so a counter that wrapped between two readings
// still gives the true distance. From 0xFFFFFFFB to 5 there are 5 steps up to 0 and 5 more, which
// makes 10.
TEST(KestrelTime, ArithmeticAcrossTheWrap) {
    struct Case {
        uint32 a;
        uint32 b;
        uint32 diff;
    };
    const Case diffs[] = {{5, 0xFFFFFFFBu, 10}, {10, 3, 7}, {0, 1, 0xFFFFFFFFu}, {0, 0, 0}};
    for (const Case& c : diffs)
        EXPECT_EQ(KESTREL::diffTimeMs(c.a, c.b), c.diff) << c.a << " " << c.b;
    // 3 - 5 is -2, which wraps to 0xFFFFFFFE; the next line crosses the wrap the other way.
    EXPECT_EQ(KESTREL::offsetTimeMs(3, -5), 0xFFFFFFFEu);
    EXPECT_EQ(KESTREL::offsetTimeMs(0xFFFFFFFEu, 5), 3u);
    EXPECT_EQ(KESTREL::offsetTimeMs(100, 0x7FFFFFFF), 0x80000063u);
    EXPECT_EQ(KESTREL::offsetTimeMs(100, -100), 0u);
}
