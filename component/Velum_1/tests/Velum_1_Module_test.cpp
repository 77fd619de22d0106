// The plug-in as the loader meets it: its entry points, its objects, their answers.
#include "Velum_1_Module.h"

#include "hlib_TestHooks.h"
#include "kestrel_VariantType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KESTREL;
using velum_test::Module;

namespace {

// Seen in two roles below: as the result of a refused call, and as the status that the port status
// calls write into each entry.
constexpr uint32 kFail = 0x80000000u;

TEST(Velum1Module, LoadsWithEveryReferenceResolvedAndOffersOnlyThreeCreateFunctions) {
    Module module;
    // A failed open has to stop the test here: symbol() would then answer null for every name, and
    // the checks for absent names below would pass without proving anything.
    ASSERT_NE(module.handle(), nullptr) << dlerror();
    EXPECT_NE(module.symbol("createParamInfoFunction"), nullptr);
    EXPECT_NE(module.symbol("createLogicControlFunction"), nullptr);
    EXPECT_NE(module.symbol("createSignalFlowFunction"), nullptr);
    EXPECT_EQ(module.symbol("createCalcCoefFunction"), nullptr);
    EXPECT_EQ(module.symbol("createAudioProcessFunction"), nullptr);
    // Built in but not exported.
    EXPECT_EQ(module.symbol("BackendVersion"), nullptr);
    // dlsym on a handle also searches the libraries the plug-in depends on, so null covers those
    // as well.
    EXPECT_EQ(module.symbol("hlib_cfg_dbgbrk"), nullptr);
}

// Takes over the caller's one reference to each object and releases both down to 0, so neither
// pointer may be used afterwards. The counts below form one running sequence: adding or removing a
// call shifts every later number. A failed ASSERT leaves only this helper, and the calling test
// goes on to its next pair.
template <class T> void expectCounts(T* a, T* b, GUID const& iid) {
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both objects are still held here, so different addresses prove that they are separate and
    // not one address used again.
    EXPECT_NE(static_cast<void*>(a), static_cast<void*>(b));
    // Each starts at 1: one addRef answers 2.
    EXPECT_EQ(a->addRef(), 2u);
    // Still 2 although a has already been raised: a count shared by both objects would answer 3.
    EXPECT_EQ(b->addRef(), 2u);
    // A successful query adds a reference. The two hits here take a from 2 to 4, which is why the
    // first release below answers 3.
    EXPECT_EQ(a->queryInterface(iid), a);
    EXPECT_EQ(a->queryInterface(IID_IUnknown), a);
    // A refused interface gives null and must leave the count alone; if it added a reference, the
    // next release would answer 4.
    EXPECT_EQ(a->queryInterface(IID_ICalcCoefFunction_V1), nullptr);
    EXPECT_EQ(a->release(), 3u);
    EXPECT_EQ(a->release(), 2u);
    EXPECT_EQ(a->release(), 1u);
    // This gives up the last reference, so a is not touched again.
    EXPECT_EQ(a->release(), 0u);
    EXPECT_EQ(b->release(), 1u);
    EXPECT_EQ(b->release(), 0u);
}

TEST(Velum1Module, EachCreateGivesANewObjectAtCountOne) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    expectCounts(module.paramInfo(), module.paramInfo(), IID_IParamInfoFunction_V1);
    expectCounts(module.logicControl(), module.logicControl(), IID_ILogicControlFunction_V1);
    expectCounts(module.signalFlow(), module.signalFlow(), IID_ISignalFlowFunction_V1);
}

// The 25 queries of the common prefix, the same through each of the three objects.
void expectPrefix(IComponentFunction& f) {
    EXPECT_EQ(f.getRequiredSystemVersion(), 1u);
    EXPECT_STREQ(f.getComponentName(), "Velum");
    EXPECT_EQ(f.getComponentMajorVersion(), 1u);
    EXPECT_EQ(f.getComponentMinorVersion(), 0u);
    EXPECT_EQ(f.getComponentRevision(), 0u);
    EXPECT_EQ(f.getMinX(), 1u);
    EXPECT_EQ(f.getMinY(), 1u);
    EXPECT_EQ(f.getMaxX(), 128u);
    EXPECT_EQ(f.getMaxY(), 128u);
    struct Size {
        uint32 x, y;
        bool valid;
    };
    // Each axis is pushed just past either end while the other stays in range, so both checks are
    // proved separately. Both limits are inclusive: 1 and 128 pass, 0 and 129 do not, in step with
    // the getMin and getMax answers above.
    for (Size s : {Size{0, 1, false}, Size{129, 1, false}, Size{1, 0, false}, Size{1, 129, false},
                   Size{128, 128, true}, Size{1, 1, true}})
        EXPECT_EQ(f.isNumXYValid(s.x, s.y), s.valid) << s.x << "," << s.y;

    static CoefArrayInfo const dummyCoef{};
    static AudioPortInfo const dummyPort{};
    // The pointer starts at a real object and the count at 99, so the null and 0 checked below can
    // only have been written by the call.
    CoefArrayInfo const* coef = &dummyCoef;
    uint32 count = 99;
    EXPECT_EQ(f.getCoefArrayInfoTable(coef, count), 0u);
    EXPECT_EQ(coef, nullptr);
    EXPECT_EQ(count, 0u);

    MeterArrayInfo const* meters = nullptr;
    // These are ASSERTs because the loop below reads four entries through the pointer. A failure
    // leaves only this helper; the caller still releases the object.
    ASSERT_EQ(f.getMeterArrayInfoTable(meters, count), 0u);
    ASSERT_EQ(count, 4u);
    ASSERT_NE(meters, nullptr);
    struct Meter {
        const char* name;
        uint32 elements;
    };
    Meter const expected[4] = {{"In", 128}, {"OBAOut", 64}, {"SwfrOut", 16}, {"AUXOut", 1}};
    for (uint32 i = 0; i < 4; ++i) {
        EXPECT_STREQ(meters[i].name, expected[i].name);
        EXPECT_STREQ(meters[i].kind, "level");
        EXPECT_EQ(meters[i].info.type, 6u); // FLOAT
        // The element count is carried in x alone; y and z are 0, not 1, for an array of one
        // dimension.
        EXPECT_EQ(meters[i].info.x, expected[i].elements);
        EXPECT_EQ(meters[i].info.y, 0u);
        EXPECT_EQ(meters[i].info.z, 0u);
        EXPECT_EQ(meters[i].isPrivate, 0u);
        EXPECT_EQ(meters[i].isDb, 0u);
    }

    // Inputs follow the second argument and outputs the third: 32 by 16 gives 32 in and 16 out.
    // The leading 7 has no part in the expected answer.
    EXPECT_EQ(f.calcNumInPort(7, 32, 16), 32u);
    EXPECT_EQ(f.calcNumOutPort(7, 32, 16), 16u);
    EXPECT_EQ(f.calcNumInPortForAudioProcess(7, 64, 32), 64u);
    EXPECT_EQ(f.calcNumOutPortForAudioProcess(7, 64, 32), 32u);
    // count still holds 4 from the meter table and ports is not null, so the checks show that the
    // call overwrote both.
    AudioPortInfo const* ports = &dummyPort;
    EXPECT_EQ(f.getInPortInfoTable(7, 4, 2, ports, count), 0u);
    EXPECT_EQ(ports, nullptr);
    EXPECT_EQ(count, 0u);
    // Set again, because the call before left it null and a call that wrote nothing would
    // otherwise pass.
    ports = &dummyPort;
    EXPECT_EQ(f.getOutPortInfoTable(7, 4, 2, ports, count), 0u);
    EXPECT_EQ(ports, nullptr);
    EXPECT_EQ(count, 0u);

    char buffer[16];
    // Ports are numbered from 0 but named from 1, so port 0 reads "1" and port 3 reads "4". The
    // loop covers the 4 inputs passed as x; the next loop covers the 2 outputs passed as y.
    for (uint32 port = 0; port < 4; ++port) {
        std::string const name = std::to_string(port + 1);
        ASSERT_EQ(f.calcFixedInPortName(7, 4, 2, port, buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), name);
        ASSERT_EQ(f.calcInPortIDString(7, 4, 2, port, buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), name);
    }
    for (uint32 port = 0; port < 2; ++port) {
        std::string const name = std::to_string(port + 1);
        ASSERT_EQ(f.calcFixedOutPortName(7, 4, 2, port, buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), name);
        ASSERT_EQ(f.calcOutPortIDString(7, 4, 2, port, buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), name);
    }
    // The same figure as the first row in ResourceFigures, although the first argument is 0 here
    // and 1 there.
    EXPECT_EQ(f.calcResourceUsage(0, 32, 16, "KRVb CPU", 96000, 32, "step"), 173999u);
}

TEST(Velum1Module, CommonPrefixThroughEveryObject) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    // Held as the common base, so one helper can run the same queries through each object's own
    // implementation.
    IComponentFunction* objects[3] = {module.paramInfo(), module.logicControl(), module.signalFlow()};
    for (IComponentFunction* f : objects) {
        ASSERT_NE(f, nullptr);
        expectPrefix(*f);
        // expectPrefix takes no reference, so the single one from creation is the last.
        EXPECT_EQ(f->release(), 0u);
    }
}

TEST(Velum1Module, ResourceFigures) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    IComponentFunction* objects[2] = {module.logicControl(), module.signalFlow()};
    struct Case {
        uint32 x, y;
        const char* dsp;
        uint32 fs, frames;
        const char* key;
        uint32 figure;
    };
    // Plain names need a listed size together with 96000 and 32 frames: 33/16, 48000 or 64 frames
    // all give 0, and so does 128/64 on "KRVa CPU" although "KRVb CPU" has a figure for it. Names
    // ending in ":Special" skip the size list and answer 1, as for 3/5 at 44100 with 7 frames, but
    // a zero x, rate or frame count still gives 0. The key has to match in full, so "steps" gives
    // 0, and a null name or key gives 0 rather than a crash.
    Case const cases[] = {
        {32, 16, "KRVb CPU", 96000, 32, "step", 173999},
        {64, 32, "KRVb CPU", 96000, 32, "step", 353999},
        {128, 64, "KRVb CPU", 96000, 32, "step", 683999},
        {32, 16, "KRVa CPU", 96000, 32, "step", 347999},
        {64, 32, "KRVa CPU", 96000, 32, "step", 659999},
        {128, 64, "KRVa CPU", 96000, 32, "step", 0},
        {32, 16, "KRVb CPU", 48000, 32, "step", 0},
        {64, 32, "KRVa CPU", 48000, 32, "step", 0},
        {128, 64, "KRVb CPU", 48000, 32, "step", 0},
        {32, 16, "KRVb CPU", 96000, 64, "step", 0},
        {33, 16, "KRVb CPU", 96000, 32, "step", 0},
        {32, 16, "KRVc CPU", 96000, 32, "step", 0},
        {3, 5, "KRVb CPU:Special", 44100, 7, "step", 1},
        {3, 5, "KRVa CPU:Special", 1, 1, "step", 1},
        {3, 5, "KRVb CPU:Special", 0, 7, "step", 0},
        {3, 5, "KRVb CPU:Special", 44100, 0, "step", 0},
        {0, 5, "KRVb CPU:Special", 44100, 7, "step", 0},
        {32, 16, "KRVb CPU", 96000, 32, "mainMemory", 0},
        {32, 16, "KRVb CPU", 96000, 32, "dspMemory", 0},
        {32, 16, "KRVb CPU", 96000, 32, "numSubThread", 0},
        {32, 16, "KRVb CPU", 96000, 32, "subThreadPriority", 0},
        {32, 16, "KRVb CPU", 96000, 32, "subThreadStep", 0},
        {32, 16, "KRVb CPU", 96000, 32, "steps", 0},
        {32, 16, nullptr, 96000, 32, "step", 0},
        {32, 16, "KRVb CPU", 96000, 32, nullptr, 0},
    };
    for (IComponentFunction* f : objects) {
        ASSERT_NE(f, nullptr);
        for (Case const& c : cases)
            EXPECT_EQ(f->calcResourceUsage(1, c.x, c.y, c.dsp, c.fs, c.frames, c.key), c.figure)
                << c.x << "/" << c.y << " " << (c.dsp ? c.dsp : "(null)") << " " << c.fs << " " << c.frames
                << " " << (c.key ? c.key : "(null)");
        EXPECT_EQ(f->release(), 0u);
    }
}

TEST(Velum1Module, LogicControlHasNoPortsAndSignalFlowNoSignal) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    ILogicControlFunction_V1* logic = module.logicControl();
    ASSERT_NE(logic, nullptr);
    // Both start at 9, so the zeros below show that the call wrote them.
    uint8 hasLogic = 9;
    uint32 interval = 9;
    EXPECT_EQ(logic->getLogicControlInfo(hasLogic, interval), 0u);
    EXPECT_EQ(hasLogic, 0u);
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(logic->getLogicInPortNum(), 0u);
    EXPECT_EQ(logic->getLogicOutPortNum(), 0u);
    // Filled with values that differ from the reset state, so that both a reset and its absence
    // can be seen.
    LogicPortInfo_V1 info(16, 16);
    (void)info.name.setString("x");
    info.dataType = 7;
    (void)info.min.setUInt32(3);
    info.resolution = 5;
    EXPECT_EQ(logic->getLogicInPortInfo(&info, 0), 0u);
    EXPECT_STREQ(info.name.toString(), "x"); // count 0 touches nothing
    // Asking for one port when there are none fails, yet the entry is still reset: empty name,
    // data type 0, invalid minimum, and a resolution of 1 rather than 0.
    EXPECT_EQ(logic->getLogicInPortInfo(&info, 1), kFail);
    EXPECT_STREQ(info.name.toString(), "");
    EXPECT_EQ(info.dataType, 0u);
    EXPECT_EQ(info.min.type(), VariantType::Invalid);
    EXPECT_EQ(info.resolution, 1u);
    // A null array is refused even for a count of 0, while the same count with a real pointer
    // succeeds.
    EXPECT_EQ(logic->getLogicInPortInfo(nullptr, 0), kFail);
    EXPECT_EQ(logic->getLogicOutPortInfo(nullptr, 0), kFail);
    EXPECT_EQ(logic->getLogicOutPortInfo(&info, 0), 0u);
    VariantType value(8);
    // The message name is made up, and the answer is still 0 rather than a failure.
    EXPECT_EQ(logic->receiveMessage("any", 1, 2, value), 0u);
    EXPECT_FALSE(logic->isParamForLogic(0, 0, 0));
    EXPECT_EQ(logic->processLogic(100, 2), 0u);
    EXPECT_EQ(logic->release(), 0u);

    ISignalFlowFunction_V1* flow = module.signalFlow();
    ASSERT_NE(flow, nullptr);
    EXPECT_FALSE(flow->isParamForPortStatus(0));
    EXPECT_FALSE(flow->isParamForPortStatus(223));
    // The fourth entry is a guard: the call is told of 3 entries and must leave the 4 in place.
    uint32 status[4] = {1, 2, 3, 4};
    EXPECT_EQ(flow->getSimulatedDownstreamPortStatus(0, 0, status, 3), 0u);
    // The call itself succeeds with 0; the failure value is what it stores for each port.
    EXPECT_EQ(status[0], kFail);
    EXPECT_EQ(status[2], kFail);
    EXPECT_EQ(status[3], 4u);
    // Overwritten so that a count of 0 can be seen to write nothing.
    status[0] = 1;
    EXPECT_EQ(flow->getSimulatedUpstreamPortStatus(0, 0, status, 0), 0u);
    EXPECT_EQ(status[0], 1u);
    EXPECT_EQ(flow->getSimulatedUpstreamPortStatus(1, 0, status, 1), 0u);
    EXPECT_EQ(status[0], kFail);
    EXPECT_EQ(flow->release(), 0u);
}

TEST(Velum1Module, DefaultValueProcedure) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    IParamInfoFunction_V1* info = module.paramInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->supportGetDefaultValueProc());
    EXPECT_FALSE(info->supportGetValueRangeProc());
    EXPECT_FALSE(info->supportLinkParamProc());
    EXPECT_FALSE(info->supportGetParamAttrProxyProc());
    EXPECT_FALSE(info->supportCheckSetParamProc());
    EXPECT_EQ(info->getParamDescripterJSON(), info->getParamDescripterJSON());

    velum_test::NullDataBaseAccessor db;
    // Text, Signed and Unsigned name the type the value must end up with. Untouched and Outside
    // both leave the value as it was and differ only in the result: 0 for the first, kFail for the
    // second.
    enum Kind { Text, Signed, Unsigned, Untouched, Outside };
    struct Case {
        uint32 index, x, y;
        Kind kind;
        const char* text;
        // Wide enough for both signed rows such as -2000 and unsigned ones such as 100000; the
        // text rows leave it at 0.
        int64 number;
    };
    // Names count from x + 1: for index 9, x 0 gives "Obj 001", and x 999 makes 1000, of which
    // three digits remain as "Obj 000". Its y plays no part, as the row with y 5 shows. Elsewhere
    // the rows sit on the edge of the allowed range: y 15 passes and 16 fails for 29 and 30, y 8
    // fails for 94 through 166, x 3 fails for 215 and 216, and x 4 fails for 217.
    Case const cases[] = {
        {9, 0, 0, Text, "Obj 001", 0},
        {9, 127, 5, Text, "Obj 128", 0},
        {9, 999, 0, Text, "Obj 000", 0},
        {29, 3, 0, Signed, nullptr, -2000},
        {29, 0, 15, Signed, nullptr, -2000},
        {29, 0, 4, Signed, nullptr, 2000},
        {29, 0, 16, Outside, nullptr, 0},
        {30, 0, 6, Signed, nullptr, 0},
        {30, 31, 0, Signed, nullptr, 2000},
        {30, 0, 15, Signed, nullptr, 1000},
        {30, 0, 16, Outside, nullptr, 0},
        {36, 0, 0, Text, "Zone 01", 0},
        {36, 31, 0, Text, "Zone 32", 0},
        {89, 63, 0, Text, "SP 64", 0},
        {112, 0, 0, Text, "Sub Sp 01", 0},
        {112, 15, 0, Text, "Sub Sp 16", 0},
        {94, 0, 0, Unsigned, nullptr, 500},
        {94, 0, 4, Unsigned, nullptr, 10000},
        {94, 0, 8, Outside, nullptr, 0},
        {101, 0, 7, Unsigned, nullptr, 100000},
        {101, 0, 8, Outside, nullptr, 0},
        {117, 0, 1, Unsigned, nullptr, 1000},
        {117, 0, 8, Outside, nullptr, 0},
        {124, 0, 2, Unsigned, nullptr, 2000},
        {124, 0, 8, Outside, nullptr, 0},
        {159, 0, 3, Unsigned, nullptr, 5000},
        {159, 0, 8, Outside, nullptr, 0},
        {166, 0, 5, Unsigned, nullptr, 20000},
        {166, 0, 8, Outside, nullptr, 0},
        {215, 0, 0, Text, "32/16/4", 0},
        {215, 2, 0, Text, "128/64/16", 0},
        {215, 3, 0, Outside, nullptr, 0},
        {216, 1, 0, Text, "64 Object, 32 Speaker out, 8 Sub Speaker out, 1 AUX out, 1 Reference out", 0},
        {216, 3, 0, Outside, nullptr, 0},
        {217, 0, 0, Text, "1", 0},
        {217, 3, 0, Text, "19", 0},
        {217, 4, 0, Outside, nullptr, 0},
        {0, 0, 0, Untouched, nullptr, 0},
        {10, 0, 0, Untouched, nullptr, 0},
        {223, 0, 0, Untouched, nullptr, 0},
        {224, 0, 0, Untouched, nullptr, 0},
    };
    for (Case const& c : cases) {
        // Puts the index and position into each failure message, since every row runs through the
        // same few checks.
        SCOPED_TRACE(std::to_string(c.index) + " (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")");
        // Large enough for the longest text in the table. The known starting text shows whether
        // the procedure wrote to the value.
        VariantType value(256);
        (void)value.setString("before");
        uint32 const result = info->getDefaultValueProc(db, c.index, c.x, c.y, value);
        switch (c.kind) {
        case Text:
            EXPECT_EQ(result, 0u);
            EXPECT_STREQ(value.toString(), c.text);
            break;
        case Signed:
            EXPECT_EQ(result, 0u);
            // The type is checked as well as the number, so a default stored as UInt32 would fail
            // here even if its number matched.
            EXPECT_EQ(value.type(), VariantType::Int32);
            EXPECT_EQ(value.toInt32(), c.number);
            break;
        case Unsigned:
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(value.type(), VariantType::UInt32);
            EXPECT_EQ(value.toUInt32(), static_cast<uint32>(c.number));
            break;
        case Untouched:
            EXPECT_EQ(result, 0u);
            EXPECT_STREQ(value.toString(), "before");
            break;
        case Outside:
            EXPECT_EQ(result, kFail);
            EXPECT_STREQ(value.toString(), "before");
            break;
        }
    }
    EXPECT_EQ(info->release(), 0u);
}

TEST(Velum1Module, PlugInReportsStayInThePlugIn) {
    Module module;
    ASSERT_NE(module.handle(), nullptr);
    IParamInfoFunction_V1* info = module.paramInfo();
    ASSERT_NE(info, nullptr);
    // Clears what earlier tests recorded; it has to come before the call for the empty list below
    // to mean anything.
    hlib_test::resetHooks();
    velum_test::NullDataBaseAccessor db;
    // Room for three characters and the terminator, so the seven characters of "Obj 001" are cut
    // to "Obj". The procedure still answers 0.
    VariantType value(4);
    // "Obj 001" does not fit: the plug-in's own variant code cuts it and reports to its own hook.
    EXPECT_EQ(info->getDefaultValueProc(db, 9, 0, 0, value), 0u);
    EXPECT_EQ(std::string(value.toString()).size(), 3u);
    // Checked before the test makes its own cut, which adds to this same list.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    // The same cut made by the test's code reaches the test's hook: the hooks are not shared.
    VariantType own(4);
    (void)own.setString("Obj 001");
    EXPECT_FALSE(hlib_test::debugBreaks().empty());
    EXPECT_EQ(info->release(), 0u);
}

} // namespace
