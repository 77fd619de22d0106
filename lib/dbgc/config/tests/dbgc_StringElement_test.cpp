/*
 * Checks how StringElement compares console tokens and turns them into numbers. A
 * default-constructed element stands for a missing token, whose c_str() is null, and the tests
 * keep it apart from an empty one. The dec2, hex2 and bit2 readers give a value alone, while
 * toUInt and toInt also report failure through their result.
 */
#include "dbgc_StringElement.h"

#include <gtest/gtest.h>

#include <string>

using DBGC::StringElement;

namespace {

// The missing token is unequal even to the empty string, so == gives false and != gives true, yet
// *none still reads as a terminator.
TEST(StringElement, ComparisonIgnoresCaseUnlessAskedAndNeverMatchesNoToken) {
    const StringElement pdb("pDb");
    const StringElement none;
    EXPECT_TRUE(pdb == "PDB");
    EXPECT_FALSE(pdb != "pdb");
    EXPECT_FALSE(pdb == "PD");
    EXPECT_FALSE(pdb == "PDBX");
    EXPECT_FALSE(pdb == nullptr);
    EXPECT_TRUE(pdb.isEqual("pDb", true));
    EXPECT_FALSE(pdb.isEqual("PDB", true));
    EXPECT_TRUE(pdb.isEqual("PDB", false));
    EXPECT_FALSE(none == "");
    EXPECT_TRUE(none != "");
    EXPECT_FALSE(none.isEqual(nullptr, true));
    EXPECT_EQ(*none, '\0');
    EXPECT_EQ(none.length(), 0u);
    EXPECT_EQ(none.c_str(), nullptr);
    EXPECT_EQ(*pdb, 'p');
    EXPECT_EQ(pdb.length(), 3u);
    // Bytes above 0x7F compare as they are.
    EXPECT_FALSE(StringElement("\xE4") == "\xC4");
}

TEST(StringElement, NumbersReadTheLeadingDigitsOfTheirBase) {
    struct Case {
        const char* text;
        uint32 dec, hex, bit;
        int32 decSigned;
    };
    // "12abc" gives 12 in decimal, all five digits in hex, and 1 in binary, where the 2 ends the
    // number. An unsigned read of -7 wraps to 0xFFFFFFF9; too many digits clamp to the largest
    // value.
    const Case cases[] = {
        {"12abc", 12, 0x12ABC, 1, 12},
        {"xyz", 0, 0, 0, 0},
        {"  -7", 0xFFFFFFF9u, 0xFFFFFFF9u, 0, -7},
        {"101", 101, 0x101, 5, 101},
        {"", 0, 0, 0, 0},
        {"99999999999", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        const StringElement e(c.text);
        EXPECT_EQ(e.dec2UInt(), c.dec) << c.text;
        EXPECT_EQ(e.hex2UInt(), c.hex) << c.text;
        EXPECT_EQ(e.bit2UInt(), c.bit) << c.text;
        EXPECT_EQ(e.dec2Int(), c.decSigned) << c.text;
    }
    const StringElement none;
    EXPECT_EQ(none.dec2UInt(), 0u);
    EXPECT_EQ(none.hex2Int(), 0);
    EXPECT_EQ(StringElement("-101").bit2Int(), -5);
    EXPECT_EQ(StringElement("-ff").hex2Int(), -255);
}

TEST(StringElement, ToUIntAndToIntReportNoTokenBadBaseAndOverflow) {
    struct Case {
        const char* text;
        int base;
        uint32 result;
        uint32 value;
    };
    // Base 0 follows the prefix, so "017" is octal 15. A base outside 2 to 36 fails and writes 0,
    // while an overflow fails but writes the clamped limit.
    const Case cases[] = {
        {nullptr, 10, 0x80000000u, 0},
        {"12abc", 10, 0, 12},
        {"0x1F", 0, 0, 0x1F},
        {"017", 0, 0, 15},
        {"zz", 36, 0, 36 * 35 + 35},
        {"12", 1, 0x80000000u, 0},
        {"12", 37, 0x80000000u, 0},
        {"4294967296", 10, 0x80000000u, 0xFFFFFFFFu},
        {"4294967295", 10, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Preset to a nonzero pattern so that a zero written on failure can be told from an
        // untouched output.
        uint32 value = 0xDEADBEEFu;
        EXPECT_EQ(StringElement(c.text).toUInt(c.base, &value), c.result) << (c.text ? c.text : "(null)") << " " << c.base;
        EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)") << " " << c.base;
    }
    EXPECT_EQ(StringElement("5").toUInt(10, nullptr), 0u);

    int32 v = 1;
    EXPECT_EQ(StringElement().toInt(10, &v), 0x80000000u);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(StringElement("-2147483649").toInt(10, &v), 0x80000000u);
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_EQ(StringElement("2147483648").toInt(10, &v), 0x80000000u);
    EXPECT_EQ(v, INT32_MAX);
    EXPECT_EQ(StringElement("-12x").toInt(10, &v), 0u);
    EXPECT_EQ(v, -12);
}

}  // namespace
