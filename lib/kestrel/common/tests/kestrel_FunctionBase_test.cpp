/*
 * Runs the same checks over the five function bases: reference counting, forwarding of queries to
 * the component info, and binding and unbinding of an instance. The test classes report into a
 * Life, which counts initializations and deletions and sets what some hooks return, while a
 * RecordingInfo notes the last query it received as text. A Life has to outlive the objects made
 * with it. Refusals are seen in two ways, by the return code 0x80000000 and by the debug breaks
 * counted since the last resetHooks.
 */
#include "kestrel_TestFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrel_test;
using ::testing::_;
using ::testing::Return;

namespace {

const GUID* const kAllIds[] = {&IID_IParamInfoFunction_V1, &IID_ICalcCoefFunction_V1,
                               &IID_IAudioProcessFunction_V1, &IID_ILogicControlFunction_V1,
                               &IID_ISignalFlowFunction_V1};

// One row per base: how to make one, its own id, and how to force its count.
struct BaseRow {
    const char* name;
    const GUID& id;
    // Returns a new object with a count of 1, which the caller has to release.
    std::function<IComponentFunction*(Life&)> make;
    // The pointer must come from make of the same row, because the count is set through a
    // static_cast to that row's class.
    std::function<void(IComponentFunction*, uint32)> setCount;
};

// Neither lambda captures anything; the concrete class is fixed by T, so the tests can work with
// plain IComponentFunction pointers.
template <class T> BaseRow row(const char* name, const GUID& id) {
    return {name, id, [](Life& l) -> IComponentFunction* { return new T(l); },
            [](IComponentFunction* f, uint32 c) { static_cast<T*>(f)->setCount(c); }};
}

std::vector<BaseRow> bases() {
    return {row<TestParamInfo>("param info", IID_IParamInfoFunction_V1),
            row<TestSignalFlow>("signal flow", IID_ISignalFlowFunction_V1),
            row<TestAudioProcess>("audio process", IID_IAudioProcessFunction_V1),
            row<TestCalcCoef>("calc coef", IID_ICalcCoefFunction_V1),
            row<TestLogic>("logic control", IID_ILogicControlFunction_V1)};
}

// Finds the recorder by trying the concrete classes in turn. The last cast is dereferenced without
// a test, so a base added to bases() needs a branch here too. The recorder is a member of the
// object, so the reference ends with the object's last release.
const RecordingInfo& infoOf(IComponentFunction* f) {
    if (auto* p = dynamic_cast<TestParamInfo*>(f))
        return p->info;
    if (auto* p = dynamic_cast<TestSignalFlow*>(f))
        return p->info;
    if (auto* p = dynamic_cast<TestAudioProcess*>(f))
        return p->info;
    if (auto* p = dynamic_cast<TestCalcCoef*>(f))
        return p->info;
    return dynamic_cast<TestLogic*>(f)->info;
}

} // namespace

TEST(FunctionBases, ReferenceCounting) {
    for (const BaseRow& b : bases()) {
        SCOPED_TRACE(b.name);
        Life life;
        IComponentFunction* f = b.make(life);
        EXPECT_EQ(f->queryInterface(b.id), f);         // 2
        EXPECT_EQ(f->queryInterface(IID_IUnknown), f); // 3
        // A refused query must leave the count alone. It stands at 3 after the two successful
        // ones, and the addRef below proves it by answering 4.
        for (const GUID* other : kAllIds) {
            if (!(*other == b.id)) {
                EXPECT_EQ(f->queryInterface(*other), nullptr);
            }
        }
        EXPECT_EQ(f->addRef(), 4u);
        EXPECT_EQ(f->release(), 3u);
        EXPECT_EQ(f->release(), 2u);
        EXPECT_EQ(f->release(), 1u);
        EXPECT_EQ(life.deaths, 0);
        EXPECT_EQ(f->release(), 0u);
        EXPECT_EQ(life.deaths, 1);

        // Created, queried once, released twice: deleted by the second release.
        Life again;
        IUnknown* u = b.make(again);
        // A successful query hands out a second reference to the same object, so the two pointers
        // are equal and each needs its own release.
        IUnknown* q = u->queryInterface(b.id);
        ASSERT_EQ(q, u);
        EXPECT_EQ(q->release(), 1u);
        EXPECT_EQ(u->release(), 0u);
        EXPECT_EQ(again.deaths, 1);

        // A release at count 0 reports once, deletes nothing and wraps.
        Life zero;
        IComponentFunction* z = b.make(zero);
        b.setCount(z, 0);
        // Clears the breaks recorded so far, so that the count below belongs to this one release.
        hlib_test::resetHooks();
        EXPECT_EQ(z->release(), 0xFFFFFFFFu);
        EXPECT_EQ(breaks(kFunctionBaseSource), 1u);
        EXPECT_EQ(zero.deaths, 0);
        // The count has wrapped to 0xFFFFFFFF; it is set back to 1 so that an ordinary release
        // deletes the object.
        b.setCount(z, 1);
        EXPECT_EQ(z->release(), 0u);
        EXPECT_EQ(zero.deaths, 1);
    }
}

// Calls 24 of the 25 queries through a table and compares both the answer and the recorded text.
// getComponentName returns a string, does not fit the uint32 signature and is checked separately
// at the end of the loop.
TEST(FunctionBases, PrefixQueriesReachTheComponentInfoUnchanged) {
    struct Op {
        const char* expected;
        std::function<uint32(IComponentFunction&)> call;
        // Several operations share an answer, such as 501 for the four name and ID queries, so
        // this value alone would not reveal a call forwarded to the wrong one; the recorded text
        // does.
        uint32 answer;
    };
    char buffer[8];
    uint32 a = 0, x = 0, y = 0;
    const CoefArrayInfo* coef = nullptr;
    const MeterArrayInfo* meter = nullptr;
    const AudioPortInfo* ports = nullptr;
    uint32 count = 0;
    // The texts list the arguments in call order, here id 9, numX 4 and numY 2, then the port
    // index 3 and the buffer size 8. Differing numbers make swapped arguments visible. For 17,3
    // the answer is 0 because maxX is 16.
    const std::vector<Op> ops = {
        {"version", [](IComponentFunction& f) { return f.getRequiredSystemVersion(); }, 101},
        {"major", [](IComponentFunction& f) { return f.getComponentMajorVersion(); }, 102},
        {"minor", [](IComponentFunction& f) { return f.getComponentMinorVersion(); }, 103},
        {"revision", [](IComponentFunction& f) { return f.getComponentRevision(); }, 104},
        {"minX", [](IComponentFunction& f) { return f.getMinX(); }, 1},
        {"minY", [](IComponentFunction& f) { return f.getMinY(); }, 1},
        {"maxX", [](IComponentFunction& f) { return f.getMaxX(); }, 16},
        {"maxY", [](IComponentFunction& f) { return f.getMaxY(); }, 8},
        {"valid 17,3", [](IComponentFunction& f) { return uint32(f.isNumXYValid(17, 3)); }, 0},
        {"coef", [&](IComponentFunction& f) { return f.getCoefArrayInfoTable(coef, count); }, 0},
        {"meter", [&](IComponentFunction& f) { return f.getMeterArrayInfoTable(meter, count); }, 0},
        {"numIn 9,4,2", [](IComponentFunction& f) { return f.calcNumInPort(9, 4, 2); }, 4},
        {"numOut 9,4,2", [](IComponentFunction& f) { return f.calcNumOutPort(9, 4, 2); }, 2},
        {"numInAP 9,4,2", [](IComponentFunction& f) { return f.calcNumInPortForAudioProcess(9, 4, 2); }, 201},
        {"numOutAP 9,4,2", [](IComponentFunction& f) { return f.calcNumOutPortForAudioProcess(9, 4, 2); },
         202},
        {"inTable 9,4,2", [&](IComponentFunction& f) { return f.getInPortInfoTable(9, 4, 2, ports, count); },
         0},
        {"outTable 9,4,2",
         [&](IComponentFunction& f) { return f.getOutPortInfoTable(9, 4, 2, ports, count); }, 0},
        {"inName 9,4,2,3,8",
         [&](IComponentFunction& f) { return f.calcFixedInPortName(9, 4, 2, 3, buffer, 8); }, 501},
        {"outName 9,4,2,3,8",
         [&](IComponentFunction& f) { return f.calcFixedOutPortName(9, 4, 2, 3, buffer, 8); }, 501},
        {"inID 9,4,2,3,8", [&](IComponentFunction& f) { return f.calcInPortIDString(9, 4, 2, 3, buffer, 8); },
         501},
        {"outID 9,4,2,3,8",
         [&](IComponentFunction& f) { return f.calcOutPortIDString(9, 4, 2, 3, buffer, 8); }, 501},
        {"inUser 9,4,2,3",
         [&](IComponentFunction& f) { return f.calcUserInPortNameParamAddress(9, 4, 2, 3, a, x, y); }, 301},
        {"outUser 9,4,2,3",
         [&](IComponentFunction& f) { return f.calcUserOutPortNameParamAddress(9, 4, 2, 3, a, x, y); }, 302},
        {"resource 9,4,2 DSP1 48000,32 step",
         [](IComponentFunction& f) { return f.calcResourceUsage(9, 4, 2, "DSP1", 48000, 32, "step"); }, 401},
    };
    for (const BaseRow& b : bases()) {
        SCOPED_TRACE(b.name);
        Life life;
        IComponentFunction* f = b.make(life);
        const RecordingInfo& info = infoOf(f);
        for (const Op& op : ops) {
            // Without this, a query that did not reach the recorder could pass on the text of the
            // one before. The member can be changed through a const reference, which name below
            // cannot.
            info.last.clear();
            EXPECT_EQ(op.call(*f), op.answer) << op.expected;
            EXPECT_EQ(info.last, op.expected);
        }
        EXPECT_STREQ(f->getComponentName(), "Comp");
        // A component info without a name must come out of the base as an empty string, not as a
        // null pointer.
        const_cast<RecordingInfo&>(info).name = nullptr;
        EXPECT_STREQ(f->getComponentName(), "");
        (void)f->release();
    }
}

// The per-instance operations take no id or sizes, so each base has to add the 77, 5 and 3 given
// to initialize. The parameter-info base is left out because its initialize takes an accessor and
// no instance.
TEST(FunctionBases, PerInstanceBlockPassesTheBoundInstance) {
    Life life;
    MockManagerAccessor manager;
    MockLogicAccessor logic;
    MockPlayerAccessor player;
    auto* sf = new TestSignalFlow(life);
    auto* lc = new TestLogic(life);
    auto* cc = new TestCalcCoef(life);
    auto* ap = new TestAudioProcess(life);
    ASSERT_EQ(sf->initialize(manager, 77, 5, 3), 0u);
    ASSERT_EQ(lc->initialize(logic, 77, 5, 3), 0u);
    ASSERT_EQ(cc->initialize(manager, 77, 5, 3, 0, 0, 32, 48000), 0u);
    ASSERT_EQ(ap->initialize(player, 77, 5, 3, 0, 0, 32, 48000), 0u);
    IInstanceFunction* all[] = {sf, lc, cc, ap};
    char buffer[4];
    uint32 a, x, y;
    for (IInstanceFunction* f : all) {
        const RecordingInfo& info = infoOf(f);
        // The recorder answers numX for inputs and numY for outputs, hence 5 here and 3 below.
        EXPECT_EQ(f->getNumInPort(), 5u);
        EXPECT_EQ(info.last, "numIn 77,5,3");
        EXPECT_EQ(f->getNumOutPort(), 3u);
        EXPECT_EQ(info.last, "numOut 77,5,3");
        EXPECT_EQ(f->getNumInPortForAudioProcess(), 201u);
        EXPECT_EQ(info.last, "numInAP 77,5,3");
        EXPECT_EQ(f->getNumOutPortForAudioProcess(), 202u);
        EXPECT_EQ(info.last, "numOutAP 77,5,3");
        EXPECT_EQ(f->getFixedInPortName(2, buffer, 4), 501u);
        EXPECT_EQ(info.last, "inName 77,5,3,2,4");
        EXPECT_EQ(f->getFixedOutPortName(2, buffer, 4), 501u);
        EXPECT_EQ(info.last, "outName 77,5,3,2,4");
        EXPECT_EQ(f->getInPortIDString(2, buffer, 4), 501u);
        EXPECT_EQ(info.last, "inID 77,5,3,2,4");
        EXPECT_EQ(f->getOutPortIDString(2, buffer, 4), 501u);
        EXPECT_EQ(info.last, "outID 77,5,3,2,4");
        EXPECT_EQ(f->getUserInPortNameParamAddress(1, a, x, y), 301u);
        EXPECT_EQ(info.last, "inUser 77,5,3,1");
        EXPECT_EQ(f->getUserOutPortNameParamAddress(1, a, x, y), 302u);
        EXPECT_EQ(info.last, "outUser 77,5,3,1");
        // The rate and frame size come from the caller: 96000 and 16 are recorded, although the
        // two process bases were bound with 48000 and 32.
        EXPECT_EQ(f->getResourceUsage("D", 96000, 16, "k"), 401u);
        EXPECT_EQ(info.last, "resource 77,5,3 D 96000,16 k");
        (void)f->release();
    }
}

// Both process bases get the same arguments and must agree. A refusal returns 0x80000000, breaks
// once, does not run the hook and leaves the instance unbound. A frame size of 0 is accepted.
TEST(FunctionBases, ProcessBindingRefusalsInOrder) {
    struct Case {
        const char* what;
        uint32 numX, numY, dspType, sampleType, frames, fsHz;
        bool ok;
    };
    const Case cases[] = {
        {"valid", 4, 2, 0, 0, 32, 48000, true},       {"frame size 36", 4, 2, 0, 0, 36, 48000, false},
        {"dspType 1", 4, 2, 1, 0, 32, 48000, false},  {"sampleType 1", 4, 2, 0, 1, 32, 48000, false},
        {"fsHz 0", 4, 2, 0, 0, 32, 0, false},         {"sizes not valid", 17, 2, 0, 0, 32, 48000, false},
        {"frame size 0", 4, 2, 0, 0, 0, 48000, true},
    };
    MockManagerAccessor manager;
    MockPlayerAccessor player;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Life life;
        // An unusual value, to show that initialize hands back the hook's own result when it
        // accepts.
        life.initResult = 0x1234;
        auto* cc = new TestCalcCoef(life);
        auto* ap = new TestAudioProcess(life);
        hlib_test::resetHooks();
        uint32 const rc1 =
            cc->initialize(manager, 9, c.numX, c.numY, c.dspType, c.sampleType, c.frames, c.fsHz);
        uint32 const rc2 =
            ap->initialize(player, 9, c.numX, c.numY, c.dspType, c.sampleType, c.frames, c.fsHz);
        EXPECT_EQ(rc1, c.ok ? 0x1234u : 0x80000000u);
        EXPECT_EQ(rc2, c.ok ? 0x1234u : 0x80000000u);
        EXPECT_EQ(life.inits, c.ok ? 2 : 0);
        // One break from each of the two bases, so a refused row gives 2.
        EXPECT_EQ(breaks(CalcCoefFunctionBase::kSource) + breaks(AudioProcessFunctionBase::kSource),
                  c.ok ? 0u : 2u);
        for (ICalcCoefFunction_V1* f : {static_cast<ICalcCoefFunction_V1*>(cc)}) {
            EXPECT_EQ(f->getUniqID(), c.ok ? 9u : 0u);
            EXPECT_EQ(f->getNumSamplePerFrame(), c.ok ? c.frames : 0u);
            EXPECT_EQ(f->getFsHz(), c.ok ? c.fsHz : 0u);
        }
        EXPECT_EQ(ap->getNumX(), c.ok ? c.numX : 0u);
        // Reads 0 in both cases: 0 is the dspType that is accepted and also the answer of an
        // unbound instance.
        EXPECT_EQ(ap->getDSPType(), 0u);
        (void)cc->release();
        (void)ap->release();
    }

    // The order of the tests: with several faults, the first decides (each is its own line).
    Life life;
    auto* cc = new TestCalcCoef(life);
    hlib_test::resetHooks();
    // Each call repairs one fault of the call before, so the tests are met in turn: sizes,
    // dspType, sampleType, frame size, fsHz.
    EXPECT_EQ(cc->initialize(manager, 1, 17, 2, 1, 1, 36, 0), 0x80000000u);
    EXPECT_EQ(cc->initialize(manager, 1, 4, 2, 1, 1, 36, 0), 0x80000000u);
    EXPECT_EQ(cc->initialize(manager, 1, 4, 2, 0, 1, 36, 0), 0x80000000u);
    EXPECT_EQ(cc->initialize(manager, 1, 4, 2, 0, 0, 36, 0), 0x80000000u);
    EXPECT_EQ(cc->initialize(manager, 1, 4, 2, 0, 0, 32, 0), 0x80000000u);
    auto lines = hlib_test::debugBreaks();
    ASSERT_EQ(lines.size(), 5u);
    // Strictly rising lines prove the order. If dspType were tested before the sizes, the first
    // two calls would both break on the dspType line and the comparison would fail.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].line, lines[i - 1].line);
    (void)cc->release();
}

// Follows the bases through a rate change and finalize. The hook's result is set to 0x55, but
// finalize of the two process bases and of the parameter-info base answers 0, while signal flow
// and logic control pass the 0x55 on.
TEST(FunctionBases, ChangeFsHzAndFinalize) {
    Life life;
    life.finalResult = 0x55;
    MockManagerAccessor manager;
    MockPlayerAccessor player;
    auto* cc = new TestCalcCoef(life);
    auto* ap = new TestAudioProcess(life);
    ASSERT_EQ(cc->initialize(manager, 3, 4, 2, 0, 0, 64, 48000), 0u);
    ASSERT_EQ(ap->initialize(player, 3, 4, 2, 0, 0, 64, 48000), 0u);
    hlib_test::resetHooks();
    EXPECT_EQ(cc->changeFsHz(0), 0x80000000u);
    EXPECT_EQ(ap->changeFsHz(0), 0x80000000u);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 2u);
    // A refused rate leaves the old one in place.
    EXPECT_EQ(cc->getFsHz(), 48000u);
    // The test hook answers the new rate plus one, so 96001 shows both that it ran and that its
    // result is returned.
    EXPECT_EQ(cc->changeFsHz(96000), 96001u); // the hook's answer
    EXPECT_EQ(ap->changeFsHz(44100), 44101u);
    EXPECT_EQ(cc->getFsHz(), 96000u);
    EXPECT_EQ(ap->getFsHz(), 44100u);
    EXPECT_EQ(cc->finalize(), 0u);
    EXPECT_EQ(ap->finalize(), 0u);
    for (ICalcCoefFunction_V1* f : {static_cast<ICalcCoefFunction_V1*>(cc)}) {
        // The OR is 0 only if each of the five values is 0.
        EXPECT_EQ(f->getUniqID() | f->getNumX() | f->getNumY() | f->getNumSamplePerFrame() | f->getFsHz(),
                  0u);
    }
    EXPECT_EQ(ap->getUniqID() | ap->getNumX() | ap->getNumY() | ap->getNumSamplePerFrame() | ap->getFsHz(),
              0u);
    // Unbound again: the services give their fixed answers.
    EXPECT_EQ(cc->getCoefFloat(0, 0, 0, 0), 0.0f);
    // Value reads fall back to zero without an accessor, whereas this call answers with the
    // failure code.
    EXPECT_EQ(ap->componentLog("x"), 0x80000000u);

    auto* sf = new TestSignalFlow(life);
    hlib_test::resetHooks();
    // numX 0 lies below minX 1. The valid numY 2 must not be kept either, so nothing may be stored
    // before the sizes are tested.
    EXPECT_EQ(sf->initialize(manager, 8, 0, 2), 0x80000000u);
    EXPECT_EQ(breaks(SignalFlowFunctionBase::kSource), 1u);
    EXPECT_EQ(sf->getNumY(), 0u);
    // 16 and 8 are maxX and maxY themselves: the upper limits are included.
    ASSERT_EQ(sf->initialize(manager, 8, 16, 8), 0u);
    EXPECT_EQ(sf->getUniqID(), 8u);
    EXPECT_EQ(sf->finalize(), 0x55u);
    EXPECT_EQ(sf->getUniqID() | sf->getNumX() | sf->getNumY(), 0u);
    EXPECT_EQ(sf->getParamUInt32(1, 2, 3), 0u); // accessor cleared

    auto* lc = new TestLogic(life);
    MockLogicAccessor logic;
    EXPECT_EQ(lc->initialize(logic, 4, 0, 0), 0u); // any sizes
    EXPECT_EQ(lc->getUniqID(), 4u);
    EXPECT_EQ(lc->finalize(), 0x55u);
    EXPECT_EQ(lc->getUniqID(), 0u);
    // Without an accessor this meter answers 254, not 0.
    EXPECT_EQ(lc->getGRMeter(0, 0, 0, 0), 254);

    // The parameter-info base keeps its accessor after finalize.
    auto* pi = new TestParamInfo(life);
    EXPECT_EQ(pi->initialize(manager), 0u);
    EXPECT_EQ(pi->finalize(), 0u);
    // Set just before the call, so that 0x17 can only come from the manager still held by the
    // base.
    EXPECT_CALL(manager, componentFileClose(_)).WillOnce(Return(0x17u));
    EXPECT_EQ(pi->componentFileClose(nullptr), 0x17u);
    // The five pointers have different types, so the list needs its element type spelled out. Each
    // object still has its first reference, so one release apiece gives the five deaths.
    for (IUnknown* u : std::initializer_list<IUnknown*>{cc, ap, sf, lc, pi})
        (void)u->release();
    EXPECT_EQ(life.deaths, 5);
}
