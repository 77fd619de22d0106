// The DSP system tables, the everlasting components, the uniqID lists and the configuration
// documents built from plain records.
#include "common_KRVCompilerFunc.h"
#include "common_KRVConfigFunc.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Checks the lookup tables kept by processor name, product type and capacity, the loop that adds a
// model's everlasting components, the uniqID list text, and the JSON configuration documents with
// their MD5 hash. The current product type is process-wide and selects the rows, so the fixture
// sets it back to KRVA around each test. A failed lookup usually shows twice, as a fallback result
// and as a debug break recorded by the test hooks. Loops over cases therefore reset the hooks
// before a case whose breaks they count.
const char kCompilerSource[] = "main/app/common/common_KRVCompilerFunc";
const char kConfigSource[] = "main/app/common/common_KRVConfigFunc";
// Failure status with just the top bit set; it appears in decimal, 2147483648, as the resultCode
// of the documents below.
constexpr uint32 kFail = 0x80000000u;

// Counts breaks by the source name they carry, which is a path without extension, so breaks from
// other sources do not disturb a test.
size_t breaksIn(const char* file) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == file;
    return n;
}

// Gives an empty string unless the variant yields both a binary pointer and a length, so a missing
// digest fails the comparison instead of reading a bad pointer. A 16-byte digest becomes 32
// lower-case digits, high nibble first.
std::string hex(const HVariant& v) {
    bool ok = false;
    const unsigned char* p = v.toBinary(&ok);
    bool lengthOk = false;
    const uint32 n = v.getBinaryLength(&lengthOk);
    std::string out;
    static const char kDigits[] = "0123456789abcdef";
    for (uint32 i = 0; ok && lengthOk && i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// A failed hash call is recorded as a test failure, but the function still returns text, so the
// caller's comparison runs as well.
std::string md5(const std::string& text) {
    HVariant digest;
    EXPECT_EQ(KRVCompilerFunc::calcConfigHash(text, digest), 0u);
    return hex(digest);
}

class DspSystem : public ::testing::Test {
protected:
    void SetUp() override {
        hlib_test::resetHooks();
        product(BASALT::PRODUCT_KRVA);
    }
    // Some tests end with another product or with PRODUCT_NONE, which would otherwise stay set for
    // whatever runs next in this process.
    void TearDown() override { product(BASALT::PRODUCT_KRVA); }
    static void product(BASALT::ProductType type) {
        ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().setProductType(type, false), 0u);
    }
};

// ---- tables ----------------------------------------------------------------------------------

TEST_F(DspSystem, CompileSettingRowsInOrder) {
    using Row =
        std::tuple<std::string, uint32, uint32, uint32, uint32, uint32, uint32, bool, uint32, uint32, uint32>;
    // The order counts: five table rows, then the null row, which has an empty name and lives
    // outside the table. There is no row for KRVc.
    const std::vector<Row> expected = {
        {"KRVb CPU", 4, 12, 960000, 32, 0, 151, true, 7340032, 0, 0},
        {"KRVa CPU", 4, 4, 960000, 32, 0, 151, true, 3145728, 0, 0},
        {"KRVf CPU", 3, 3, 960000, 32, 5700, 151, true, 3145728, 0, 0},
        {"KRVe CPU", 3, 3, 960000, 32, 5700, 151, true, 524288, 0, 0},
        {"KRVg CPU", 4, 4, 960000, 32, 0, 151, true, 3145728, 0, 0},
        {"", 4, 4, 96000, 32, 0, 151, true, 6291456, 0, 0},
    };
    std::vector<Row> rows;
    auto row = [](const KRVCompilerFunc::T_DSPSYSTEM_COMPILE_SETTING& s) {
        return Row(s.name, s.numPCore, s.numCore, s.reserved0, s.reserved1, s.stepOffset, s.numAutoTask,
                   s.memoryShared, s.maxComponentMemorySize, s.maxComponentMainMemorySize,
                   s.maxComponentDspMemorySize);
    };
    for (const auto& s : KRVCompilerFunc::g_DspSystem)
        rows.push_back(row(s));
    rows.push_back(row(KRVCompilerFunc::g_NULLDspSystem));
    EXPECT_EQ(rows, expected);
    // Each row is found by its name, and the memory getters read it.
    for (const auto& s : KRVCompilerFunc::g_DspSystem)
        EXPECT_EQ(&KRVCompilerFunc::getCompileSetting(s.name), &s);
    EXPECT_EQ(KRVCompilerFunc::getMaxComponentMemorySize("KRVe CPU"), 524288u);
    // The KRVb row holds 0 for both main and DSP memory, yet the getter answers 7340032. These
    // rows are marked as shared memory, and the getters then give the common component size.
    EXPECT_EQ(KRVCompilerFunc::getMaxComponentMainMemorySize("KRVb CPU"), 7340032u);
    EXPECT_EQ(KRVCompilerFunc::getMaxComponentDspMemorySize("KRVf CPU"), 3145728u);
    EXPECT_TRUE(KRVCompilerFunc::getMemoryShared("KRVa CPU"));
    EXPECT_EQ(breaksIn(kCompilerSource), 0u);
}

// No row for KRVc or for an unknown model: the null row, after a debug break naming the source.
TEST_F(DspSystem, CompileSettingMissesFallBackToTheNullRow) {
    // Matching is exact: a missing suffix, lower case or a trailing space is a miss. The empty
    // string is a miss too, although it equals the null row's name, because that row is not part
    // of the search.
    for (const char* name : {"KRVc CPU", "--- CPU", "KRVa", "krva cpu", "KRVa CPU ", ""}) {
        SCOPED_TRACE(name);
        hlib_test::resetHooks();
        EXPECT_EQ(&KRVCompilerFunc::getCompileSetting(name), &KRVCompilerFunc::g_NULLDspSystem);
        EXPECT_EQ(breaksIn(kCompilerSource), 1u);
    }
    // A miss still gives a usable limit of 6291456 from the null row, not 0, so the debug break is
    // the sign that the model was unknown.
    EXPECT_EQ(KRVCompilerFunc::getMaxComponentMemorySize("KRVc CPU"), 6291456u);
    EXPECT_EQ(&KRVCompilerFunc::getCompileSetting(nullptr), &KRVCompilerFunc::g_NULLDspSystem);
}

TEST_F(DspSystem, DspNamePerProductType) {
    // The name exists for KRVc and even for no product, although neither has a compile setting
    // row; a name from here may therefore still miss in getCompileSetting.
    const std::vector<std::pair<BASALT::ProductType, std::string>> cases = {
        {BASALT::PRODUCT_NONE, "--- CPU"},  {BASALT::PRODUCT_KRVB, "KRVb CPU"},
        {BASALT::PRODUCT_KRVA, "KRVa CPU"}, {BASALT::PRODUCT_KRVF, "KRVf CPU"},
        {BASALT::PRODUCT_KRVE, "KRVe CPU"}, {BASALT::PRODUCT_KRVC, "KRVc CPU"},
    };
    for (const auto& c : cases) {
        product(c.first);
        EXPECT_EQ(KRVCompilerFunc::getDSPName(), c.second);
    }
}

TEST_F(DspSystem, CapacityTables) {
    struct Case {
        uint32 capacity;
        bool found;
        uint32 perCore;
    };
    // Valid capacities are the multiples of 64 from 64 to 320. The cases sit on both sides of
    // those limits and include 0 and values near the top of the range, where subtracting 64 or
    // dividing alone would not be enough to refuse them.
    const std::vector<Case> cases = {
        {0, false, 0},           {16, false, 0},          {63, false, 0},      {64, true, 299999},
        {96, false, 0},          {127, false, 0},         {128, true, 299999}, {192, true, 299999},
        {256, true, 299999},     {320, true, 16777217},   {321, false, 0},     {384, false, 0},
        {0xFFFFFFC0u, false, 0}, {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        hlib_test::resetHooks();
        uint32 index = 77;
        EXPECT_EQ(KRVCompilerFunc::capacityIndex(c.capacity, index), c.found);
        if (c.found) {
            // For example, 192 gives (192 - 64) / 64 = 2, and 320 gives 4, the last table entry.
            EXPECT_EQ(index, (c.capacity - 64) / 64);
        }
        EXPECT_EQ(KRVCompilerFunc::getProcessingResourcePerCore(c.capacity), c.perCore);
        // Two lookups were made for this case, but a miss gives one break in total, so just one of
        // the two functions reports it.
        EXPECT_EQ(breaksIn(kCompilerSource), c.found ? 0u : 1u);
    }
    // The float table holds 16777217 as single precision rounds it.
    EXPECT_EQ(KRVCompilerFunc::g_ProcessingResourcePerCoreF[4], 16777216.0f);
    EXPECT_EQ(KRVCompilerFunc::g_ProcessingResourcePerCore64[4], 16777217u);
}

TEST_F(DspSystem, PercentPerCoreRoundsUpInSinglePrecision) {
    struct Case {
        uint32 usage;
        uint32 capacity;
        uint32 percent;
        size_t breaks;
    };
    // A part of a percent counts as a whole one: 1 of 299999 gives 1, and 300000 of 299999 is just
    // over 100 and gives 101. An unknown capacity gives 10000 with two breaks, even for a usage of
    // 0. In the last case usage and limit both round to 16777216 as floats, so the quotient is
    // exactly 100.
    const std::vector<Case> cases = {
        {1, 64, 1, 0},      {0, 64, 0, 0},    {299999, 64, 100, 0},    {300000, 64, 101, 0},
        {1, 100, 10000, 2}, {0, 0, 10000, 2}, {16777217, 320, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usage) + " at " + std::to_string(c.capacity));
        hlib_test::resetHooks();
        EXPECT_EQ(KRVCompilerFunc::calcProcessingResourceUsagePercentPerCore(c.usage, c.capacity), c.percent);
        EXPECT_EQ(breaksIn(kCompilerSource), c.breaks);
    }
}

TEST_F(DspSystem, SpecialComponents) {
    const std::vector<std::tuple<BASALT::ProductType, uint32, uint32, uint32, uint32>> rows = {
        {BASALT::PRODUCT_KRVB, 192, 4, 56, 104}, {BASALT::PRODUCT_KRVA, 160, 1, 40, 64},
        {BASALT::PRODUCT_KRVF, 64, 1, 32, 64},   {BASALT::PRODUCT_KRVE, 32, 1, 16, 32},
        {BASALT::PRODUCT_KRVC, 16, 1, 8, 16},
    };
    for (const auto& r : rows) {
        product(std::get<0>(r));
        std::vector<Compiler::T_SPECIALCOMPONENT> out;
        ASSERT_EQ(KRVCompilerFunc::getSpecialComponents(out), 0u);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_STREQ(out[0].name, "MatrixMixer");
        // The mixer's first two values are the same number in each of these rows, so one column is
        // compared with both. The delay matrix below is compared without its value2.
        EXPECT_EQ(std::make_tuple(out[0].value0, out[0].value1, out[0].value2, out[0].value3),
                  std::make_tuple(std::get<1>(r), std::get<1>(r), std::get<2>(r), 0u));
        EXPECT_STREQ(out[1].name, "DelayMatrix");
        EXPECT_EQ(std::make_tuple(out[1].value0, out[1].value1, out[1].value3),
                  std::make_tuple(std::get<3>(r), std::get<4>(r), 0u));
    }
    // The row's own list as out stays as it is.
    product(BASALT::PRODUCT_KRVA);
    // Passes the table's own vector as the output. An implementation that cleared the output
    // before copying would empty the table for the rest of the process. Row 1 has to be the row of
    // the current product for this to be tested.
    auto& own = const_cast<std::vector<Compiler::T_SPECIALCOMPONENT>&>(
        KRVCompilerFunc::g_DspSpecialComponents[1].components);
    EXPECT_EQ(KRVCompilerFunc::getSpecialComponents(own), 0u);
    EXPECT_EQ(own.size(), 2u);
    // A miss leaves out untouched.
    product(BASALT::PRODUCT_NONE);
    hlib_test::resetHooks();
    // A recognisable entry, to show that a failed lookup neither clears nor extends the caller's
    // list.
    std::vector<Compiler::T_SPECIALCOMPONENT> kept = {{"x", 1, 2, 3, 4}};
    EXPECT_EQ(KRVCompilerFunc::getSpecialComponents(kept), kFail);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_STREQ(kept[0].name, "x");
    EXPECT_EQ(breaksIn(kCompilerSource), 1u);
}

// ---- everlasting components ------------------------------------------------------------------

std::vector<std::tuple<std::string, uint32, uint32, uint32, uint32>>
expand(const KRVConfigFunc::T_DSPSYSTEM_CONFIG_SETTING& row) {
    // Turns the compact rows into one tuple per instance with consecutive ids: an entry with first
    // id 62001 and count 2 gives 62001 and 62002. The adding tests use this as the expected order.
    std::vector<std::tuple<std::string, uint32, uint32, uint32, uint32>> out;
    for (const auto& e : row.components)
        for (uint32 i = 0; i < e.count; ++i)
            out.emplace_back(e.name, e.majorVersion, e.firstUniqId + i, e.numX, e.numY);
    return out;
}

TEST_F(DspSystem, EverlastingRows) {
    ASSERT_EQ(KRVConfigFunc::g_DspSystem.size(), 5u);
    // For each model, the number of table entries and then the number of instances they expand to:
    // 11 entries stand for 48 components on KRVa.
    const std::vector<std::tuple<std::string, size_t, size_t>> sizes = {{"KRVb CPU", 11, 48},
                                                                        {"KRVa CPU", 11, 48},
                                                                        {"KRVf CPU", 15, 22},
                                                                        {"KRVe CPU", 15, 16},
                                                                        {"KRVc CPU", 15, 16}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto& row = KRVConfigFunc::g_DspSystem[i];
        EXPECT_EQ(row.dspName, std::get<0>(sizes[i]));
        EXPECT_EQ(row.components.size(), std::get<1>(sizes[i]));
        EXPECT_EQ(expand(row).size(), std::get<2>(sizes[i]));
        for (const auto& e : row.components)
            EXPECT_EQ(e.majorVersion, 1u);
    }
    // The rows differ where the models do.
    const auto& f = KRVConfigFunc::g_DspSystem[2].components;
    const auto& c = KRVConfigFunc::g_DspSystem[4].components;
    EXPECT_STREQ(f[10].name, "AnalogFlexIn");
    EXPECT_EQ(std::make_tuple(f[8].numX, f[9].numX, f[10].numX), std::make_tuple(8u, 4u, 4u));
    // The same position has another spelling than in the KRVf row, so a component name taken from
    // one model need not exist on another.
    EXPECT_STREQ(c[10].name, "AnalogFlexibleIn");
    EXPECT_STREQ(c[11].name, "AnalogFlexibleOut");
    EXPECT_EQ(std::make_tuple(c[8].numX, c[9].numX, c[10].numX), std::make_tuple(1u, 1u, 1u));
    EXPECT_EQ(std::make_tuple(f[14].firstUniqId, f[14].count, f[14].numX), std::make_tuple(62001u, 2u, 256u));
    EXPECT_EQ(std::make_tuple(f[13].numX, f[13].numY), std::make_tuple(65u, 256u));
    EXPECT_EQ(KRVConfigFunc::_everlastingComponentsCheck(KRVConfigFunc::g_DspSystem[0]), 0u);
}

TEST_F(DspSystem, IsEverlastingComponent) {
    struct Case {
        BASALT::ProductType type;
        uint32 uniqID;
        bool everlasting;
    };
    // The ids probe the ends of ranges: 60016 belongs to KRVa and 60017 does not, while the first
    // range on KRVf already ends at 60004. 99999 is found for the five real products and not for
    // PRODUCT_NONE, which has no row.
    const std::vector<Case> cases = {
        {BASALT::PRODUCT_KRVB, 99999, true},  {BASALT::PRODUCT_KRVA, 99999, true},
        {BASALT::PRODUCT_KRVF, 99999, true},  {BASALT::PRODUCT_KRVE, 99999, true},
        {BASALT::PRODUCT_KRVC, 99999, true},  {BASALT::PRODUCT_KRVB, 60005, true},
        {BASALT::PRODUCT_KRVA, 60005, true},  {BASALT::PRODUCT_KRVF, 60005, false},
        {BASALT::PRODUCT_KRVA, 60016, true},  {BASALT::PRODUCT_KRVA, 60017, false},
        {BASALT::PRODUCT_KRVA, 60000, false}, {BASALT::PRODUCT_KRVA, 60116, true},
        {BASALT::PRODUCT_KRVA, 61408, true},  {BASALT::PRODUCT_KRVA, 61409, false},
        {BASALT::PRODUCT_KRVF, 60004, true},  {BASALT::PRODUCT_KRVE, 60002, false},
        {BASALT::PRODUCT_KRVF, 62002, true},  {BASALT::PRODUCT_KRVF, 62003, false},
        {BASALT::PRODUCT_KRVA, 62001, false}, {BASALT::PRODUCT_KRVA, 1, false},
        {BASALT::PRODUCT_NONE, 99999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ": " + std::to_string(c.uniqID));
        product(c.type);
        EXPECT_EQ(KRVConfigFunc::isEverlastingComponent(c.uniqID), c.everlasting);
    }
    // A model without a row reports its miss.
    hlib_test::resetHooks();
    product(BASALT::PRODUCT_NONE);
    // Without a row the result is a null pointer, so a caller has to check it before use.
    EXPECT_EQ(KRVConfigFunc::getDSPEverlastingComponents(), nullptr);
    EXPECT_EQ(breaksIn(kConfigSource), 1u);
}

TEST_F(DspSystem, IsAudioProcessingComponent) {
    // Two rules meet here. Any name that begins with "Control" is not audio processing, which is
    // why "Controller" is refused and "Contro" is not. "LUX" and "Velum" must match as whole
    // names, so a trailing space makes them audio again. Both rules respect case, and an empty
    // name counts as audio.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"ControlConductor", false},
        {"ControlRouter", false},
        {"Control", false},
        {"Contro", true},
        {"LUX", false},
        {"LUX ", true},
        {"lux", true},
        {"Velum", false},
        {"Velum ", true},
        {"velum", true},
        {"control", true},
        {"", true},
        {"MatrixMixer", true},
        {"Controller", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRVConfigFunc::isAudioProcessingComponent(c.first), c.second) << c.first;
}

// A collection and type repository the adding loop works on, recording its adds.
class Recorder : public KRVConfigFunc::IEverlastingTarget {
public:
    // Looks at the id alone, so a component under a different name also blocks the adding of that
    // id.
    bool exists(uint32 uniqID) override {
        for (const auto& a : present)
            if (std::get<2>(a) == uniqID)
                return true;
        return false;
    }
    // An empty list stands for a repository that knows each name asked for, so tests that are not
    // about libraries need not fill it. Major versions other than 1 are unknown in either case.
    bool isTypeRegistered(const char* name, uint32 major) override {
        return major == 1 && (registered.empty() ||
                              std::find(registered.begin(), registered.end(), name) != registered.end());
    }
    // The call is counted before the failure check, so failAt is the 1-based number of the add
    // that fails, and 0 never matches. A failing add leaves the present list unchanged.
    uint32 add(const char* name, uint32 major, uint32 uniqID, uint32 numX, uint32 numY) override {
        if (++calls == failAt)
            return kFail;
        present.emplace_back(name, major, uniqID, numX, numY);
        return 0;
    }
    // Holds what a test puts there beforehand as well as what the loop adds, in that order.
    std::vector<std::tuple<std::string, uint32, uint32, uint32, uint32>> present;
    std::vector<std::string> registered;
    int calls = 0;
    int failAt = 0;
};

TEST_F(DspSystem, EverlastingComponentsAreAddedInOrderOnce) {
    for (BASALT::ProductType type : {BASALT::PRODUCT_KRVA, BASALT::PRODUCT_KRVB, BASALT::PRODUCT_KRVC}) {
        product(type);
        Recorder r;
        ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(r), 0u);
        EXPECT_EQ(r.present, expand(*KRVConfigFunc::getDSPEverlastingComponents()));
        // Everything exists: nothing more.
        const int calls = r.calls;
        EXPECT_EQ(KRVConfigFunc::addEverlastingComponent(r), 0u);
        // Comparing the number of calls shows that the second run did not even try to add, rather
        // than trying and being refused.
        EXPECT_EQ(r.calls, calls);
    }
    product(BASALT::PRODUCT_KRVA);
    Recorder r;
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(r), 0u);
    ASSERT_EQ(r.present.size(), 48u);
    // Four components come before the DanteIn range, which starts at id 60001.
    EXPECT_EQ(r.present[4], std::make_tuple(std::string("DanteIn"), 1u, 60001u, 1u, 1u));
    EXPECT_EQ(r.present.back(), std::make_tuple(std::string("ParameterLinkGroup"), 1u, 61701u, 65u, 256u));
}

TEST_F(DspSystem, EverlastingComponentsKeepWhatExistsAndStopAtAFailure) {
    // 60003 under another name stays; the other instances come.
    Recorder taken;
    taken.present.emplace_back("Other", 1, 60003, 1, 1);
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(taken), 0u);
    // One component was there beforehand and 47 were added; the taken id is passed over without an
    // error.
    EXPECT_EQ(taken.present.size(), 48u);
    EXPECT_EQ(std::count_if(taken.present.begin(), taken.present.end(),
                            [](const auto& a) { return std::get<2>(a) == 60003; }),
              1);
    EXPECT_EQ(std::get<0>(taken.present.front()), "Other");

    hlib_test::resetHooks();
    Recorder failing;
    // The fifth add fails. The four before it stay in place, as the loop stops without undoing its
    // work.
    failing.failAt = 5;
    EXPECT_EQ(KRVConfigFunc::addEverlastingComponent(failing), kFail);
    EXPECT_EQ(failing.present.size(), 4u);
    EXPECT_EQ(breaksIn(kConfigSource), 1u);

    product(BASALT::PRODUCT_NONE);
    Recorder none;
    // Without a row for the product the call fails before anything is added.
    EXPECT_EQ(KRVConfigFunc::addEverlastingComponent(none), kFail);
    EXPECT_TRUE(none.present.empty());
}

// Types without a library are left out, said in one line; a registered type still fails at once.
TEST_F(DspSystem, EverlastingComponentsWithoutTheirLibrary) {
    Recorder r;
    // None of the KRVa row's components has this name, so all 48 are left out. That still counts
    // as success.
    r.registered = {"Velum"};
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(r), 0u);
    EXPECT_TRUE(r.present.empty());
    std::vector<std::string> lines;
    for (const auto& l : hlib_test::logLines())
        lines.push_back(l.message);
    // The skipped components are summed into one warning, not one line per component.
    EXPECT_EQ(lines,
              std::vector<std::string>{"[W] KRVConfigFunc::addEverlastingComponent - 48 components skipped, "
                                       "no component library\n"});

    hlib_test::resetHooks();
    Recorder some;
    some.registered = {"Probe", "DanteIn"};
    ASSERT_EQ(KRVConfigFunc::addEverlastingComponent(some), 0u);
    // The two known types account for 17 instances, and the remaining 31 are reported as skipped:
    // 17 + 31 = 48.
    EXPECT_EQ(some.present.size(), 17u);
    ASSERT_EQ(hlib_test::logLines().size(), 1u);
    EXPECT_EQ(hlib_test::logLines()[0].message,
              "[W] KRVConfigFunc::addEverlastingComponent - 31 components skipped, no component library\n");

    hlib_test::resetHooks();
    Recorder failing;
    failing.registered = {"Probe"};
    failing.failAt = 1;
    EXPECT_EQ(KRVConfigFunc::addEverlastingComponent(failing), kFail);
    // The failure returns before the summary is written, so no line about skipped components
    // appears.
    EXPECT_TRUE(hlib_test::logLines().empty());
}

// ---- uniqID lists ----------------------------------------------------------------------------

TEST_F(DspSystem, UniqIdListTexts) {
    // An empty text gives an empty list, but an empty field between or after commas gives 0, so
    // "," yields two entries. Leading blanks and a plus sign are accepted, and reading stops at
    // the first other character: "+7x9" is 7. Numbers are read in 64 bits and cut to the low 32,
    // so 4294967297 becomes 1. A number too large for 64 bits stays at their maximum, whose low
    // half is 0xFFFFFFFF.
    const std::vector<std::pair<std::string, std::vector<uint32>>> cases = {
        {"", {}},
        {"1,,2,", {1, 0, 2, 0}},
        {"60001, 60002", {60001, 60002}},
        {"abc", {0}},
        {"-1", {0xFFFFFFFFu}},
        {"4294967296", {0}},
        {"4294967297", {1}},
        {"18446744073709551615", {0xFFFFFFFFu}},
        {"18446744073709551616", {0xFFFFFFFFu}},
        {"+7x9", {7}},
        {"\t\n12", {12}},
        {",", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRVCompilerFunc::deserializeComponentsUniqIdVectorFromString(c.first), c.second) << c.first;
    EXPECT_EQ(KRVCompilerFunc::serializeComponentsUniqIdVectorToString({60001, 61401}), "60001,61401");
    EXPECT_EQ(KRVCompilerFunc::serializeComponentsUniqIdVectorToString({7}), "7");
    EXPECT_EQ(KRVCompilerFunc::serializeComponentsUniqIdVectorToString({}), "");
    // Covers both ends of the 32-bit range, which must survive being written and read again.
    const std::vector<uint32> round = {0, 4294967295u, 62001};
    EXPECT_EQ(KRVCompilerFunc::deserializeComponentsUniqIdVectorFromString(
                  KRVCompilerFunc::serializeComponentsUniqIdVectorToString(round)),
              round);
}

TEST_F(DspSystem, CompileCancelFlagAcrossThreads) {
    EXPECT_FALSE(KRVCompilerFunc::isCompileCancelRequest());
    std::thread setter([] {
        for (int i = 0; i < 1000; ++i) {
            (void)KRVCompilerFunc::setCompileCancelRequest();
            (void)KRVCompilerFunc::clearCompileCancelRequest();
        }
        (void)KRVCompilerFunc::setCompileCancelRequest();
    });
    // This loop ends whatever the timing, because the setter's last act is to set the flag. It may
    // also leave early, on one of the set moments in between.
    while (!KRVCompilerFunc::isCompileCancelRequest())
        std::this_thread::yield();
    // The setter could still clear the flag after the loop has seen it, so the next check is valid
    // only after the join.
    setter.join();
    EXPECT_TRUE(KRVCompilerFunc::isCompileCancelRequest());
    // The flag is process-wide, so it is cleared here for the tests that follow.
    EXPECT_EQ(KRVCompilerFunc::clearCompileCancelRequest(), 0u);
    EXPECT_FALSE(KRVCompilerFunc::isCompileCancelRequest());
}

TEST_F(DspSystem, DeviceStatusByEditorState) {
    // The cases are the edges of the ranges: 0 to 3 give 0, 4 to 9 give 1, and 10 gives 2. States
    // above 10 are checked below; they give 0 with a debug break.
    const std::vector<std::pair<uint32, uint32>> cases = {{0, 0}, {3, 0}, {4, 1}, {9, 1}, {10, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(KRVCompilerFunc::_deviceStatus(c.first), c.second) << c.first;
    for (uint32 state : {11u, 0xFFFFFFFFu}) {
        hlib_test::resetHooks();
        EXPECT_EQ(KRVCompilerFunc::_deviceStatus(state), 0u);
        EXPECT_EQ(breaksIn(kCompilerSource), 1u);
    }
    // No thread "Sync" here.
    EXPECT_EQ(KRVCompilerFunc::deviceStatus(), 0u);
    // With no thread to ask, the status is 0 and the device counts as lost.
    EXPECT_TRUE(KRVCompilerFunc::isLost());
}

// ---- documents from records ------------------------------------------------------------------

KRVCompilerFunc::detail::ComponentRecord component(uint32 uniqID, const char* name, uint32 numX,
                                                   uint32 numY) {
    // The major version is fixed at 1; the tests vary the id, name and dimensions.
    KRVCompilerFunc::detail::ComponentRecord c;
    c.uniqID = uniqID;
    c.name = name;
    c.majorVersion = 1;
    c.numX = numX;
    c.numY = numY;
    return c;
}

// Compares whole texts, sizes and digests, because the hash depends on each byte: key order,
// indentation and number format are part of the contract, and a change in any of them changes
// stored or compared hashes.
TEST_F(DspSystem, GoldenTexts) {
    namespace D = KRVCompilerFunc::detail;
    D::ConfigRecords none;
    D::ConfigRecords velum;
    velum.components.push_back(component(1, "Velum", 128, 64));
    struct Case {
        const char* what;
        std::string text;
        size_t bytes;
        const char* digest;
    };
    // The sizes can be checked against each other. The one Velum entry adds 134 bytes to both
    // kinds: 376 - 242 and 297 - 163. The hash text is 79 bytes shorter, the length of its three
    // missing fields. Option 1 instead of 0 keeps the size at 376 but gives another digest.
    const std::vector<Case> cases = {
        {"pre-compile, none", D::preCompileConfigJson(none, "KRVa", 48000, 0), 242,
         "74559b4c33e6dd9f8d04627c1a6fd1b0"},
        {"for hash, none", D::originalConfigForHashJson(none, "KRVa"), 163,
         "fa8f7f81709850d276769619bc32ba27"},
        {"pre-compile, Velum", D::preCompileConfigJson(velum, "KRVa", 48000, 0), 376,
         "2b357f5494967d66f438dd06f4d9bbf7"},
        {"pre-compile, Velum, option 1", D::preCompileConfigJson(velum, "KRVa", 48000, 1), 376,
         "e651b62475c3d70023e93431154faf10"},
        {"for hash, Velum", D::originalConfigForHashJson(velum, "KRVa"), 297,
         "49ca71800dbc62f09e7ef1848388dd50"},
    };
    EXPECT_EQ(
        cases[0].text,
        "{\n  \"compileResult\": {\n    \"dspSystem\": {\n      \"compileOption\": 0,\n      \"fsHz\": "
        "48000,\n"
        "      \"name\": \"KRVa\",\n      \"resultCode\": 2147483648\n    },\n    \"logicConnections\": [],\n"
        "    \"originalComponents\": [],\n    \"originalConnections\": []\n  }\n}");
    // The hash text has no compileOption, fsHz or resultCode, so the same design gives the same
    // hash whatever rate or option it is compiled with.
    EXPECT_EQ(
        cases[4].text,
        "{\n  \"compileResult\": {\n    \"dspSystem\": {\n      \"name\": \"KRVa\"\n    },\n"
        "    \"logicConnections\": [],\n    \"originalComponents\": [\n      {\n        \"majorVersion\": "
        "1,\n"
        "        \"name\": \"Velum\",\n        \"numX\": 128,\n        \"numY\": 64,\n        \"uniqID\": 1\n"
        "      }\n    ],\n    \"originalConnections\": []\n  }\n}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text.size(), c.bytes);
        EXPECT_EQ(md5(c.text), c.digest);
    }
    // The well-known MD5 of empty input, which ties calcConfigHash to that algorithm independently
    // of the JSON text.
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(DspSystem, RecordsAreSortedAndLinksWrittenOnce) {
    namespace D = KRVCompilerFunc::detail;
    // The input is out of order on purpose and contains 60801 twice; the document must list ids in
    // rising order and each one once.
    D::ConfigRecords r;
    r.components = {component(62001, "ControlConductor", 256, 1), component(60801, "LoopbackIn", 1, 1),
                    component(60801, "LoopbackIn", 1, 1), component(7, "Velum", 2, 2)};
    r.connections = {{7, 1, 60801, 0}, {7, 0, 60801, 0}};
    // The walk finds a link from both of its ends.
    r.logicLinks = {{100, 0, 200, 3}, {100, 0, 200, 3}};
    const nlohmann::json doc = nlohmann::json::parse(D::preCompileConfigJson(r, "KRVa", 96000, 0));
    const nlohmann::json& result = doc["compileResult"];
    std::vector<uint32> ids;
    for (const auto& c : result["originalComponents"])
        ids.push_back(c["uniqID"]);
    EXPECT_EQ(ids, (std::vector<uint32>{7, 60801, 62001}));
    // Connections are sorted as well: the record with port 1 was given first, but the one with
    // port 0 must lead.
    EXPECT_EQ(result["originalConnections"][0]["fromPortNo"], 0);
    EXPECT_EQ(result["logicConnections"],
              nlohmann::json::parse(
                  "[{\"fromPortNo\": 0, \"fromUniqID\": 100, \"toPortNo\": 3, \"toUniqID\": 200}]"));
    // For the hash, the model's everlasting components go; connections stay.
    const nlohmann::json hash =
        nlohmann::json::parse(D::originalConfigForHashJson(r, "KRVa"))["compileResult"];
    // 60801 is everlasting on KRVa and is left out, while 62001 is not part of that model and
    // stays beside 7.
    ASSERT_EQ(hash["originalComponents"].size(), 2u);
    EXPECT_EQ(hash["originalComponents"][1]["uniqID"], 62001);
    // Both connections lead to 60801 and are kept, although that component is no longer listed.
    EXPECT_EQ(hash["originalConnections"].size(), 2u);
    product(BASALT::PRODUCT_KRVF);
    // On KRVf 62001 is everlasting too, so only component 7 is left. The product type is switched
    // together with the name passed in.
    EXPECT_EQ(
        nlohmann::json::parse(D::originalConfigForHashJson(r, "KRVf"))["compileResult"]["originalComponents"]
            .size(),
        1u);
    D::ConfigRecords everlasting;
    everlasting.components = {component(99999, "FrameDelay", 1, 1)};
    // When nothing is left, the field must be an empty array; null or a missing key would not
    // compare equal.
    EXPECT_EQ(nlohmann::json::parse(
                  D::originalConfigForHashJson(everlasting, "KRVf"))["compileResult"]["originalComponents"],
              nlohmann::json::array());
}

// A name that is not UTF-8: no text and no exception, a debug break instead.
TEST_F(DspSystem, NameThatIsNotUtf8GivesNoText) {
    namespace D = KRVCompilerFunc::detail;
    D::ConfigRecords r;
    // The byte 0xFF never occurs in UTF-8. By default the JSON library throws when it writes such
    // a string, so the builders have to turn that into an empty text.
    r.components = {component(1, "Bad\xFFName", 1, 1)};
    EXPECT_EQ(D::preCompileConfigJson(r, "KRVa", 48000, 0), "");
    EXPECT_EQ(breaksIn(kCompilerSource), 1u);
    EXPECT_EQ(D::originalConfigForHashJson(r, "KRVa"), "");
    // Here the system name is at fault, not a component: 0xC3 opens a two-byte character whose
    // second byte is missing.
    EXPECT_EQ(D::preCompileConfigJson(D::ConfigRecords(), "KR\xC3", 48000, 0), "");
}

} // namespace
