/*
 * Checks how a component info turns its table of port rows into port names, ID strings and
 * user-name addresses. TableInfo supplies the rows, the port count and the query result as plain
 * members, so a test sets them and calls the inherited functions. The first test runs good tables
 * through names, IDs, addresses and the full extraction, which have to agree. The second covers
 * bad indexes, buffers, rows and counts and compares the number of reports; it resets the hooks
 * between groups, since reports add up.
 */
#include "kestrel_TestFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kestrel_test;

namespace {

// Has to match the path under which the tested class reports, or breaks(kSrc) would not count its
// reports.
const char* const kSrc = "lib/kestrel/common/kestrel_ComponentInfoBase";

AudioPortInfo portRow(const char* name, const char* id, uint8 continued, uint32 address, uint32 xCode,
                      uint32 yCode, uint8 xFastest) {
    AudioPortInfo r{};
    // Copying one byte less than the zeroed field holds keeps the final NUL, however long the name
    // is.
    std::strncpy(r.fixedName, name, sizeof r.fixedName - 1);
    std::strncpy(r.idString, id, sizeof r.idString - 1);
    r.isContinued = continued;
    r.userNameParamAddress = address;
    r.numXCode = xCode;
    r.numYCode = yCode;
    r.isXFastest = xFastest;
    return r;
}

// A component info with one input table and as many inputs as numX·numY; the output side has none.
class TableInfo : public ComponentInfoBase {
public:
    // getInPortInfoTable hands out a pointer into this vector, so changing the rows can leave an
    // earlier table pointer stale.
    std::vector<AudioPortInfo> rows;
    uint32 tableResult = 0;
    uint32 ports = 0; // 0: numX·numY

    uint32 getRequiredSystemVersion() const override { return 1; }
    const char* getComponentName() const override { return "T"; }
    uint32 getComponentMajorVersion() const override { return 1; }
    uint32 getComponentMinorVersion() const override { return 0; }
    uint32 getComponentRevision() const override { return 0; }
    uint32 getMinX() const override { return 1; }
    uint32 getMinY() const override { return 1; }
    uint32 getMaxX() const override { return 128; }
    uint32 getMaxY() const override { return 128; }
    bool isNumXYValid(uint32, uint32) const override { return true; }
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& t, uint32& n) const override {
        // The comma expression clears both outputs, then answers 0: success with an empty table.
        return t = nullptr, n = 0, 0;
    }
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& t, uint32& n) const override {
        return t = nullptr, n = 0, 0;
    }
    uint32 calcNumInPort(uint32, uint32 x, uint32 y) const override { return ports ? ports : x * y; }
    uint32 calcNumOutPort(uint32, uint32 x, uint32) const override { return x; }
    uint32 calcNumInPortForAudioProcess(uint32, uint32, uint32) const override { return 0; }
    uint32 calcNumOutPortForAudioProcess(uint32, uint32, uint32) const override { return 0; }
    uint32 getInPortInfoTable(uint32, uint32, uint32, AudioPortInfo const*& t, uint32& n) const override {
        t = rows.empty() ? nullptr : rows.data();
        n = static_cast<uint32>(rows.size());
        // The rows go out even when this is a failure, so the caller has to judge by the result
        // and not by the pointer.
        return tableResult;
    }
    uint32 calcResourceUsage(uint32, uint32, uint32, const char*, uint32, uint32,
                             const char*) const override {
        return 0;
    }

    std::vector<std::string> names(uint32 numX, uint32 numY, bool id = false) const {
        std::vector<std::string> out;
        char b[48];
        // The count comes from calcNumInPort, not from the rows, so with `ports` set above the
        // expansion the surplus shows up as "<refused>".
        for (uint32 p = 0; p < calcNumInPort(0, numX, numY); ++p) {
            uint32 rc = id ? calcInPortIDString(0, numX, numY, p, b, sizeof b)
                           : calcFixedInPortName(0, numX, numY, p, b, sizeof b);
            out.push_back(rc == 0 ? std::string(b) : "<refused>");
        }
        return out;
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST(PortTables, Expansion) {
    struct Case {
        const char* what;
        std::vector<AudioPortInfo> rows;
        uint32 numX, numY;
        uint32 ports; // 0: numX·numY
        Names names;
        // Zero-based x and y expected for each port, while the names count from 1. An empty list
        // skips the check, as with ids.
        std::vector<std::pair<uint32, uint32>> xy;
        Names ids;
    };
    // In the pairs the rows take turns port by port: L, R, L, R. With y fastest x stays 0 for
    // ports 0 and 1, giving 1L 1R 2L 2R; with x fastest it alternates, giving 1L 2R 1L 2R. A numX
    // of 8 divided by 3 rounds up to 3 ports. In the last case A%y yields 1·2 ports, the zero
    // count 0·5 and B one; that makes 3, so the last of the 4 requested ports is refused.
    const Case cases[] = {
        {"no table: numbers", {}, 3, 1, 0, {"1", "2", "3"}, {}, {"1", "2", "3"}},
        {"x times numX",
         {portRow("In %x", "in%x", 0, 5, 0x10000001, 1, 0)},
         4,
         1,
         0,
         {"In 1", "In 2", "In 3", "In 4"},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {"in1", "in2", "in3", "in4"}},
        {"ceiling of numX / 3",
         {portRow("P%x", "p", 0, 5, 0x20000003, 1, 0)},
         8,
         1,
         3,
         {"P1", "P2", "P3"},
         {},
         {}},
        {"pair, y fastest",
         {portRow("%xL", "L%x", 0, 9, 0x10000001, 2, 0), portRow("%xR", "R%x", 1, 9, 0, 0, 0)},
         2,
         2,
         0,
         {"1L", "1R", "2L", "2R"},
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
         {"L1", "R1", "L2", "R2"}},
        {"pair, x fastest",
         {portRow("%xL", "L%x", 0, 9, 0x10000001, 2, 1), portRow("%xR", "R%x", 1, 9, 0, 0, 1)},
         2,
         2,
         0,
         {"1L", "2R", "1L", "2R"},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {}},
        {"only the first %x and %y",
         {portRow("%x-%x/%y%y", "", 0, 1, 1, 0x10000001, 0)},
         1,
         2,
         0,
         {"1-%x/1%y", "1-%x/2%y"},
         {},
         {}},
        {"two groups and a zero count",
         {portRow("A%y", "", 0, 1, 1, 0x10000001, 0), portRow("none", "", 0, 2, 0, 5, 0),
          portRow("B", "", 0, 3, 1, 1, 0)},
         1,
         2,
         4,
         {"A1", "A2", "B", "<refused>"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableInfo info;
        info.rows = c.rows;
        info.ports = c.ports;
        EXPECT_EQ(info.names(c.numX, c.numY), c.names);
        if (!c.ids.empty()) {
            EXPECT_EQ(info.names(c.numX, c.numY, true), c.ids);
        }
        for (size_t p = 0; p < c.xy.size(); ++p) {
            // The 9s make the comparisons fail if the call leaves x or y unwritten.
            uint32 a = 0, x = 9, y = 9;
            ASSERT_EQ(info.calcUserInPortNameParamAddress(0, c.numX, c.numY, static_cast<uint32>(p), a, x, y),
                      0u);
            // Where xy is listed, the table is a single group whose rows share one address, so row
            // 0 stands for all its ports.
            EXPECT_EQ(a, c.rows[0].userNameParamAddress);
            EXPECT_EQ(x, c.xy[p].first);
            EXPECT_EQ(y, c.xy[p].second);
        }
        if (!c.rows.empty()) {
            auto all = info.extractPortInfoTable(0, c.numX, c.numY, c.rows.data(),
                                                 static_cast<uint32>(c.rows.size()));
            // Ports beyond the expansion are the refused ones, so the number of names that
            // succeeded has to equal its size.
            size_t made = 0;
            for (const auto& n : c.names)
                made += n != "<refused>";
            EXPECT_EQ(all.size(), made);
        }
    }
}

TEST(PortTables, RefusalsAndMendedCases) {
    hlib_test::resetHooks();
    TableInfo info;
    info.rows = {portRow("In %x", "", 0, 5, 0x10000001, 1, 0)};
    char b[8];
    // A port index equal to the count: refused, the buffer left cleared.
    std::memset(b, 'x', sizeof b);
    // With numX 4 and numY 1 the valid indexes are 0 to 3.
    EXPECT_EQ(info.calcFixedInPortName(0, 4, 1, 4, b, sizeof b), 0x80000000u);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(breaks(kSrc), 1u);
    // A null buffer, or one of size 0, is refused without a report and nothing is written.
    EXPECT_EQ(info.calcFixedInPortName(0, 4, 1, 0, nullptr, 8), 0x80000000u);
    // Refilled because the first refusal cleared it; an 'x' that survives shows that nothing was
    // written.
    std::memset(b, 'x', sizeof b);
    EXPECT_EQ(info.calcFixedInPortName(0, 4, 1, 0, b, 0), 0x80000000u);
    EXPECT_EQ(b[0], 'x');
    EXPECT_EQ(breaks(kSrc), 1u);
    // Cut to the buffer: "In 12" in 3 bytes.
    EXPECT_EQ(info.calcFixedInPortName(0, 12, 1, 11, b, 3), 0u);
    EXPECT_STREQ(b, "In");
    // One byte has room for the NUL alone and still succeeds, whereas size 0 above is refused.
    EXPECT_EQ(info.calcFixedInPortName(0, 12, 1, 11, b, 1), 0u);
    EXPECT_STREQ(b, "");

    // A continuation row that breaks a rule empties the expansion: every name query is refused.
    struct Broken {
        const char* what;
        AudioPortInfo second;
    };
    // Each row breaks one rule against a first row with address 5 and y fastest: a continuation
    // row repeats the address and the ordering and leaves both counts 0.
    const Broken broken[] = {
        {"other address", portRow("R", "", 1, 6, 0, 0, 0)},
        {"other ordering", portRow("R", "", 1, 5, 0, 0, 1)},
        {"x count", portRow("R", "", 1, 5, 1, 0, 0)},
        {"y count", portRow("R", "", 1, 5, 0, 1, 0)},
    };
    for (const Broken& br : broken) {
        SCOPED_TRACE(br.what);
        TableInfo bad;
        bad.rows = {portRow("L", "", 0, 5, 0x10000001, 1, 0), br.second};
        hlib_test::resetHooks();
        EXPECT_EQ(bad.names(2, 1), (Names{"<refused>", "<refused>"}));
        EXPECT_EQ(bad.calcNumInPort(0, 2, 1), 2u); // the count stays
        uint32 a = 1, x = 1, y = 1;
        EXPECT_EQ(bad.calcUserInPortNameParamAddress(0, 2, 1, 0, a, x, y), 0x80000000u);
        EXPECT_EQ(a + x + y, 0u);
        // Two names and one address were refused, so at least three reports; the test leaves room
        // for more than one per query.
        EXPECT_GE(breaks(kSrc), 3u);
    }

    // A divisor of 0 in a port count: no ports, reported.
    TableInfo zero;
    zero.rows = {portRow("Z", "", 0, 5, 0x20000000, 1, 0)};
    // Without this, numX·numY would ask for 8 names instead of the 2 expected below.
    zero.ports = 2;
    hlib_test::resetHooks();
    EXPECT_TRUE(zero.extractPortInfoTable(0, 8, 1, zero.rows.data(), 1).empty());
    EXPECT_EQ(breaks(kSrc), 1u);
    EXPECT_EQ(zero.names(8, 1), (Names{"<refused>", "<refused>"}));

    // A failing table query: the number as the name after a report; the address answers 0 and zeros.
    TableInfo failing;
    failing.rows = {portRow("F", "", 0, 5, 1, 1, 0)};
    failing.tableResult = 0x80000000u;
    hlib_test::resetHooks();
    EXPECT_EQ(failing.names(2, 1), (Names{"1", "2"}));
    // One report for each of the two name queries.
    EXPECT_EQ(breaks(kSrc), 2u);
    uint32 a = 1, x = 1, y = 1;
    // Unlike the missing table below, which is refused, a failed table query still answers 0 here.
    EXPECT_EQ(failing.calcUserInPortNameParamAddress(0, 2, 1, 1, a, x, y), 0u);
    EXPECT_EQ(a + x + y, 0u);

    // Without a table the address is refused without a report; numX or numY 0 with one.
    TableInfo none;
    hlib_test::resetHooks();
    EXPECT_EQ(none.calcUserInPortNameParamAddress(0, 2, 1, 0, a, x, y), 0x80000000u);
    EXPECT_EQ(breaks(kSrc), 0u);
    EXPECT_EQ(none.calcUserInPortNameParamAddress(0, 0, 1, 0, a, x, y), 0x80000000u);
    EXPECT_EQ(none.calcUserOutPortNameParamAddress(0, 2, 0, 0, a, x, y), 0x80000000u);
    // One for numX 0 on the input side, one for numY 0 on the output side.
    EXPECT_EQ(breaks(kSrc), 2u);
    // The output side of these fakes has no table: names and IDs are numbers.
    EXPECT_EQ(none.calcFixedOutPortName(0, 3, 1, 2, b, sizeof b), 0u);
    EXPECT_STREQ(b, "3");
    EXPECT_EQ(none.calcOutPortIDString(0, 3, 1, 0, b, sizeof b), 0u);
    EXPECT_STREQ(b, "1");
}
