/*
 * Exercises the code that turns a table of parameter records into a flat list of logic ports,
 * through a minimal concrete component and a mocked accessor. Each record gives x and y port
 * counts, a capability mask and a group word; from these come the port totals, the number of a
 * single port, its description and the transfer of values in updatePars. The fixture must bind the
 * component to the accessor and its two counts before these run, since several modes depend on the
 * bound counts.
 */
#include "kestrel_LogicControlFunctionCommon.h"

#include "kestrel_TestFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KESTREL;
using namespace KESTREL::Velum_1;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

constexpr uint32 kFail = 0x80000000u;

// Supplies neutral answers for the pure virtual methods, so the inherited helpers can be called on
// a real object.
class Common : public LogicControlFunctionCommon {
public:
    const IComponentInfo* getComponentInfo() const override { return &info; }
    uint32 getLogicControlInfo(uint8& has, uint32& ms) const override { return has = 0, ms = 0, 0; }
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return 0; }
    bool isParamForLogic(uint32, uint32, uint32) const override { return false; }
    uint32 processLogic(uint32, uint32) override { return 0; }
    kestrel_test::RecordingInfo info;
};

// Initialize and finalize bracket each test, and a test may finalize and bind again with other
// counts. The component lives on the heap and is given up through release, not delete; the
// destructor body does that while the accessor member still exists.
struct Fixture : ::testing::Test {
    void bind(uint32 numX, uint32 numY) {
        ASSERT_EQ(common.initialize(accessor, 1, numX, numY), 0u);
    }
    void TearDown() override { (void)common.finalize(); }
    NiceMock<kestrel_test::MockLogicAccessor> accessor;
    Common& common = *new Common; // released by its count
    ~Fixture() override { (void)common.release(); }
};

cptParInfo record(uint32 param, uint32 group, uint32 cap, uint32 type, uint32 xMode, uint32 xFactor, uint32 yMode,
                  uint32 yFactor, const char* fmt, uint32 mode, const char* const* labels = nullptr,
                  const char* minText = "0", const char* maxText = "10") {
    return cptParInfo{param, group, cap, type, xMode, xFactor, yMode, yFactor, "kind", minText, maxText, 1,
                      fmt,   mode,  labels};
}

// A single record, a matrix group of two and a speaker group of two.
std::vector<cptParInfo> mixedTable() {
    // The top digit of the group word is the group type and the low digits count the records left,
    // including the current one: 2, then 1. In the third field, bit 0 stands for inputs and bit 1
    // for outputs, so the N record has inputs only.
    return {
        record(1, 0, 3, 2, 0, 2, 0, 1, "P%u", 1, nullptr, "0", "COMP_X"),
        record(2, 0x10000002, 3, 3, 0, 2, 0, 2, "M%u-%u", 3, nullptr, "-5", "12"),
        record(3, 0x10000001, 1, 3, 0, 1, 0, 2, "N%u/%u", 4),
        record(4, 0x20000002, 3, 7, 0, 3, 0, 1, "S%s", 5, dcaChStr),
        record(5, 0x20000001, 3, 7, 0, 3, 0, 1, "W%s", 7, spWayStr),
    };
}

TEST(ControlPortUtil, RoomPairsAndFreeFunctions) {
    Common c;
    struct Rooms {
        uint32 n, pairs;
    };
    // From 2 to 8 rooms the count is n(n-1)/2, so 8 rooms give 28 pairs. Nine rooms are beyond the
    // range and give 0.
    for (Rooms r : {Rooms{0, 0}, Rooms{1, 0}, Rooms{2, 1}, Rooms{3, 3}, Rooms{4, 6}, Rooms{5, 10}, Rooms{6, 15},
                    Rooms{7, 21}, Rooms{8, 28}, Rooms{9, 0}})
        EXPECT_EQ(c.getIndexNumForRooms(r.n), r.pairs) << r.n;
    EXPECT_STREQ(roomPairLabel(8, 27), "7+8");
    EXPECT_STREQ(roomCombineStr[13], roomCombineRoom8_Str[13]);
    EXPECT_EQ(roomPairLabel(8, 28), nullptr);
    EXPECT_EQ(roomPairLabel(1, 0), nullptr);
    uint32 first = 0, second = 0;
    // Index 9 is the last of the ten pairs among five rooms. The rooms come back counted from
    // zero, while labels count from one.
    ASSERT_TRUE(roomPair(5, 9, first, second));
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(second, 4u);

    struct Int {
        const char* text;
        uint32 result;
        int32 value;
    };
    for (Int t : {Int{"12", 0, 12}, Int{"-5", 0, -5}, Int{"", 0, 0}, Int{"12a", kFail, 0}, Int{"COMP_X", kFail, 0}}) {
        // The preset 77 shows that a failed conversion still overwrites the value with 0.
        int32 v = 77;
        EXPECT_EQ(stringToInt(v, t.text), t.result) << t.text;
        EXPECT_EQ(v, t.value) << t.text;
    }
    uint32 index = 9;
    cptParInfo const one = record(1, 0, 1, 2, 0, 1, 0, 1, "x", 0);
    EXPECT_EQ(Velum_1::calcPortIndex(index, nullptr, 1, 3, 4), kFail);
    EXPECT_EQ(index, 9u);
    EXPECT_EQ(Velum_1::calcPortIndex(index, &one, 1, 3, 4), 0u);
    EXPECT_EQ(index, 12u);
}

TEST_F(Fixture, PortCountsByMode) {
    bind(4, 3);
    ON_CALL(accessor, getParamNumX(7)).WillByDefault(Return(6));
    ON_CALL(accessor, getParamNumY(7)).WillByDefault(Return(8));
    struct Case {
        uint32 param, mode, factor, x, y;
    };
    // Mode 0 takes the factor itself, mode 1 multiplies the parameter's count by it and mode 2
    // divides, dropping the remainder. Parameter 225 uses the bound counts 4 and 3, so 3 / 2 gives
    // 1. Modes 3 and 4 ignore the factor and count room pairs from the first and second bound
    // count: 4 rooms give 6 and 3 give 3, with a single row.
    Case const cases[] = {
        {7, 0, 5, 5, 5},   {7, 1, 2, 12, 16}, {7, 2, 2, 3, 4}, {225, 1, 2, 8, 6},
        {225, 2, 2, 2, 1}, {7, 3, 9, 6, 1},   {7, 4, 9, 3, 1}, {7, 5, 1, 0, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(common.getLogicPortsX(c.param, c.mode, c.factor), c.x) << c.param << " mode " << c.mode;
        EXPECT_EQ(common.getLogicPortsY(c.param, c.mode, c.factor), c.y) << c.param << " mode " << c.mode;
    }
    auto const table = mixedTable();
    uint32 count = 0;
    ASSERT_EQ(common.getNumControlPorts(count, table.data(), 5, true), 0u);
    // Inputs are 2 + 4 + 2 + 3 + 3 = 14. Outputs lose the two ports of the N record.
    EXPECT_EQ(count, 14u);
    ASSERT_EQ(common.getNumControlPorts(count, table.data(), 5, false), 0u);
    EXPECT_EQ(count, 12u);
    ASSERT_EQ(common.getNumControlPorts(count, table.data(), 0, true), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(common.getNumControlPorts(count, nullptr, 5, true), kFail);
}

TEST_F(Fixture, GroupsAndPortNumbers) {
    bind(3, 3);
    auto const table = mixedTable();
    cptParInfo const* t = table.data();
    EXPECT_EQ(common.getGrpType(t, 1), 0x10000000u);
    EXPECT_EQ(common.getGrpSize(t, 1), 2u);
    EXPECT_EQ(common.isTargetInGroup(&t[1], 1, 2), 0u);
    EXPECT_EQ(common.isTargetInGroup(&t[1], 1, 3), kFail);
    EXPECT_EQ(common.isTargetCapable(t, 2, 2), kFail);
    EXPECT_EQ(common.isTargetCapable(t, 2, 1), 0u);
    // The last argument is the capability bit: an input row holds two M ports and one N port, an
    // output row only the two M ports.
    EXPECT_EQ(common.getGroupDimX(&t[1], 1), 3u);
    EXPECT_EQ(common.getGroupDimX(&t[1], 2), 2u);
    // Two M ports precede N in a row, hence offset 2. Entry 3 lies outside the group that starts
    // at entry 1 and gets 0.
    EXPECT_EQ(common.getParGroupOffset(t, 1, 2, 1), 2u);
    EXPECT_EQ(common.getParGroupOffset(t, 1, 3, 1), 0u);
    EXPECT_EQ(common.getCapableGrpSize(t, 1, 2), 1u);
    EXPECT_EQ(common.getCapableGrpSize(t, 3, 1), 2u);

    struct Case {
        uint32 entry, x, y;
        bool isIn;
        uint32 result, index;
    };
    // A matrix group is numbered row by row across its members: M at (1,1) is 2 + 3 + 1 = 6. A
    // speaker group is numbered channel by channel: its last record at x 2 is 8 + 2·2 + 1 = 13. A
    // refused request leaves the index at 99.
    Case const cases[] = {
        {0, 1, 0, true, 0, 1},   {1, 1, 1, true, 0, 6},  {2, 0, 1, true, 0, 7},
        {3, 0, 0, true, 0, 8},   {4, 1, 0, true, 0, 11}, {4, 2, 0, true, 0, 13},
        {2, 0, 0, false, kFail, 99}, // no output ports
        {1, 1, 1, false, 0, 5},  // outputs: 2 single, then 2 per row of the matrix
        {3, 2, 0, false, 0, 10},
    };
    for (Case const& c : cases) {
        uint32 index = 99;
        EXPECT_EQ(common.calcPortIndex(index, t, c.entry, c.x, c.y, c.isIn), c.result) << c.entry;
        EXPECT_EQ(index, c.index) << c.entry << " (" << c.x << "," << c.y << ")";
    }
    uint32 index = 0;
    EXPECT_EQ(common.calcPortIndex(index, nullptr, 0, 0, 0, true), kFail);

    uint8 flag = 7;
    // A parameter missing from the table is no error, but the flag keeps its old value, so callers
    // must set it beforehand.
    EXPECT_EQ(common.hasLogicPorts(flag, 99, t, 5), 0u);
    EXPECT_EQ(flag, 7u);
    EXPECT_EQ(common.hasLogicPorts(flag, 3, t, 5), 0u);
    EXPECT_EQ(flag, 1u);
    cptParInfo const silent[2] = {record(8, 0, 0, 2, 0, 1, 0, 1, "", 0), record(9, 0, 1, 2, 0, 1, 0, 1, "", 0)};
    EXPECT_EQ(common.hasLogicPorts(flag, 8, silent, 2), 0u);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(common.hasLogicPorts(flag, 8, nullptr, 2), kFail);
}

TEST_F(Fixture, RoomPairCoordinates) {
    bind(4, 2);
    cptParInfo const t[3] = {record(1, 0, 1, 2, 3, 1, 3, 1, "", 0), record(1, 0, 1, 2, 4, 1, 3, 1, "", 0),
                             record(1, 0, 1, 2, 0, 1, 0, 1, "", 0)};
    uint32 a = 0, b = 0;
    // Pairs run 1+2, 1+3, 1+4, 2+3, so index 3 means rooms 1 and 2 counted from zero, and the
    // higher room comes out first.
    EXPECT_EQ(common.getPBdIx(a, b, t, 0, 3, 0), 0u);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u);
    // Four rooms have pair indexes 0 to 5. Past them the call fails, yet still hands back the raw
    // coordinates.
    EXPECT_EQ(common.getPBdIx(a, b, t, 0, 6, 5), kFail);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(common.getPBdIx(a, b, t, 1, 0, 0), 0u); // two rooms
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 0u);
    // With mode 0 the coordinates pass through unchanged, and these are not checked against the
    // port count of 1.
    EXPECT_EQ(common.getPBdIx(a, b, t, 2, 4, 7), 0u);
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 7u);
}

std::vector<LogicPortInfo_V1> ports(uint32 n) {
    std::vector<LogicPortInfo_V1> v;
    for (uint32 i = 0; i < n; ++i)
        v.emplace_back(32, 16);
    return v;
}

TEST_F(Fixture, PortDescriptionsInOrder) {
    bind(3, 3);
    auto const table = mixedTable();
    auto in = ports(14);
    ASSERT_EQ(common.getLogicPortInfo(in.data(), table.data(), 5, 14, true), 0u);
    std::vector<std::string> names;
    for (auto const& p : in)
        names.push_back(p.name.toString());
    // The order must match calcPortIndex: the matrix members share each row, and the speaker
    // members alternate for each channel.
    EXPECT_EQ(names, (std::vector<std::string>{"P1", "P2", "M1-1", "M2-1", "N1/1", "M1-2", "M2-2", "N2/1", "SA",
                                               "WLF", "SB", "WMF", "SC", "WHF"}));
    // The text is not a number and resolves to the bound count of 3.
    EXPECT_EQ(in[0].max.toUInt32(), 3u); // "COMP_X"
    EXPECT_EQ(in[0].min.type(), VariantType::UInt32);
    EXPECT_EQ(in[2].min.toInt32(), -5);
    EXPECT_EQ(in[2].max.toInt32(), 12);
    EXPECT_EQ(in[2].dataType, 3u);
    EXPECT_STREQ(in[8].kindName.toString(), "kind");

    auto wrong = ports(13);
    // The port count given must equal the table's own total of 14.
    EXPECT_EQ(common.getLogicPortInfo(wrong.data(), table.data(), 5, 13, true), kFail);
    EXPECT_EQ(common.getLogicPortInfo(nullptr, table.data(), 5, 14, true), kFail);
    auto out = ports(12);
    EXPECT_EQ(common.getLogicPortInfo(out.data(), table.data(), 5, 12, false), 0u);
    EXPECT_STREQ(out[4].name.toString(), "M1-2");
}

TEST_F(Fixture, NameModes) {
    bind(3, 3);
    struct Case {
        uint32 mode;
        const char* format;
        const char* const* labels;
        const char* name; // of the port at x 0, y 1
    };
    // At x 0 and y 1, modes 1, 5 and 8 name the port by x, and modes 2, 6 and 9 by y. Modes 3 and
    // 4 print both, in opposite order. An unknown mode still succeeds but leaves the name empty.
    Case const cases[] = {
        {0, "Fixed", nullptr, "Fixed"}, {1, "X%u", nullptr, "X1"},        {2, "Y%u", nullptr, "Y2"},
        {3, "%u.%u", nullptr, "1.2"},   {4, "%u.%u", nullptr, "2.1"},     {5, "%s", autoMixGroupStr, "a"},
        {6, "%s", dcaChStr, "B"},       {7, "%s", spWayStr, "LF"},        {8, "R%s", nullptr, "R1+2"},
        {9, "R%s", nullptr, "R1+3"},    {10, "ignored", nullptr, ""},
    };
    for (Case const& c : cases) {
        cptParInfo const r = record(1, 0, 1, 2, 0, 1, 0, 2, c.format, c.mode, c.labels, "0", "12");
        auto p = ports(2);
        ASSERT_EQ(common.getLogicPortInfo(p.data(), &r, 1, 2, true), 0u) << c.mode;
        EXPECT_STREQ(p[1].name.toString(), c.name) << c.mode;
        EXPECT_EQ(p[1].max.toUInt32(), 12u);
    }
    (void)common.finalize();
    bind(1, 1); // one room: no pairs
    cptParInfo const r = record(1, 0, 1, 2, 0, 1, 0, 1, "R%s", 8);
    auto p = ports(1);
    EXPECT_EQ(common.getLogicPortInfo(p.data(), &r, 1, 1, true), kFail);
    cptParInfo const way = record(1, 0, 1, 2, 0, 1, 0, 1, "%s", 7, spWayStr);
    // A single speaker way needs no name, so an empty one is a success here, whereas the missing
    // room pair above is a failure.
    EXPECT_EQ(common.getLogicPortInfo(p.data(), &way, 1, 1, true), 0u);
    EXPECT_STREQ(p[0].name.toString(), "");
}

TEST_F(Fixture, UpdateParsMovesChangedInputsAndAllOutputs) {
    bind(4, 1);
    // Mode 3 with four rooms yields six ports, and port 3 belongs to the pair (2,1).
    cptParInfo const t[1] = {record(7, 0, 3, 2, 3, 1, 3, 1, "", 0)};
    ON_CALL(accessor, getLogicInValue(3, _, _, _, _))
        .WillByDefault(Invoke([](unsigned, unsigned& type, VariantType& value, unsigned&, unsigned char& dirty) {
            type = 2;
            (void)value.setUInt32(55);
            dirty = 1;
            return 0u;
        }));
    ON_CALL(accessor, getParamUInt32(7, _, _)).WillByDefault(Invoke([](uint32, uint32 a, uint32 b) {
        return a * 10 + b;
    }));
    // GoogleMock tries the newest matching expectation first, so the exact one below takes the
    // write for port 3 and this broad one forbids all others.
    EXPECT_CALL(accessor, setParamUInt32(_, _, _, _)).Times(0);
    EXPECT_CALL(accessor, setParamUInt32(7, 2, 1, 55u)).Times(1);
    EXPECT_CALL(accessor, setLogicOutUInt(_, _)).Times(5); // and port 3 below
    // The fake getter returns 2·10 + 1 = 21 for the pair (2,1). With the five calls allowed above,
    // all six outputs are written although a single input changed.
    EXPECT_CALL(accessor, setLogicOutUInt(3, 21u)).Times(1);
    EXPECT_CALL(accessor, getPrevLogicOutPortInfo(_, _, _, _, _)).Times(0);
    EXPECT_EQ(common.updatePars(t, 1, false), 0u);
    // An empty table succeeds without adding calls; a further output would break the exact counts
    // above.
    EXPECT_EQ(common.updatePars(t, 0, false), 0u);
}

TEST_F(Fixture, UpdateParsLeavesTheComponentsOwnPortsAndRefusesUnknownTypes) {
    bind(2, 2);
    cptParInfo const own[1] = {record(225, 0, 2, 3, 0, 2, 0, 1, "", 0)};
    // Parameter 225 has output ports here, but updatePars must not write them and still reports
    // success.
    EXPECT_CALL(accessor, setLogicOutSInt(_, _)).Times(0);
    EXPECT_EQ(common.updatePars(own, 1, false), 0u);
    cptParInfo const floaty[1] = {record(4, 0, 2, 5, 0, 1, 0, 1, "", 0)};
    EXPECT_EQ(common.updatePars(floaty, 1, false), kFail);
    // A previous output counts as a change only when asked for.
    cptParInfo const text[1] = {record(6, 0, 1, 7, 0, 1, 0, 1, "", 0)};
    // No behavior is set for the accessor, so the previous-output lookup returns its default of
    // zero, and that is enough for the string to be written once.
    EXPECT_CALL(accessor, setParamString(6, 0, 0, _)).Times(1);
    EXPECT_EQ(common.updatePars(text, 1, true), 0u);
}

} // namespace
