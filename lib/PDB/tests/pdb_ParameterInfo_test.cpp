/*
 * Checks the parameter description type and the helpers around it: the state of a new or cleared
 * description, the validity rule, the sizes worked out from patterns, the address hash, value
 * texts and the debug text. Several tests are tables of rows, and the loop below a table builds
 * fresh objects per row, so a new case is mostly one more row. The pattern test also reads the
 * debug-break hook, which is shared state and has to be reset before each row. The last test
 * covers the parameter strategy's check result, whose reasons combine into one error code.
 */
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_ParameterInfo.h"
#include "pdb_ParameterStrategy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace PDB;

namespace {

// Leaves name, patterns and scaling at their defaults, so the answers in the tables below follow
// from type, item size and the two sizes alone.
ParameterInfo describe(uint8 type, uint32 itemSize, uint32 x, uint32 y) {
    ParameterInfo info;
    info.setType(type);
    info.setItemSize(itemSize);
    info.setSize(x, y);
    return info;
}

}  // namespace

TEST(ParameterInfo, NewAndClearedState) {
    ParameterInfo info;
    info.setName("Gain");
    info.setType(0x12);
    info.setPatterns(3, 4);
    info.setScaling(100);
    info.setMinValue(HVariant(1u));
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            EXPECT_EQ(0u, info.clear());
        } else {
            info = ParameterInfo();
        }
        EXPECT_EQ("", info.name());
        EXPECT_EQ(0u, info.addressHash());
        EXPECT_EQ(0, info.type());
        EXPECT_EQ(0u, info.itemSize());
        // Patterns and scaling start at 1, not 0, while the sizes stay 0 until they are set. A
        // default description is therefore not valid yet.
        EXPECT_EQ(1u, info.patternX());
        EXPECT_EQ(1u, info.patternY());
        EXPECT_EQ(0u, info.xSize());
        EXPECT_EQ(0u, info.ySize());
        EXPECT_EQ(HVariant::INVALID, info.minValue().getType());
        EXPECT_EQ(HVariant::INVALID, info.stepValue().getType());
        EXPECT_EQ(1u, info.scaling());
        EXPECT_FALSE(info.isValid());
    }
}

TEST(ParameterInfo, Validity) {
    struct Row {
        uint8 type;
        uint32 itemSize, x, y;
        bool valid;
    };
    // Each type has its own rule for the item size: 0x14 takes 4 but not 2, and 0x50 takes 32 but
    // not 0. A zero in X or Y is refused for its own sake. The last row has 4294901760 elements,
    // which fits 32 bits although the bytes at 2 per item would not, so only the element count is
    // limited.
    std::vector<Row> const rows = {
        {0x14, 4, 1, 1, true},     {0x14, 2, 1, 1, false},        {0x50, 0, 1, 1, false},
        {0x50, 32, 2, 3, true},    {0x60, 1, 1, 1, true},         {0x41, 1, 0, 1, false},
        {0x41, 1, 1, 0, false},    {0x0F, 0, 1, 1, false},        {0x70, 1, 1, 1, false},
        {0x13, 3, 1, 1, true},     {0x22, 2, 65536, 65536, false},  // X × Y does not fit 32 bits
        {0x22, 2, 65536, 65535, true},
    };
    for (Row const& r : rows) {
        ParameterInfo const info = describe(r.type, r.itemSize, r.x, r.y);
        EXPECT_EQ(r.valid, info.isValid()) << int(r.type) << " " << r.itemSize << " " << r.x << "x" << r.y;
    }
    ParameterInfo big = describe(0x22, 2, 65536, 65536);
    EXPECT_EQ(0u, big.totalNum());
    EXPECT_EQ(0u, big.dataSize());
    ParameterInfo text = describe(0x50, 5, 3, 2);
    EXPECT_EQ(6u, text.totalNum());
    // An item of 5 bytes takes up 8 here: 3 × 2 items × 8 = 48, not 30.
    EXPECT_EQ(48u, text.dataSize());
    // Elements of type 0x41 are packed as bits: 33 bits need 5 bytes, and the size is rounded up
    // to 8.
    EXPECT_EQ(8u, describe(0x41, 1, 33, 1).dataSize());
}

TEST(ParameterInfo, RefreshXYFromPatterns) {
    struct Row {
        uint32 patternX, patternY, numX, numY;
        uint32 result, x, y;
    };
    // The top digit of a pattern is its mode and the low part a count. Mode 1 multiplies the count
    // by the number passed in: 0x10000002 with 8 gives 16. Mode 2 in X gives the plain count, and
    // Y comes out as 1 even where its own pattern counts 5. A count of 0 in a mode 1 or mode 2
    // pattern is an error that sets both sizes to 0.
    std::vector<Row> const rows = {
        {0x10000002, 1, 8, 5, 0, 16, 1},
        {0x20000003, 1, 8, 5, 0, 3, 1},
        {0x20000003, 0x20000005, 9, 5, 0, 3, 1},
        {0x00000004, 0x10000001, 100, 7, 0, 4, 7},
        {0x30000004, 2, 100, 7, 0, 4, 2},  // an unknown mode is a fixed count
        {0x10000000, 1, 8, 5, 0x80000001, 0, 0},
        {1, 0x20000000, 8, 5, 0x80000001, 0, 0},
    };
    for (Row const& r : rows) {
        hlib_test::resetHooks();
        // Starts at 9 × 9, a size no row expects, so a refresh that left the old sizes in place
        // would show.
        ParameterInfo info = describe(0x11, 1, 9, 9);
        info.setPatterns(r.patternX, r.patternY);
        EXPECT_EQ(r.result, info.refreshXY(r.numX, r.numY)) << std::hex << r.patternX;
        EXPECT_EQ(r.x, info.xSize());
        EXPECT_EQ(r.y, info.ySize());
        // A refused pattern raises exactly one debug break and a good one none. The ASSERT also
        // protects the index used below.
        size_t const expectedBreaks = r.result != 0 ? 1 : 0;
        ASSERT_EQ(expectedBreaks, hlib_test::debugBreaks().size());
        if (expectedBreaks != 0) {
            EXPECT_EQ("lib/PDB/pdb_ParameterInfo", hlib_test::debugBreaks()[0].file);
        }
    }
}

TEST(ParameterInfo, HashAndTexts) {
    // The hash is the CRC-32 of the address bytes without the terminator. A null pointer counts as
    // an empty text and gives 0.
    EXPECT_EQ(0x352441C2u, calcAddressHash("abc"));
    EXPECT_EQ(0u, calcAddressHash(""));
    EXPECT_EQ(0u, calcAddressHash(static_cast<char const*>(nullptr)));
    std::string const name = "ObjectPosition";
    EXPECT_EQ(crc32(0, reinterpret_cast<Bytef const*>(name.data()), static_cast<uInt>(name.size())),
              calcAddressHash(name));

    struct Row {
        HVariant value;
        std::string text;
    };
    unsigned char const bytes[] = {0x0A, 0xFF};
    // Floats print with six decimals, a text takes the length it was given, and raw bytes become
    // two upper-case hex digits with a space after each, the last one included.
    std::vector<Row> const rows = {
        {HVariant(), ""},
        {HVariant(-42), "-42"},
        {HVariant(4000000000u), "4000000000"},
        {HVariant(2.0f), "2.000000"},
        {HVariant(1.5f), "1.500000"},
        {HVariant("dB", 2), "dB"},
        {HVariant(bytes, 2), "0A FF "},
    };
    for (Row const& r : rows) {
        EXPECT_EQ(r.text, convHVariantToString(r.value));
    }

    EXPECT_EQ("a-7-ff", printfToStdString("a%d-%x", -7, 255u));
    // The formatted text is cut at 255 characters, so 300 go in and 255 come out without an error.
    std::string const longText(300, 'x');
    EXPECT_EQ(std::string(255, 'x'), printfToStdString("%s", longText.c_str()));
}

TEST(ParameterInfo, DebugOutputOfAFullDescription) {
    ParameterInfo info;
    info.setName("Level");
    info.setType(0x22);
    info.setAttr(ParamAttr(0x41, 5));
    info.setItemSize(2);
    info.setPatterns(0x10000002, 0x00000001);
    info.setComments("ch", "");
    // Turns the patterns into the sizes printed below: X is 2 × 8 = 16, Y the fixed count 1. The
    // description is only valid after this step.
    ASSERT_EQ(0u, info.refreshXY(8, 3));
    info.setMinValue(HVariant(-13801));
    info.setMaxValue(HVariant(1000));
    info.setDefaultValue(HVariant(0));
    info.setStepValue(HVariant(1));
    info.setScaling(100);
    info.setUnit("dB");
    info.setParamKind("Level");
    info.setDefaultUI("Knob");
    ASSERT_TRUE(info.isValid());

    // Eight hex digits and the terminator.
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(crc32(0, reinterpret_cast<Bytef const*>("Level"), 5)));
    // Y has an empty comment, so its line ends after the pattern, and the nominal value was not
    // set, so it is not mentioned.
    std::string const expected = std::string("[Level]\n") + "\ttype:[SINT] addrHash:[" + hash +
                                 "] attrFlags:[00000041] userFlags:[00000005] itemSize:[2]\n" +
                                 "\tX[16]: pattern:[10000002] comment:[ch]\n" + "\tY[1]: pattern:[00000001]\n" +
                                 "\tmin: [-13801] max: [1000] def: [0] \n" +
                                 "\tstep:[1] scaling:[100] unit:[dB] paramKind:[Level] defUI:[Knob]\n\n";
    EXPECT_EQ(expected, info.debugOutput());

    // Without values the value line is left out; a float step prints 0; an unknown kind is "???".
    ParameterInfo bare;
    bare.setType(0x70);
    bare.setStepValue(HVariant(2.5f));
    bare.setNominalValue(HVariant("n", 1));
    EXPECT_EQ("[]\n\ttype:[???] addrHash:[00000000] attrFlags:[00000000] userFlags:[00000000] itemSize:[0]\n"
              "\tX[0]: pattern:[00000001]\n\tY[0]: pattern:[00000001]\n\tnominal: [n]\n"
              "\tstep:[0] scaling:[1] unit:[] paramKind:[] defUI:[]\n\n",
              bare.debugOutput());
    // An invalid variant takes the value away again, and its line goes with it.
    bare.setNominalValue(HVariant());
    EXPECT_EQ(std::string::npos, bare.debugOutput().find("nominal"));
}

TEST(ParameterStrategy, CheckResults) {
    struct Row {
        bool disabled, denied;
        bool canSet, isDisabled, isDenied;
        uint32 herr;
    };
    // The two reasons are separate bits under the same error bit: 0x80000100 and 0x80000004
    // together give 0x80000104.
    std::vector<Row> const rows = {
        {false, false, true, false, false, 0},
        {true, false, false, true, false, 0x80000100},
        {false, true, false, false, true, 0x80000004},
        {true, true, false, true, true, 0x80000104},
    };
    for (Row const& r : rows) {
        ParameterStrategy::CheckResult c;
        if (r.disabled) {
            // disabled() marks the object it is called on and also returns the result, so both
            // must carry the same value.
            ParameterStrategy::CheckResult const copy = c.disabled();
            EXPECT_EQ(c.value(), copy.value());
        }
        if (r.denied) {
            (void)c.accessDenied();
        }
        EXPECT_EQ(r.canSet, c.canSet());
        EXPECT_EQ(r.isDisabled, c.isDisabled());
        EXPECT_EQ(r.isDenied, c.isAccessDenied());
        EXPECT_EQ(r.herr, c.toHERR());
    }
    EXPECT_NE(nullptr, ParameterStrategy::getNullObject());
    EXPECT_EQ(ParameterStrategy::getNullObject(), ParameterStrategy::getNullObject());
}
