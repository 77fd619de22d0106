/*
 * Covers the conversion of number text into a 32-bit value plus a category of unsigned, signed or
 * float, and the variant wrapper on top of it. Float results come back as raw bits in the same
 * uint32 that carries integers, so the category has to be known before the value is read. The
 * length argument decides between two success codes: HLIB_OK when the terminator lies inside it,
 * HLIB_STR2VALUE_S_UNTERMINATED when the text was cut before that.
 */
#include "hlib_str2value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hlib_str2HVariant.h"

namespace {

struct Case {
    const char* text;
    CATEGORY_HLIB_TYPE category;
    uint32 bits;  // integer results
    float f;      // float results
};

// Counts the terminator in the length, so a good number gives plain HLIB_OK.
uint32 parse(const char* text, CATEGORY_HLIB_TYPE* cat, uint32* bits) {
    return hlib_str2value(bits, cat, text, std::strlen(text) + 1);
}

}  // namespace

TEST(Str2Value, NumbersTable) {
    // A minus sign selects the signed category, even for "-0", while a plus sign does not. A
    // fraction digit or a nonzero exponent selects float; "1.", "1e0" and "3f" stay unsigned. An
    // 'x' after any number of zeros, or none, means hex, and a leading zero means octal, so "017"
    // is 15, yet "0.5" is still a decimal fraction.
    const Case cases[] = {
        {"0x1F", CATEGORY_HLIB_UINT, 31, 0},
        {"0X1f", CATEGORY_HLIB_UINT, 31, 0},
        {"x10", CATEGORY_HLIB_UINT, 16, 0},
        {"00x10", CATEGORY_HLIB_UINT, 16, 0},
        {"0xFFFFFFFF", CATEGORY_HLIB_UINT, 0xFFFFFFFFu, 0},
        {"0x1F0u", CATEGORY_HLIB_UINT, 0x1F0, 0},
        {"017", CATEGORY_HLIB_UINT, 15, 0},
        {"0", CATEGORY_HLIB_UINT, 0, 0},
        {"000", CATEGORY_HLIB_UINT, 0, 0},
        {"-5", CATEGORY_HLIB_SINT, static_cast<uint32>(-5), 0},
        {"+5", CATEGORY_HLIB_UINT, 5, 0},
        {"-0", CATEGORY_HLIB_SINT, 0, 0},
        {"4294967295", CATEGORY_HLIB_UINT, 0xFFFFFFFFu, 0},
        {"1.5", CATEGORY_HLIB_FLOAT, 0, 1.5f},
        {"-1.25", CATEGORY_HLIB_FLOAT, 0, -1.25f},
        {".5", CATEGORY_HLIB_FLOAT, 0, 0.5f},
        {"0.5", CATEGORY_HLIB_FLOAT, 0, 0.5f},
        {"1.", CATEGORY_HLIB_UINT, 1, 0},
        {"2e2", CATEGORY_HLIB_FLOAT, 0, 200.0f},
        {"-2E+2", CATEGORY_HLIB_FLOAT, 0, -200.0f},
        {"1.5e-1", CATEGORY_HLIB_FLOAT, 0, 0.15f},
        {"1e0", CATEGORY_HLIB_UINT, 1, 0},
        {"1e+", CATEGORY_HLIB_UINT, 1, 0},
        {"10u", CATEGORY_HLIB_UINT, 10, 0},
        {"10UL", CATEGORY_HLIB_UINT, 10, 0},
        {"10l", CATEGORY_HLIB_UINT, 10, 0},
        {"1.5f", CATEGORY_HLIB_FLOAT, 0, 1.5f},
        {"3f", CATEGORY_HLIB_UINT, 3, 0},
        {"1e10", CATEGORY_HLIB_FLOAT, 0, 1e10f},
    };
    for (const auto& c : cases) {
        // Starts from a category other than the expected one, so a match proves that the call
        // wrote it.
        CATEGORY_HLIB_TYPE cat = c.category == CATEGORY_HLIB_UINT ? CATEGORY_HLIB_FLOAT : CATEGORY_HLIB_UINT;
        uint32 bits = 0xDEADBEEF;
        ASSERT_EQ(parse(c.text, &cat, &bits), HLIB_OK) << c.text;
        EXPECT_EQ(cat, c.category) << c.text;
        if (c.category == CATEGORY_HLIB_FLOAT) {
            float f;
            // The bits are copied, not converted: 1.5f arrives as its float pattern, and a numeric
            // cast would give a different value.
            std::memcpy(&f, &bits, sizeof f);
            EXPECT_FLOAT_EQ(f, c.f) << c.text;
        } else {
            EXPECT_EQ(bits, c.bits) << c.text;
        }
    }
}

TEST(Str2Value, RejectsWhatIsNotANumber) {
    // The whole text has to be a number. "08" fails on a digit that octal lacks, "1 " on the
    // trailing blank, and "0x" and "-" for want of digits.
    for (const char* text : {"08", "09", "0x", "0xG", "0xu", "x", "", "-", "1+", "--1", "1.2.3", "e5", "1e",
                             "1e5.0", "1ee5", "abc", "1 ", "0x1g", "0129", "u", "f"}) {
        CATEGORY_HLIB_TYPE cat = CATEGORY_HLIB_SINT;
        uint32 bits = 0xDEADBEEF;
        // "1e" counts its terminator as the character after the 'e': give it none.
        const size_t n = std::strcmp(text, "1e") == 0 ? 2 : std::strlen(text) + 1;
        EXPECT_EQ(hlib_str2value(&bits, &cat, text, n), HLIB_STR2VALUE_E_SYNTAX) << '"' << text << '"';
        // Neither output may change on a syntax error, so a caller can preset a default.
        EXPECT_EQ(bits, 0xDEADBEEFu) << text;
        EXPECT_EQ(cat, CATEGORY_HLIB_SINT) << text;
    }
    CATEGORY_HLIB_TYPE cat;
    uint32 bits;
    // Without a terminator the lone sign or suffix is cut short too.
    EXPECT_EQ(hlib_str2value(&bits, &cat, "-", 1), HLIB_STR2VALUE_E_SYNTAX);
    EXPECT_EQ(hlib_str2value(&bits, &cat, "0x", 2), HLIB_STR2VALUE_E_SYNTAX);
    // The category pointer is required, while the value pointer may be null. A length of 0 is an
    // argument error, unlike an empty text with its terminator, which is a syntax error.
    EXPECT_EQ(hlib_str2value(&bits, nullptr, "1", 2), HLIB_STR2VALUE_E_ARG);
    EXPECT_EQ(hlib_str2value(&bits, &cat, nullptr, 2), HLIB_STR2VALUE_E_ARG);
    EXPECT_EQ(hlib_str2value(&bits, &cat, "1", 0), HLIB_STR2VALUE_E_ARG);
}

TEST(Str2Value, TerminatorDecidesTheSuccessCode) {
    CATEGORY_HLIB_TYPE cat;
    uint32 bits = 0;
    // A field cut out of a longer text: "12" of "123".
    EXPECT_EQ(hlib_str2value(&bits, &cat, "123", 2), HLIB_STR2VALUE_S_UNTERMINATED);
    EXPECT_EQ(bits, 12u);
    EXPECT_EQ(hlib_str2value(&bits, &cat, "123", 4), HLIB_OK);
    EXPECT_EQ(bits, 123u);
    EXPECT_EQ(hlib_str2value(nullptr, &cat, "-7", 3), HLIB_OK);  // category only
    EXPECT_EQ(cat, CATEGORY_HLIB_SINT);
}

TEST(Str2Value, HugeExponentsEndQuickly) {
    // Scaling by ten once for each unit of the exponent would take four billion steps here. The
    // second exponent does not even fit 64 bits. Zero has to stay zero, since multiplying it by an
    // infinite scale would give NaN.
    const struct {
        const char* text;
        float want;
    } cases[] = {
        {"1e4000000000", INFINITY},
        {"1e99999999999999999999", INFINITY},
        {"-1e4000000000", -INFINITY},
        {"1e-4000000000", 0.0f},
        {"0e4000000000", 0.0f},
    };
    for (const auto& c : cases) {
        CATEGORY_HLIB_TYPE cat;
        uint32 bits = 0;
        ASSERT_EQ(parse(c.text, &cat, &bits), HLIB_OK) << c.text;
        EXPECT_EQ(cat, CATEGORY_HLIB_FLOAT);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        EXPECT_EQ(f, c.want) << c.text;
    }
}

TEST(Str2HVariant, StoresByCategory) {
    // One variant is reused throughout, so each step also shows that its type follows the latest
    // text. The status codes are those of hlib_str2value, and the unterminated "-3" is stored too.
    HVariant v;
    CATEGORY_HLIB_TYPE cat;
    EXPECT_EQ(hlib_str2HVariant(&v, &cat, "0x10", 5), HLIB_OK);
    EXPECT_EQ(v.getType(), HVariant::UINT);
    EXPECT_EQ(v.toUInt32(), 16u);
    EXPECT_EQ(hlib_str2HVariant(&v, &cat, "-3", 2), HLIB_STR2VALUE_S_UNTERMINATED);
    EXPECT_EQ(v.getType(), HVariant::SINT);
    EXPECT_EQ(v.toInt32(), -3);
    EXPECT_EQ(hlib_str2HVariant(&v, &cat, "2.5", 4), HLIB_OK);
    EXPECT_EQ(v.getType(), HVariant::FLT);
    EXPECT_FLOAT_EQ(v.toFloat(), 2.5f);
    EXPECT_EQ(cat, CATEGORY_HLIB_FLOAT);

    // A failure leaves the variant as it was.
    EXPECT_EQ(hlib_str2HVariant(&v, &cat, "2.5.", 5), HLIB_STR2VALUE_E_SYNTAX);
    EXPECT_FLOAT_EQ(v.toFloat(), 2.5f);
    // Both pointers are required here, while hlib_str2value accepts a null value pointer.
    EXPECT_EQ(hlib_str2HVariant(nullptr, &cat, "1", 2), HLIB_STR2VALUE_E_ARG);
    EXPECT_EQ(hlib_str2HVariant(&v, nullptr, "1", 2), HLIB_STR2VALUE_E_ARG);
}
