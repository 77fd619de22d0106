// The parameter-set handle: its text, byte and variant forms and its comparisons.
#include "prmset_ParameterSetHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using PRMSET::ParameterSetHandle;

namespace {

// The digits are upper case because uuidString writes upper case, so one constant serves both as
// input and as expected output.
const char kText[] = "00112233445566778899AABBCCDDEEFF";

// Copies sixteen bytes whether or not the handle is valid; the refused cases below need that to
// see the zeros.
std::vector<uint8> bytesOf(const ParameterSetHandle& h) { return std::vector<uint8>(h.uuid(), h.uuid() + 16); }

}  // namespace

TEST(ParameterSetHandle, TextFormsGiveTheBytes) {
    struct Case {
        const char* name;
        std::string text;
        uint32 result;
        bool valid;
        std::vector<uint8> bytes;
    };
    const std::vector<uint8> ordered = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // Each pair is read on its own, two characters at most, and taken whatever the parse says.
    std::vector<uint8> odd(16, 0xAA);
    odd[0] = 0x00;  // "G1": no digit first
    odd[1] = 0x01;  // "1G": the digit alone
    odd[2] = 0x0F;  // " F": a blank, then the digit
    odd[3] = 0xFF;  // "-1": a sign
    const Case cases[] = {
        {"upper case", kText, 0, true, ordered},
        {"lower case", "00112233445566778899aabbccddeeff", 0, true, ordered},
        {"40 characters use the first 32", std::string(kText) + "12345678", 0, true, ordered},
        {"31 characters are refused", std::string(kText, 31), 0x80000000u, false, std::vector<uint8>(16, 0)},
        {"empty text", "", 0x80000000u, false, std::vector<uint8>(16, 0)},
        {"pairs that are not hexadecimal", "G11G F-1" + std::string(24, 'A'), 0, true, odd},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh handle, so the sixteen zeros expected after a refusal are those
        // of a handle that was never set.
        ParameterSetHandle h;
        EXPECT_EQ(h.set(c.text), c.result) << c.name;
        EXPECT_EQ(h.isValid(), c.valid) << c.name;
        EXPECT_EQ(bytesOf(h), c.bytes) << c.name;
        // Construction from the text has to agree with set in validity too, because equality
        // counts it.
        EXPECT_EQ(ParameterSetHandle(c.text), h) << c.name;
    }
}

TEST(ParameterSetHandle, RefusedTextLeavesTheHandle) {
    // The handle is valid beforehand, unlike in the table above, so a set that cleared the bytes
    // before checking the length would fail here.
    ParameterSetHandle h(kText);
    EXPECT_EQ(h.set(std::string(kText, 31)), 0x80000000u);
    EXPECT_TRUE(h.isValid());
    EXPECT_EQ(h.uuidString(), kText);
}

TEST(ParameterSetHandle, UuidStringRoundTrip) {
    ParameterSetHandle h("00112233445566778899aabbccddeeff");
    EXPECT_EQ(h.uuidString(), kText);
    EXPECT_EQ(ParameterSetHandle(h.uuidString()), h);
    // An invalid handle also prints 32 zeros, so the text alone cannot tell it from a valid handle
    // of zero bytes.
    EXPECT_EQ(ParameterSetHandle().uuidString(), std::string(32, '0'));
}

TEST(ParameterSetHandle, BytesAndVariants) {
    const uint8 twenty[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    ParameterSetHandle longer(twenty, 20);
    EXPECT_TRUE(longer.isValid());
    EXPECT_EQ(bytesOf(longer), std::vector<uint8>(twenty, twenty + 16));

    // Missing bytes are filled with zero: a length of 3 gives 1, 2, 3 and then thirteen zeros.
    ParameterSetHandle shorter(twenty, 3);
    std::vector<uint8> want(16, 0);
    want[0] = 1;
    want[1] = 2;
    want[2] = 3;
    EXPECT_EQ(bytesOf(shorter), want);

    EXPECT_FALSE(ParameterSetHandle(nullptr, 16).isValid());
    EXPECT_FALSE(ParameterSetHandle(twenty, 0).isValid());
    ParameterSetHandle kept(twenty, 16);
    EXPECT_EQ(kept.set(nullptr, 16), 0x80000000u);
    EXPECT_EQ(kept.set(twenty, 0), 0x80000000u);
    EXPECT_EQ(kept, ParameterSetHandle(twenty, 16));

    EXPECT_EQ(ParameterSetHandle(HVariant(twenty, 16)), ParameterSetHandle(twenty, 16));
    // The sixteen-byte variant above is accepted; these five are refused, and kept must come out
    // of each refusal unchanged.
    for (const HVariant& v : {HVariant(7u), HVariant(-1), HVariant(1.5f), HVariant("0011", 4), HVariant()}) {
        EXPECT_FALSE(ParameterSetHandle(v).isValid()) << v.getType();
        EXPECT_EQ(kept.set(v), 0x80000000u) << v.getType();
        EXPECT_EQ(kept, ParameterSetHandle(twenty, 16)) << v.getType();
    }

    uint8 out[20];
    // The filler shows where the copy ends: 20 bytes are offered, sixteen are written and out[16]
    // keeps 0xEE.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(kept.uuid(out, 20), 0u);
    EXPECT_EQ(0, std::memcmp(out, twenty, 16));
    EXPECT_EQ(out[16], 0xEE);
    EXPECT_EQ(kept.uuid(nullptr, 16), 0x80000000u);
    EXPECT_EQ(kept.uuid(out, 0), 0x80000000u);
    EXPECT_EQ(kept.uuidSize(), 16u);

    EXPECT_EQ(kept.clear(), 0u);
    // Equality includes validity, so this shows that clear makes the handle invalid as well as
    // zeroing it.
    EXPECT_EQ(kept, ParameterSetHandle());
}

TEST(ParameterSetHandle, Comparisons) {
    const uint8 zero[16] = {};
    ParameterSetHandle validZero(zero, 16);
    ParameterSetHandle none;
    // Validity counts for equality but not for order.
    EXPECT_NE(validZero, none);
    EXPECT_FALSE(validZero < none);
    EXPECT_FALSE(none < validZero);
    EXPECT_FALSE(validZero > none);

    // The larger value sits in the last byte of low, so a comparison that began at byte 15 would
    // give the opposite order.
    ParameterSetHandle low("00000000000000000000000000000080");
    ParameterSetHandle high("01000000000000000000000000000000");
    // Byte 0 decides first; bytes compare unsigned.
    EXPECT_TRUE(low < high);
    EXPECT_TRUE(high > low);
    EXPECT_FALSE(high < low);
    // Read as a signed char, 0x80 would be -128 and sort below 0x01; the unsigned comparison puts
    // it above.
    ParameterSetHandle top("80000000000000000000000000000000");
    EXPECT_TRUE(high < top);

    ParameterSetHandle copy;
    copy = high;
    EXPECT_EQ(copy, high);
    EXPECT_FALSE(copy != high);
}
