/*
 * Checks how a JSON component description becomes a ComponentInfo: which keys take defaults, how
 * number and pattern texts convert, and which faults skip one address, end the reading or leave an
 * empty type. A test builds a document, often with doc(), sends it through parse() and compares
 * the type, the captured log lines and the debug breaks, since faults are reported there and not
 * by a return code. Those captures are shared state, so the fixture clears them before a test and
 * loops that check them clear them again per row. The last test also puts a parsed type into the
 * shared repository.
 */
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoJSONSample.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

using namespace PDB;

namespace {

// Source name, without extension, that a debug break raised by the parser is expected to carry.
const char kSrc[] = "lib/PDB/pdb_ComponentInfoParserJSON";

// Component "T" version 1 with the given elements of "parameters".
std::string doc(std::string const& elements, std::string const& head = "\"name\": \"T\", \"majorVer\": 1") {
    // The pieces are pasted in unescaped, so callers pass complete JSON members. A caller with its
    // own head replaces the name and version too and must repeat them if it needs them.
    return "{\"component\": {" + head + ", \"parameters\": [" + elements + "]}}";
}

// Goes through c_str(), so the parser sees the text up to its first zero byte. The null pointer
// case calls the parser directly.
ComponentInfo parse(std::string const& text) { return parseComponentInfoJSON(text.c_str()); }

// Keeps the logged order, so comparing the whole list catches an extra message as well as a
// missing one.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (auto const& line : hlib_test::logLines()) {
        out.push_back(line.message);
    }
    return out;
}

std::vector<std::string> addressNames(ComponentInfo const& info) {
    std::vector<std::string> out;
    for (uint32 i = 0; i < info.addressNum(); ++i) {
        out.push_back(info.paramInfo(i).name());
    }
    return out;
}

// Type and value are checked apart, because the right number in the wrong variant type is also a
// failure. An invalid expected value, such as the nominal of a flag, is compared by type alone.
void expectValue(HVariant const& expected, HVariant const& actual, char const* what) {
    EXPECT_EQ(expected.getType(), actual.getType()) << what;
    EXPECT_TRUE(!expected.isValid() || expected.equal(actual)) << what << ": expected " << convHVariantToString(expected) << ", got "
                                        << convHVariantToString(actual);
}

class ComponentInfoJSON : public ::testing::Test {
protected:
    void SetUp() override { hlib_test::resetHooks(); }
};

}  // namespace

TEST_F(ComponentInfoJSON, MinimalElementTakesEveryDefault) {
    ComponentInfo const info = parse(doc(R"({"strAddress": "A", "type": "UINT8"})"));
    ASSERT_TRUE(info.isValid());
    EXPECT_EQ("T", info.name());
    EXPECT_EQ(1u, info.version());
    EXPECT_EQ(ParameterStrategy::getNullObject(), info.parameterStrategy());
    EXPECT_EQ(1u, info.minX());
    EXPECT_EQ(1u, info.maxX());
    EXPECT_EQ(1u, info.minY());
    EXPECT_EQ(1u, info.maxY());
    EXPECT_EQ("", info.commentX());
    ASSERT_EQ(1u, info.addressNum());
    EXPECT_EQ(0u, info.addressIndex("A"));
    ParameterInfo const& p = info.paramInfo(0);
    EXPECT_EQ(PDB_TYPE_UINT8, p.type());
    EXPECT_EQ(1u, p.itemSize());
    EXPECT_EQ(1u, p.patternX());
    EXPECT_EQ(1u, p.patternY());
    EXPECT_EQ(1u, p.xSize());
    EXPECT_EQ(1u, p.ySize());
    expectValue(HVariant(0u), p.minValue(), "min");
    expectValue(HVariant(0u), p.maxValue(), "max");
    expectValue(HVariant(0u), p.defaultValue(), "def");
    expectValue(HVariant(0u), p.nominalValue(), "nominal");
    expectValue(HVariant(1u), p.stepValue(), "step");
    EXPECT_EQ(1u, p.scaling());
    // Without attr four flags are on: 0x01 recallable, 0x02 nonvolatile, 0x04 syncable and 0x08
    // noeditflag.
    EXPECT_EQ(0x0Fu, p.attr().attrFlags());
    EXPECT_EQ(0u, p.attr().userFlags());
    EXPECT_EQ("", p.unit());
    EXPECT_EQ("", p.paramKind());
    EXPECT_EQ("", p.defaultUI());
    EXPECT_EQ("", p.commentX());
    EXPECT_TRUE(p.isValid());
    EXPECT_TRUE(hlib_test::logLines().empty());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

TEST_F(ComponentInfoJSON, ComponentKeysTakeTheirDefaultsWhenMistyped) {
    // A key of the wrong JSON type counts as absent: "minX": "2" gives 1, a numeric name gives an
    // empty one and a text majorVer gives 0. Numbers needn't be integers: 64.9 is cut to 64, and
    // true reads as 1.
    struct Row {
        char const* head;
        char const* name;
        uint32 version, minX, maxX, minY, maxY;
        char const* commentX;
    };
    Row const rows[] = {
        {R"("name": "T", "majorVer": 1, "minX": "2", "maxX": 4)", "T", 1, 1, 4, 1, 1, ""},
        {R"("name": "T", "majorVer": 2, "minX": 2, "maxX": 128, "minY": 3, "maxY": 64)", "T", 2, 2, 128, 3, 64, ""},
        {R"("name": 5, "majorVer": "1")", "", 0, 1, 1, 1, 1, ""},
        {R"("name": "T", "majorVer": true, "maxX": 64.9, "commentX": "Input")", "T", 1, 1, 64, 1, 1, "Input"},
        {R"("name": "T", "majorVer": 1, "minorVer": 3, "extra": {}, "commentX": 7)", "T", 1, 1, 1, 1, 1, ""},
        // No integer holds it, so it reads as mistyped.
        {R"("name": "T", "majorVer": 1, "maxX": 1e30)", "T", 1, 1, 1, 1, 1, ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.head);
        hlib_test::resetHooks();
        ComponentInfo const info = parse(doc(R"({"strAddress": "A", "type": "BOOL"})", row.head));
        // Holds for the row with an empty name and version 0 too, because it has an address.
        EXPECT_TRUE(info.isValid());
        EXPECT_EQ(row.name, info.name());
        EXPECT_EQ(row.version, info.version());
        EXPECT_EQ(row.minX, info.minX());
        EXPECT_EQ(row.maxX, info.maxX());
        EXPECT_EQ(row.minY, info.minY());
        EXPECT_EQ(row.maxY, info.maxY());
        // The current count starts at the minimum, so minX 2 with maxX 128 gives numX 2.
        EXPECT_EQ(row.minX, info.numX());
        EXPECT_EQ(row.commentX, info.commentX());
        EXPECT_TRUE(hlib_test::logLines().empty());
    }
}

TEST_F(ComponentInfoJSON, RefusedRangesLeaveAnEmptyType) {
    // The heads break the range rules: a minimum below 1, a minimum above its maximum, a maximum
    // above 65535. The -1 is a number, so it isn't swapped for the default 1 as a text would be.
    char const* const heads[] = {
        R"("name": "T", "majorVer": 1, "minX": 0)",
        R"("name": "T", "majorVer": 1, "minX": 3, "maxX": 2)",
        R"("name": "T", "majorVer": 1, "maxY": 65536)",
        R"("name": "T", "majorVer": 1, "minX": -1)",
    };
    for (char const* head : heads) {
        SCOPED_TRACE(head);
        hlib_test::resetHooks();
        ComponentInfo const info = parse(doc(R"({"strAddress": "A", "type": "BOOL"})", head));
        // The refusal ends the reading: the element isn't added, and even the well-formed name is
        // gone.
        EXPECT_FALSE(info.isValid());
        EXPECT_EQ("", info.name());
        EXPECT_EQ(std::vector<std::string>{"[E] JSON: 'componentInfo' decode error.\n"}, messages());
    }
}

TEST_F(ComponentInfoJSON, MissingComponentOrParameters) {
    // A component that is absent, null or inside an outer array counts as not found.
    for (char const* text : {R"({"other": {"name": "T"}})", R"([{"component": {}}])", R"({"component": null})"}) {
        SCOPED_TRACE(text);
        hlib_test::resetHooks();
        ComponentInfo const info = parse(text);
        EXPECT_FALSE(info.isValid());
        EXPECT_EQ("", info.name());
        EXPECT_EQ(std::vector<std::string>{"[E] JSON: 'component' tag not found.\n"}, messages());
    }

    hlib_test::resetHooks();
    // Name, version and ranges are taken over before the parameters are looked for, so they
    // survive this failure. The type is still invalid because it has no address.
    ComponentInfo info = parse(R"({"component": {"name": "T", "majorVer": 3, "maxX": 8}})");
    EXPECT_FALSE(info.isValid());
    EXPECT_EQ("T", info.name());
    EXPECT_EQ(3u, info.version());
    EXPECT_EQ(8u, info.maxX());
    EXPECT_EQ(std::vector<std::string>{"[E] JSON: 'parameters' tag not found.\n"}, messages());

    // A component that is no object has no keys to read.
    hlib_test::resetHooks();
    info = parse(R"({"component": "Status"})");
    EXPECT_EQ("", info.name());
    EXPECT_EQ(std::vector<std::string>{"[E] JSON: 'parameters' tag not found.\n"}, messages());

    hlib_test::resetHooks();
    // An empty list is no fault and logs nothing, yet the type stays invalid, so a silent log
    // doesn't prove a usable type.
    info = parse(doc(""));
    EXPECT_FALSE(info.isValid());
    EXPECT_EQ("T", info.name());
    EXPECT_TRUE(hlib_test::logLines().empty());
}

TEST_F(ComponentInfoJSON, PatternTexts) {
    // A pattern is a number with an optional sign in front: none for a fixed size, * (0x10000000)
    // to multiply the count, / (0x20000000) to divide it. An empty text, a null pointer and a
    // number that comes out as 0 count as 1. That leaves the result 0 to mean that no number could
    // be read, which the parser treats as a failed conversion. Blanks may precede the digits, as
    // in "/ 3", but not the sign: " /3" gives 0.
    struct Row {
        char const* text;
        uint32 pattern;
    };
    Row const rows[] = {
        {"", 1},
        {"8", 8},
        {"0", 1},
        {"*2", 0x10000002},
        {"*0", 0x10000001},
        {"/3", 0x20000003},
        {"/0", 0x20000001},
        {" 4", 4},
        {"/ 3", 0x20000003},
        {"12abc", 12},
        {"70000", 70000},  // not masked: spills into the mode bits
        {"*70000", 0x10000000u | 70000u},
        {"4294967296", 1},   // taken as 32 bits, then 0 counts as 1
        {"4294967301", 5},
        {"-1", 0xFFFFFFFF},  // the unsigned conversion negates
        {"abc", 0},
        {"*", 0},
        {"/", 0},
        {"+", 0},
        {"18446744073709551616", 0},
        {" /3", 0},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(row.pattern, getNumPattern(row.text)) << '"' << row.text << '"';
    }
    EXPECT_EQ(1u, getNumPattern(nullptr));

    // The counts start at the minima, X 8 and Y 7. So *2 gives 8 * 2 = 16, and /3 rounds up,
    // giving 3 for 7 / 3. The second address has fixed sizes that ignore the counts.
    ComponentInfo const info = parse(
        doc(R"({"strAddress": "A", "type": "BOOL", "patternX": "*2", "patternY": "/3"},
               {"strAddress": "B", "type": "BOOL", "patternX": "", "patternY": "16"})",
            R"("name": "T", "majorVer": 1, "minX": 8, "maxX": 8, "minY": 7, "maxY": 7)"));
    ASSERT_EQ(2u, info.addressNum());
    EXPECT_EQ(0x10000002u, info.paramInfo(0).patternX());
    EXPECT_EQ(0x20000003u, info.paramInfo(0).patternY());
    EXPECT_EQ(16u, info.paramInfo(0).xSize());
    EXPECT_EQ(3u, info.paramInfo(0).ySize());
    EXPECT_EQ(1u, info.paramInfo(1).xSize());
    EXPECT_EQ(16u, info.paramInfo(1).ySize());
}

TEST_F(ComponentInfoJSON, NumberTextsByType) {
    // An element's members without strAddress, and the values they must turn into. The step of an
    // integer type is read as unsigned even if the type is signed, so "-1" for SINT32 expects
    // 0xFFFFFFFF.
    struct Row {
        char const* element;
        uint8 type;
        HVariant min, max, def, nominal, step;
        uint32 scaling;
    };
    HVariant const none;
    // Digits are read up to the first character that doesn't fit, so "12abc" gives 12. The result
    // is then cut to the type's width: 4294967297 becomes 1 for UINT32, 300 becomes 300 - 256 = 44
    // for UINT8 and -129 becomes 127 for SINT8. In the integer rows a missing nominal takes over
    // the converted default. An empty nominal takes the default 0 in the SINT32 row but the
    // minimum -50000 in the FLOAT row. FLOAT reads decimal notation, so "0x10" stops after the 0.
    Row const rows[] = {
        {R"("type": "UINT32", "min": "1 ", "max": "12abc", "def": "-1", "step": "1 ")", PDB_TYPE_UINT32, HVariant(1u),
         HVariant(12u), HVariant(0xFFFFFFFFu), HVariant(0xFFFFFFFFu), HVariant(1u), 1},
        {R"("type": "UINT32", "max": "4294967297", "nominal": "7", "step": "10 ", "scaling": 10)", PDB_TYPE_UINT32,
         HVariant(0u), HVariant(1u), HVariant(0u), HVariant(7u), HVariant(10u), 10},
        {R"("type": "UINT16", "max": "65535", "def": "65537")", PDB_TYPE_UINT16, HVariant(0u), HVariant(65535u),
         HVariant(1u), HVariant(1u), HVariant(1u), 1},
        {R"("type": "UINT8", "max": "300", "def": "+14")", PDB_TYPE_UINT8, HVariant(0u), HVariant(44u), HVariant(14u),
         HVariant(14u), HVariant(1u), 1},
        {R"("type": "SINT32", "min": "-50000", "max": "50000", "def": "0", "nominal": "", "step": "-1")",
         PDB_TYPE_SINT32, HVariant(-50000), HVariant(50000), HVariant(0), HVariant(0), HVariant(0xFFFFFFFFu), 1},
        {R"("type": "SINT16", "min": " -13801", "max": "1000", "def": "-13801", "scaling": 100)", PDB_TYPE_SINT16,
         HVariant(-13801), HVariant(1000), HVariant(-13801), HVariant(-13801), HVariant(1u), 100},
        {R"("type": "SINT16", "min": "-9600 ", "max": "0 ", "def": "-4000 ", "nominal": "-9600", "step": "10 ")",
         PDB_TYPE_SINT16, HVariant(-9600), HVariant(0), HVariant(-4000), HVariant(-9600), HVariant(10u), 1},
        {R"("type": "SINT8", "min": "-129", "max": "6", "def": "-6")", PDB_TYPE_SINT8, HVariant(127), HVariant(6),
         HVariant(-6), HVariant(-6), HVariant(1u), 1},
        {R"("type": "FLOAT", "min": "-50000", "max": "50000", "def": "0", "nominal": "")", PDB_TYPE_FLOAT,
         HVariant(-50000.0f), HVariant(50000.0f), HVariant(0.0f), HVariant(-50000.0f), HVariant(1.0f), 1},
        {R"("type": "FLOAT", "min": ".5", "max": "1.5e2", "def": "0x10", "nominal": "2.5e", "step": "1e-2")",
         PDB_TYPE_FLOAT, HVariant(0.5f), HVariant(150.0f), HVariant(0.0f), HVariant(2.5f), HVariant(0.01f), 1},
        // Nominal, step and scaling of a flag are never read.
        {R"("type": "BOOL", "min": "0", "max": "1", "def": "5", "nominal": "x", "step": "y", "scaling": 100)",
         PDB_TYPE_BOOL, HVariant(0u), HVariant(1u), HVariant(1u), none, HVariant(1u), 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.element);
        hlib_test::resetHooks();
        ComponentInfo const info = parse(doc(std::string(R"({"strAddress": "A", )") + row.element + "}"));
        ASSERT_EQ(1u, info.addressNum());
        ParameterInfo const& p = info.paramInfo(0);
        EXPECT_EQ(row.type, p.type());
        expectValue(row.min, p.minValue(), "min");
        expectValue(row.max, p.maxValue(), "max");
        expectValue(row.def, p.defaultValue(), "def");
        expectValue(row.nominal, p.nominalValue(), "nominal");
        expectValue(row.step, p.stepValue(), "step");
        EXPECT_EQ(row.scaling, p.scaling());
        // Cut numbers and ignored trailing characters aren't reported: nothing tells the caller
        // that 300 became 44.
        EXPECT_TRUE(hlib_test::logLines().empty());
    }
}

TEST_F(ComponentInfoJSON, TextAndBinaryReadOnlyTheirSize) {
    // For text and binary types max is the item size. The min, nominal and step texts aren't
    // converted here; otherwise "abc" or "-" would end the reading, as a bad number does for
    // numeric types.
    ComponentInfo const info = parse(doc(
        R"({"strAddress": "Precision", "type": "STRING", "min": "", "max": "16", "def": "  Moderate ",
            "nominal": "", "step": "", "patternX": "128"},
           {"strAddress": "Label", "type": "STRING", "min": "abc", "max": "8 bytes", "nominal": "x", "scaling": 3},
           {"strAddress": "Mac", "type": "BINARY", "min": "-", "max": "6", "def": "junk", "step": ""})"));
    ASSERT_EQ(3u, info.addressNum());
    ParameterInfo const& text = info.paramInfo(0);
    EXPECT_EQ(PDB_TYPE_STRING, text.type());
    EXPECT_EQ(16u, text.itemSize());
    EXPECT_EQ(128u, text.xSize());
    expectValue(HVariant("  Moderate "), text.defaultValue(), "def");
    expectValue(HVariant(0u), text.minValue(), "min");
    expectValue(HVariant(0u), text.maxValue(), "max");
    EXPECT_FALSE(text.nominalValue().isValid());
    // Without "def" the text default is the key's own default.
    ParameterInfo const& label = info.paramInfo(1);
    EXPECT_EQ(8u, label.itemSize());
    expectValue(HVariant("0"), label.defaultValue(), "def");
    EXPECT_EQ(0u, label.scaling());
    ParameterInfo const& mac = info.paramInfo(2);
    EXPECT_EQ(PDB_TYPE_BINARY, mac.type());
    EXPECT_EQ(6u, mac.itemSize());
    EXPECT_TRUE(mac.isValid());
    EXPECT_TRUE(hlib_test::logLines().empty());
}

TEST_F(ComponentInfoJSON, UnconvertibleNumberEndsTheReading) {
    // These texts give no number, or one too large for the conversion itself: 18446744073709551616
    // is 2^64 and 9223372036854775808 is 2^63, each one beyond its 64-bit range. A number that
    // merely exceeds the type, such as 300 for UINT8, is cut and doesn't belong here. For FLOAT,
    // 1e40 fails because it exceeds the float range.
    char const* const bad[] = {
        R"("type": "SINT16", "min": "")",
        R"("type": "UINT32", "step": "abc")",
        R"("type": "UINT32", "nominal": " ")",
        R"("type": "UINT8", "max": "18446744073709551616")",
        R"("type": "SINT32", "max": "9223372036854775808")",
        R"("type": "FLOAT", "min": "nan")",
        R"("type": "FLOAT", "max": "inf")",
        R"("type": "FLOAT", "def": "1e40")",
        R"("type": "FLOAT", "step": ".")",
        R"("type": "BOOL", "def": "")",
        R"("type": "STRING", "max": "")",
        R"("type": "BINARY", "max": "x")",
        R"("type": "BOOL", "patternX": "*")",
        R"("type": "BOOL", "patternY": "abc")",
        R"("type": "UINT64", "patternY": "abc")",  // the patterns are read before the type
    };
    for (char const* element : bad) {
        SCOPED_TRACE(element);
        hlib_test::resetHooks();
        ComponentInfo const info = parse(doc(std::string(R"({"strAddress": "A", "type": "BOOL"},
                                                            {"strAddress": "B", )") +
                                             element + R"(}, {"strAddress": "C", "type": "BOOL"})"));
        // Addresses read before the fault stay, the faulty one isn't added and C isn't reached.
        // The type remains valid, so the log line and the debug break are what tell a shortened
        // type from a complete one.
        EXPECT_EQ(std::vector<std::string>{"A"}, addressNames(info));
        EXPECT_TRUE(info.isValid());
        EXPECT_EQ(std::vector<std::string>{"[E] JSON: [T]: unknown exception occurred.\n"}, messages());
        ASSERT_EQ(1u, hlib_test::debugBreaks().size());
        EXPECT_EQ(kSrc, hlib_test::debugBreaks()[0].file);
    }
}

TEST_F(ComponentInfoJSON, UnknownTypeSkipsTheAddress) {
    // Type names must match in case too, so "uint8" is as unknown as "UINT64" or a missing type.
    // Unlike an unconvertible number, this costs one address and the reading goes on; E then
    // follows A directly at index 1.
    ComponentInfo const info = parse(doc(R"({"strAddress": "A", "type": "UINT8"},
                                            {"strAddress": "B", "type": "UINT64"},
                                            {"strAddress": "C", "type": "uint8"},
                                            {"strAddress": "D"},
                                            {"strAddress": "E", "type": "BOOL"})"));
    EXPECT_EQ((std::vector<std::string>{"A", "E"}), addressNames(info));
    EXPECT_EQ(1u, info.addressIndex("E"));
    EXPECT_EQ(ComponentInfo::kNoAddress, info.addressIndex("B"));
    EXPECT_EQ((std::vector<std::string>{"[E] JSON: [T]: couldn't add the address [B]. err=80020000\n",
                                        "[E] JSON: [T]: couldn't add the address [C]. err=80020000\n",
                                        "[E] JSON: [T]: couldn't add the address [D]. err=80020000\n"}),
              messages());
    EXPECT_EQ(3u, hlib_test::debugBreaks().size());
}

TEST_F(ComponentInfoJSON, ElementsThatAreNoObjects) {
    // Object members and a lone value count as elements but read as null ones.
    ComponentInfo info = parse(
        R"({"component": {"name": "T", "parameters": {"a": {"strAddress": "A", "type": "BOOL"}, "b": 1}}})");
    EXPECT_EQ(0u, info.addressNum());
    EXPECT_EQ((std::vector<std::string>{"[E] JSON: [T]: couldn't add the address []. err=80020000\n",
                                        "[E] JSON: [T]: couldn't add the address []. err=80020000\n"}),
              messages());

    hlib_test::resetHooks();
    info = parse(R"({"component": {"name": "T", "parameters": "A"}})");
    EXPECT_EQ(0u, info.addressNum());
    EXPECT_EQ(1u, hlib_test::logLines().size());

    hlib_test::resetHooks();
    // The 5 and the [] are refused one by one without stopping the loop, so the well-formed
    // element after them is still added.
    info = parse(doc(R"(5, [], {"strAddress": "A", "type": "BOOL"})"));
    EXPECT_EQ(std::vector<std::string>{"A"}, addressNames(info));
    EXPECT_EQ(2u, hlib_test::logLines().size());
}

TEST_F(ComponentInfoJSON, RepeatedAddressReplacesTheFirstInPlace) {
    // The later A brings its own type and limits but keeps index 0, so the index of B doesn't
    // shift.
    ComponentInfo const info = parse(doc(R"({"strAddress": "A", "type": "UINT8", "max": "9"},
                                            {"strAddress": "B", "type": "BOOL"},
                                            {"strAddress": "A", "type": "SINT16", "min": "-5", "max": "5"})"));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), addressNames(info));
    EXPECT_EQ(0u, info.addressIndex("A"));
    EXPECT_EQ(PDB_TYPE_SINT16, info.paramInfo(0).type());
    expectValue(HVariant(-5), info.paramInfo(0).minValue(), "min");
}

TEST_F(ComponentInfoJSON, AttributeFlags) {
    struct Row {
        char const* attr;
        uint32 flags;
    };
    // The flags start from 0x0F and a key sets or clears its own bit; private is 0x10, and
    // readonly with fading makes 0x60. Clearing recallable (0x01) and noeditflag (0x08) therefore
    // leaves 0x06. The low 8 bits of 256 are zero, so it clears nonvolatile (0x02) and leaves
    // 0x0D.
    Row const rows[] = {
        {R"({"private": true})", 0x1F},
        {R"({"readonly": 1, "fading": 1})", 0x6F},
        {R"({"recallable": 0, "noeditflag": false})", 0x06},
        {R"({"recallable": 1, "nonvolatile": 1, "syncable": 0, "noeditflag": 0, "private": 1})", 0x13},
        {R"({"syncable": "0"})", 0x0F},    // a text where a number belongs keeps the default
        {R"({"nonvolatile": 256})", 0x0D},  // read as 8 bits
        {R"({"private": 0.5})", 0x0F},
        {R"(5)", 0x0F},
        {R"({})", 0x0F},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.attr);
        ComponentInfo const info = parse(doc(std::string(R"({"strAddress": "A", "type": "BOOL", "attr": )") +
                                             row.attr + "}"));
        ASSERT_EQ(1u, info.addressNum());
        EXPECT_EQ(row.flags, info.paramInfo(0).attr().attrFlags());
        EXPECT_EQ(0u, info.paramInfo(0).attr().userFlags());
    }
}

TEST_F(ComponentInfoJSON, TextThatIsNotJsonPrintsTheParserMessage) {
    struct Row {
        char const* text;
        char const* id;
    };
    // The ids are the JSON library's exception numbers: 101 for a syntax error, 406 for a number
    // out of range, as 1e999 is for a double.
    Row const rows[] = {
        {R"({"component": {"name": "T",)", "101"},
        {"", "101"},
        {R"({"component": {"name": "T", "majorVer": 1e999}})", "406"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        hlib_test::resetHooks();
        // These faults are printed to standard output, not logged. The capture is fetched before
        // the checks because fetching it also restores the normal output.
        testing::internal::CaptureStdout();
        ComponentInfo const info = parse(row.text);
        std::string const out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(info.isValid());
        EXPECT_EQ("", info.name());
        EXPECT_EQ(0u, out.rfind("message: [json.exception.", 0)) << out;
        std::string const tail = std::string("\nexception id: ") + row.id + "\n";
        // Guards the subtraction below, which would wrap if the output were shorter than the tail.
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out;
        EXPECT_TRUE(hlib_test::logLines().empty());
    }

    hlib_test::resetHooks();
    testing::internal::CaptureStdout();
    // A null pointer isn't handled like a broken text: it prints nothing and raises a debug break.
    EXPECT_FALSE(parseComponentInfoJSON(nullptr).isValid());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
}

TEST_F(ComponentInfoJSON, LibraryHookAndObjectLookup) {
    nlohmann::json const document = nlohmann::json::parse(doc(R"({"strAddress": "A", "type": "BOOL"})"));
    ComponentInfo const info = document.get<ComponentInfo>();
    EXPECT_EQ(std::vector<std::string>{"A"}, addressNames(info));

    nlohmann::json const& component = getJsonObject(document, "component");
    EXPECT_TRUE(getJsonObject(component, "parameters").is_array());
    // An absent key, an array as parent and a null key give a null value and don't throw, so
    // lookups can be chained.
    EXPECT_TRUE(getJsonObject(component, "absent").is_null());
    EXPECT_TRUE(getJsonObject(getJsonObject(component, "parameters"), "strAddress").is_null());
    EXPECT_TRUE(getJsonObject(component, nullptr).is_null());
}

TEST_F(ComponentInfoJSON, GeneratedObjectComponentDescriptor) {
    std::string const text = PDB_SAMPLE::document();
    ComponentInfo info = parse(text);
    ASSERT_EQ(PDB_SAMPLE::kRowCount, info.addressNum());
    EXPECT_EQ("Velum", info.name());
    EXPECT_EQ(1u, info.version());
    EXPECT_EQ(128u, info.maxX());
    EXPECT_EQ(64u, info.maxY());
    EXPECT_EQ("Input", info.commentX());
    EXPECT_EQ("Output", info.commentY());
    for (uint32 i = 0; i < PDB_SAMPLE::kRowCount; ++i) {
        PDB_SAMPLE::RowTemplate const& t = PDB_SAMPLE::rowTemplate(i);
        ParameterInfo const& p = info.paramInfo(i);
        SCOPED_TRACE(PDB_SAMPLE::addressName(i));
        EXPECT_EQ(PDB_SAMPLE::addressName(i), p.name());
        EXPECT_EQ(i, info.addressIndex(p.name().c_str()));
        EXPECT_EQ(t.code, p.type());
        EXPECT_EQ(PDB_SAMPLE::attrFlags(t), p.attr().attrFlags());
        // atoi gives 0 for a text that starts with * or /, so this check suits rows whose patterns
        // are plain numbers.
        EXPECT_EQ(uint32(std::atoi(t.x)), p.xSize());
        EXPECT_EQ(uint32(std::atoi(t.y)), p.ySize());
        EXPECT_EQ(t.commentX, p.commentX());
        EXPECT_EQ(t.unit, p.unit());
        EXPECT_EQ(t.defUI, p.defaultUI());
        EXPECT_TRUE(p.isValid());
    }
    EXPECT_TRUE(hlib_test::logLines().empty());
    EXPECT_TRUE(hlib_test::debugBreaks().empty());

    ComponentInfoRepository& repo = getComponentInfoRepository();
    // The repository is shared by the whole process, so it is cleared before and after; an entry
    // left behind could make a later add fail as a duplicate.
    ASSERT_EQ(0u, repo.clear());
    EXPECT_EQ(0u, info.setParameterStrategy(nullptr));
    EXPECT_EQ(0u, repo.addComponentInfo(info));
    EXPECT_EQ("Velum_1", repo.makeTag(info.name(), info.version()));
    ComponentInfo const& stored = repo.getComponentInfo("Velum", 1);
    EXPECT_EQ(PDB_SAMPLE::kRowCount, stored.addressNum());
    EXPECT_EQ(223u, stored.addressIndex(PDB_SAMPLE::addressName(223).c_str()));
    EXPECT_EQ(0u, repo.clear());
}
