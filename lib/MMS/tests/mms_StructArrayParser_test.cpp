// Struct-array definitions: records to roots, the value checks and the pool count.
#include "hlib_HVariant.h"
#include "mms_Base.h"
#include "mms_Collection.h"
#include "mms_Field.h"
#include "mms_ParserFunction.h"
#include "mms_Result.h"
#include "mms_StructArrayParser.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace MMS;

namespace {

// Turns tables of NodeStruct records into a root of a Field through StructArrayParser, then reads
// the result back by address. createMms does the whole job, from opening the build to closing it,
// and closes it even when a record fails. createMmsCore only walks the records into a root that is
// already being built, so its tests call startRoot first and finishBuild before they read. The
// remaining tests call the parser's helpers directly: the record count, the string size, the range
// check and the translation of error codes.
constexpr char kRoot[] = "Arr";

// Starts a collection record; the parameter records that follow it become its children. It has no
// type and no values, so those slots stay 0 and null.
NodeStruct collection(char const* name, uint32 channels) {
    return {name, channels, MMS_NODE_COLLECTION, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The values stay text, because turning them into numbers is the parser's work and part of what is
// tested. The size is fixed at 1; a case that needs another size spells out its record.
NodeStruct numeric(char const* name, uint32 type, char const* min, char const* max, char const* def,
                   char const* step, char const* unit = nullptr) {
    return {name, 1, MMS_NODE_PARAMETER, type, min, max, def, step, unit};
}

// A string parameter carries its capacity in the maximum slot and has neither minimum nor step.
NodeStruct text(char const* name, char const* capacity, char const* def, char const* unit = nullptr) {
    return {name, 1, MMS_NODE_PARAMETER, MMS_TYPE_STRING, nullptr, capacity, def, nullptr, unit};
}

// A failed query gives 0xFFFFFFFF, so it cannot pass for a node with no children. The address
// length leaves out the terminator, and an empty address asks for the top of the root.
uint32 childCount(IField& field, char const* address) {
    uint32 n = 0;
    return field.getNumOfChildNodes(&n, kRoot, address, uint32(std::strlen(address))) == MMS_OK ? n : 0xFFFFFFFFu;
}

class StructArrayTest : public testing::Test {
protected:
    // A field in its build with an empty root, for the record walk alone.
    void startRoot() {
        // The build has to be open before createRoot is called. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        ASSERT_EQ(field.startBuild(), MMS_OK);
        ASSERT_EQ(field.createRoot(kRoot, kRoot, 8, 8, 64), MMS_OK);
        uint32 index = 0;
        HVariant const zero(0u);
        // Puts one parameter at the top of the root before the parser runs. The child counts in
        // the tests that use this helper therefore include "Pre": a count of 1 means the parser
        // added nothing.
        ASSERT_EQ(field.addPrmFast(&index, kRoot, nullptr, 0, "Pre", 1, MMS_TYPE_U8, nullptr, nullptr, &zero, nullptr,
                                   nullptr, nullptr, 0, 1, 0, nullptr, 0),
                  MMS_OK);
    }

    Field field{nullptr, nullptr, nullptr, nullptr, nullptr};
    StructArrayParser parser;
};

} // namespace

TEST_F(StructArrayTest, BuildsRootFromTwoArrays) {
    // Each parameter belongs to the collection record above it, which gives the addresses
    // "Io/Level" and "Io/Name" below.
    NodeStruct const first[] = {
        collection("Io", 2),
        numeric("Level", MMS_TYPE_U16, "0", "1000", "100", "5", "dBFS"),
        text("Name", "8", "dev", ""),  // the pool counts the whole slot, not only "dev"
    };
    NodeStruct const second[] = {
        collection("Mix", 1),
        numeric("Pan", MMS_TYPE_S8, "-128", "127", "-5", "1"),
        numeric("Mask", MMS_TYPE_U32, "0x0", "0xFF", "010", "1"),
    };
    // Both arrays go into one root, so its top has two children, "Io" and "Mix". The root length
    // counts the terminator: 4 for "Arr".
    ASSERT_EQ(parser.createMms(&field, kRoot, sizeof kRoot, first, 3, second, 3), MMS_OK);
    uint8 status = 0;
    EXPECT_EQ(field.getStatus(&status), MMS_OK);
    EXPECT_EQ(status, MMS_FIELD_READY);
    EXPECT_EQ(childCount(field, ""), 2u);
    EXPECT_EQ(childCount(field, "Io"), 2u);
    uint32 channels = 0;
    // The second member of a collection record comes back as the array size of the node, here 2.
    EXPECT_EQ(field.getNodeArraySize(&channels, kRoot, "Io", 2), MMS_OK);
    EXPECT_EQ(channels, 2u);

    T_PRM_ATTRIB a{};
    ASSERT_EQ(field.getPrmAttrib(&a, kRoot, "Io/Level", 8), MMS_OK);
    EXPECT_EQ(a.type, MMS_TYPE_U16);
    EXPECT_EQ(a.max.toUInt32(nullptr), 1000u);
    EXPECT_EQ(a.def.toUInt32(nullptr), 100u);
    EXPECT_EQ(a.step.toUInt32(nullptr), 5u);
    char unit[32] = {};
    EXPECT_EQ(field.getPrmUnit(unit, kRoot, "Io/Level", 8), MMS_OK);
    EXPECT_STREQ(unit, "dBFS");
    HVariant name;
    ASSERT_EQ(field.getPrmDef(&name, kRoot, "Io/Name", 7), MMS_OK);
    EXPECT_STREQ(name.toString(nullptr), "dev");
    ASSERT_EQ(field.getPrmAttrib(&a, kRoot, "Mix/Pan", 7), MMS_OK);
    // -128 is the lowest value a signed 8-bit parameter takes, so this also checks that the edge
    // of the range is accepted.
    EXPECT_EQ(a.min.toInt32(nullptr), -128);
    EXPECT_EQ(a.def.toInt32(nullptr), -5);
    ASSERT_EQ(field.getPrmAttrib(&a, kRoot, "Mix/Mask", 8), MMS_OK);
    // The default was written "010"; the leading zero makes it octal, hence 8 and not 10.
    EXPECT_EQ(a.def.toUInt32(nullptr), 8u);
}

TEST_F(StructArrayTest, ArrayEndingWithCollectionAddsNothing) {
    startRoot();
    // "B" is the last record and has no parameter after it. The whole array is refused for that,
    // including "A" and "P", which would be fine alone.
    NodeStruct const nodes[] = {collection("A", 1), numeric("P", MMS_TYPE_U8, "0", "1", "0", "1"), collection("B", 1)};
    EXPECT_EQ(parser.createMmsCore(&field, kRoot, nodes, 3), MMSP_E_NAME);
    // startRoot opened the build, so the test has to close it before the nodes are read.
    ASSERT_EQ(field.finishBuild(1), MMS_OK);
    // The one child is "Pre" from startRoot.
    EXPECT_EQ(childCount(field, ""), 1u);
}

TEST_F(StructArrayTest, TwoCollectionsInARowFailAtTheSecond) {
    startRoot();
    // This array ends with a parameter, so the walk starts and stops only at "B". Nodes added
    // before that point are not taken back.
    NodeStruct const nodes[] = {collection("A", 1), collection("B", 1), numeric("P", MMS_TYPE_U8, "0", "1", "0", "1")};
    EXPECT_EQ(parser.createMmsCore(&field, kRoot, nodes, 3), MMSP_E_NAME);
    ASSERT_EQ(field.finishBuild(1), MMS_OK);
    // The two children are "Pre" and "A"; the walk never got to "P".
    EXPECT_EQ(childCount(field, ""), 2u);
    // Through createMms the build is finished all the same.
    Field other(nullptr, nullptr, nullptr, nullptr, nullptr);
    // "A" with "P" is a good pair, so the walk is well under way when "C" follows "B" directly.
    NodeStruct const more[] = {collection("A", 1), numeric("P", MMS_TYPE_U8, "0", "1", "0", "1"), collection("B", 1),
                               collection("C", 1), numeric("Q", MMS_TYPE_U8, "0", "1", "0", "1")};
    EXPECT_EQ(parser.createMms(&other, kRoot, sizeof kRoot, more, 5), MMSP_E_NAME);
    uint8 status = 0;
    EXPECT_EQ(other.getStatus(&status), MMS_OK);
    // A failing createMms still leaves the field ready, so the caller has no open build to close.
    EXPECT_EQ(status, MMS_FIELD_READY);
}

TEST_F(StructArrayTest, RecordFailures) {
    struct Case {
        char const* what;
        NodeStruct parameter;
        uint32 rc;
    };
    // Two codes divide the failures. Text that cannot be converted, such as "zero", a missing step
    // or a capacity of "-4", gives MMSP_E_PARSE. A value that converts but does not suit the
    // parameter gives MMSP_E_NAME: "256" is a good number, but a U8 ends at 255. The last three
    // cases sit on the edges and pass; a string default may fill the capacity exactly, as "abc"
    // does with 3.
    Case const cases[] = {
        {"float for an integer", numeric("P", MMS_TYPE_S32, "1.5", "2", "1", "1"), MMSP_E_NAME},
        {"signed for unsigned", numeric("P", MMS_TYPE_U16, "-1", "2", "1", "1"), MMSP_E_NAME},
        {"u8 at 256", numeric("P", MMS_TYPE_U8, "0", "256", "1", "1"), MMSP_E_NAME},
        {"u16 at 65536", numeric("P", MMS_TYPE_U16, "0", "65536", "1", "1"), MMSP_E_NAME},
        {"s8 above", numeric("P", MMS_TYPE_S8, "0", "128", "1", "1"), MMSP_E_NAME},
        {"s8 below", numeric("P", MMS_TYPE_S8, "-129", "1", "1", "1"), MMSP_E_NAME},
        {"s16 above", numeric("P", MMS_TYPE_S16, "0", "32768", "1", "1"), MMSP_E_NAME},
        {"s16 below", numeric("P", MMS_TYPE_S16, "-32769", "1", "1", "1"), MMSP_E_NAME},
        {"zero step", numeric("P", MMS_TYPE_U8, "0", "9", "1", "0"), MMSP_E_NAME},
        {"signed step", numeric("P", MMS_TYPE_S8, "0", "9", "1", "-1"), MMSP_E_NAME},
        {"float type", numeric("P", MMS_TYPE_FLOAT, "0", "9", "1", "1"), MMSP_E_NAME},
        {"bit type", numeric("P", MMS_TYPE_BIT, "0", "1", "1", "1"), MMSP_E_NAME},
        {"text for a number", numeric("P", MMS_TYPE_U8, "zero", "9", "1", "1"), MMSP_E_PARSE},
        {"no step", numeric("P", MMS_TYPE_U8, "0", "9", "1", nullptr), MMSP_E_PARSE},
        {"string capacity not unsigned", text("S", "-4", "ab"), MMSP_E_PARSE},
        {"string default too long", text("S", "2", "abc"), MMSP_E_NAME},
        {"no name", {nullptr, 1, MMS_NODE_PARAMETER, MMS_TYPE_U8, "0", "1", "0", "1", nullptr}, MMSP_E_NAME},
        {"no size", {"P", 0, MMS_NODE_PARAMETER, MMS_TYPE_U8, "0", "1", "0", "1", nullptr}, MMSP_E_NAME},
        {"bad category", {"P", 1, 2, MMS_TYPE_U8, "0", "1", "0", "1", nullptr}, MMSP_E_NAME},
        {"s8 in range", numeric("P", MMS_TYPE_S8, "-128", "127", "-1", "1"), MMS_OK},
        {"s16 in range", numeric("P", MMS_TYPE_S16, "-32768", "32767", "0", "2"), MMS_OK},
        {"string at capacity", text("S", "3", "abc"), MMS_OK},
    };
    for (Case const& c : cases) {
        // Each case needs its own field, because a root of the same name cannot be built twice in
        // one field. The parser is shared, so a failed case must not influence the next.
        Field f(nullptr, nullptr, nullptr, nullptr, nullptr);
        NodeStruct const nodes[] = {collection("C", 1), c.parameter};
        EXPECT_EQ(parser.createMms(&f, kRoot, sizeof kRoot, nodes, 2), c.rc) << c.what;
    }
    // A parameter before any collection is addressed to one that does not exist yet.
    NodeStruct const early[] = {numeric("P", MMS_TYPE_U8, "0", "1", "0", "1"), collection("C", 1),
                                numeric("Q", MMS_TYPE_U8, "0", "1", "0", "1")};
    // Any failure code will do here; the test does not fix which one.
    EXPECT_TRUE(mmsFailed(parser.createMms(&field, kRoot, sizeof kRoot, early, 3)));
}

TEST_F(StructArrayTest, Arguments) {
    NodeStruct const nodes[] = {collection("C", 1), numeric("P", MMS_TYPE_U8, "0", "1", "0", "1")};
    EXPECT_EQ(parser.createMms(nullptr, kRoot, 4, nodes, 2), MMSP_E_ARG);
    EXPECT_EQ(parser.createMms(&field, nullptr, 4, nodes, 2), MMSP_E_ARG);
    EXPECT_EQ(parser.createMms(&field, kRoot, 0, nodes, 2), MMSP_E_ARG);
    EXPECT_EQ(parser.createMms(&field, kRoot, 4, nullptr, 2), MMSP_E_ARG);
    EXPECT_EQ(parser.createMms(&field, kRoot, 4, nodes, 0), MMSP_E_ARG);
    EXPECT_EQ(parser.createMmsCore(&field, kRoot, nodes, 0), MMSP_E_ARG);
    // Outputs of countParams in order: collections, parameters and string bytes. One collection
    // and one numeric parameter without a unit give 1, 1 and 0.
    uint32 c = 0, p = 0, s = 0;
    EXPECT_EQ(parser.countParams(nodes, 0, &c, &p, &s), MMSP_E_ARG);
    EXPECT_EQ(parser.countParams(nodes, 2, nullptr, &p, &s), MMSP_E_ARG);
    ASSERT_EQ(parser.countParams(nodes, 2, &c, &p, &s), MMS_OK);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(p, 1u);
    EXPECT_EQ(s, 0u);
    // A second build of the same root fails as the field answers.
    ASSERT_EQ(parser.createMms(&field, kRoot, sizeof kRoot, nodes, 2), MMS_OK);
    // The first build succeeds although the same field was passed to the refused calls above, so
    // those left no root "Arr" behind.
    EXPECT_EQ(parser.createMms(&field, kRoot, sizeof kRoot, nodes, 2), MMSP_E_NAME);
}

TEST_F(StructArrayTest, CountStringSize) {
    struct Case {
        NodeStruct node;
        uint32 size;
    };
    // The sizes fit one rule: the larger of the capacity and the kept part of the default plus its
    // terminator. Capacity 8 with "dev" gives 8, capacity 3 gives 3 + 1 = 4, and capacity 2 keeps
    // "de" and gives 3. With "-4" or "70000" only the default counts, 3 + 1 = 4. The unit "abcdef"
    // adds 4 + 1 to the 8, which makes 13.
    Case const cases[] = {
        {text("S", "8", "dev"), 8},             // the root keeps a slot of the whole capacity
        {text("S", "-4", "dev"), 4},
        {text("S", "70000", "dev"), 4},
        {text("S", "3", "dev"), 4},             // the default within the capacity, and its terminator
        {text("S", "2", "dev"), 3},
        {text("S", "x", "dev"), 0},
        {text("S", "8", nullptr), 0},
        {text("S", "8", "dev", "abcdef"), 13},  // a unit counts 4 characters at most
        {numeric("P", MMS_TYPE_U8, "0", "1", "0", "1", "ms"), 3},
        {numeric("P", MMS_TYPE_U8, "0", "1", "0", "1", ""), 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(parser.countStringSize(&c.node), c.size) << c.node.maximum << "/"
                                                            << (c.node.defaultValue ? c.node.defaultValue : "-");
    }
    // The method returns the size itself and has no error code, so a null record counts as 0.
    EXPECT_EQ(parser.countStringSize(nullptr), 0u);
}

TEST_F(StructArrayTest, ValueChecksAndErrorTranslation) {
    HVariant const unsignedValue(200u), signedValue(-100), floatValue(1.5f), zero(0u);
    EXPECT_TRUE(parser.validateNumericParameter(&unsignedValue, MMS_NUM_UNSIGNED, MMS_TYPE_U8, false));
    // 200 fits an unsigned byte but lies above 127, the top of S8.
    EXPECT_FALSE(parser.validateNumericParameter(&unsignedValue, MMS_NUM_UNSIGNED, MMS_TYPE_S8, false));
    EXPECT_TRUE(parser.validateNumericParameter(&signedValue, MMS_NUM_SIGNED, MMS_TYPE_S8, false));
    EXPECT_FALSE(parser.validateNumericParameter(&signedValue, MMS_NUM_SIGNED, MMS_TYPE_U32, false));
    EXPECT_TRUE(parser.validateNumericParameter(&signedValue, MMS_NUM_SIGNED, MMS_TYPE_S32, false));
    EXPECT_FALSE(parser.validateNumericParameter(&floatValue, MMS_NUM_FLOAT, MMS_TYPE_S32, false));
    // With the last argument true the value is checked as a step, and zero is refused. As a
    // minimum the same zero is accepted, as the tables above show.
    EXPECT_FALSE(parser.validateNumericParameter(&zero, MMS_NUM_UNSIGNED, MMS_TYPE_U8, true));
    EXPECT_FALSE(parser.validateNumericParameter(nullptr, MMS_NUM_UNSIGNED, MMS_TYPE_U8, false));

    struct Case {
        uint32 in;
        uint32 out;
    };
    // Six field codes fold into two parser codes. Other values pass unchanged, among them 0 and a
    // code that already belongs to the parser.
    Case const cases[] = {
        {0x80000001u, MMSP_E_FIELD}, {0x80000003u, MMSP_E_FIELD}, {0x80000004u, MMSP_E_FIELD},
        {0x80000002u, MMSP_E_NAME},  {0x80000008u, MMSP_E_NAME},  {0x80000009u, MMSP_E_NAME},
        {0x80000005u, 0x80000005u},  {MMSP_E_PARSE, MMSP_E_PARSE}, {0u, 0u},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(parser.toMmspError(c.in), c.out) << std::hex << c.in;
    }
}
