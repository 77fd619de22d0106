// The contract across the host and a component library: interface ids and the slot order of every
// interface. A reordering, or an operation added on one side only, shows here.
#include "kestrel_IFunction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace KESTREL;

namespace {

// Turns the dashed text form into a GUID. The last two groups fill data4 byte by byte in reading
// order, so "cf13d66e-92b0-4b2e-a55e-d0fc85f77f52" gives data1 0xcf13d66e, data2 0x92b0, data3
// 0x4b2e and data4 a5 5e d0 fc 85 f7 7f 52.
GUID parse(const std::string& text) {
    GUID g{};
    // %x stores an unsigned int, so the fields are read at that width and narrowed afterwards;
    // scanning straight into a uint16 or uint8 member would write past it.
    unsigned int d1, d2, d3, b[8];
    // The widths cut digits that have no separator between them: a55e is read by %2x%2x as a5 and
    // 5e.
    int const n = std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0],
                              &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // Three numbers and eight bytes make eleven conversions; a smaller count means the text
    // stopped matching part way.
    EXPECT_EQ(n, 11) << text;
    g.data1 = d1;
    g.data2 = static_cast<uint16>(d2);
    g.data3 = static_cast<uint16>(d3);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = static_cast<uint8>(b[i]);
    return g;
}

// Byte offset of a virtual function's slot: g++ on x86-64 keeps 1 + the offset in a pointer to a
// virtual member function.
template <class M> long slot(M pm) {
    // Mirrors the two words of a g++ member pointer: ptr holds the encoded slot, adj the
    // adjustment to the object's address. The result is taken from ptr alone.
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // Stops the build where a member pointer has another size, since the copy below would then
    // read or write beyond one of the two.
    static_assert(sizeof(M) == sizeof(Raw));
    std::memcpy(&raw, &pm, sizeof raw);
    // The low bit tells the two forms apart: for a non-virtual member, ptr holds a code address
    // with this bit clear.
    EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual function";
    // The first table entry is stored as 1 and comes out as 0; the fourth is stored as 25 and
    // comes out as 24.
    return static_cast<long>(raw.ptr) - 1;
}

// Each member pointer has its own type, hence the pack. A braced list is evaluated from left to
// right, so the result keeps the order of the arguments. An overloaded operation could not be
// passed by its bare name, because its type could not be deduced.
template <class... M> std::vector<long> slots(M... pm) {
    return {slot(pm)...};
}

// The slots must follow each other in table order, starting at `first` bytes.
void expectConsecutive(const std::vector<long>& got, long first) {
    // A slot is one 8-byte pointer: with first = 24, operation 2 must lie at 40. An operation
    // inserted in the middle of a table pushes the listed ones behind it 8 bytes too far, so the
    // lowest index reported marks the place.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], first + 8 * static_cast<long>(i)) << "operation " << i;
}

// 8 * 28 = 224, the offset at which an interface's own operations start when it has no
// per-instance block.
constexpr long kPrefixEnd = 8 * (3 + 25);          // IUnknown's three, the 25 queries
// 224 + 88 = 312, the start for the interfaces that do have the block.
constexpr long kInstanceEnd = kPrefixEnd + 8 * 11; // and the per-instance block

} // namespace

// Holds the id constants to a second spelling written out here, so a digit changed on one side
// fails, and then checks that no two interfaces share an id.
TEST(Contract, InterfaceIdsMatchTheirTextForms) {
    struct Row {
        const char* text;
        // A reference and not a copy: the pair test below compares addresses to know whether two
        // rows name the same constant.
        const GUID& id;
    };
    const Row rows[] = {
        {"cf13d66e-92b0-4b2e-a55e-d0fc85f77f52", IID_IUnknown},
        {"6ae6a549-3e9a-42e9-aef4-6c8c9e8c6766", IID_IParamInfoFunction_V1},
        {"6cfa38c4-23d2-4869-84f6-288d420ae462", IID_ICalcCoefFunction_V1},
        {"ead6e579-e865-463e-8a71-d2f1f701d483", IID_IAudioProcessFunction_V1},
        {"2dddae60-c316-44f8-bc36-2707b35fb2d9", IID_ILogicControlFunction_V1},
        {"cc9dadc9-f803-4e2f-9792-b98e1096535d", IID_ISignalFlowFunction_V1},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(parse(r.text) == r.id) << r.text;
    // Six rows give 36 ordered pairs. On the diagonal the address and the value must both match;
    // elsewhere the addresses differ, so equal values mean a duplicated id, which would let a
    // query for one interface be answered by another.
    for (const Row& a : rows)
        for (const Row& b : rows)
            EXPECT_EQ(&a.id == &b.id, a.id == b.id) << a.text << " " << b.text;
    // Compared with plain literals, so these two fields are checked without relying on parse.
    EXPECT_EQ(IID_IUnknown.data1, 0xcf13d66eu);
    EXPECT_EQ(IID_IUnknown.data2, 0x92b0u);
    // Every field counts.
    GUID g = IID_IUnknown;
    // The last byte goes from 0x52 to 0x53; a comparison that stopped short of the sixteenth byte
    // would still call the two equal.
    g.data4[7] ^= 1;
    EXPECT_FALSE(g == IID_IUnknown);
}

// Checks that three blocks join without a gap: IUnknown's operations from 0, the queries from 24
// and the per-instance block from 224. The interfaces tested further down build on these offsets,
// so a shift here moves their operations too.
TEST(Contract, CommonPrefixAndInstanceBlock) {
    using I = IInstanceFunction;
    expectConsecutive(slots(&I::queryInterface, &I::addRef, &I::release), 0);
    expectConsecutive(slots(&I::getRequiredSystemVersion, &I::getComponentName, &I::getComponentMajorVersion,
                            &I::getComponentMinorVersion, &I::getComponentRevision, &I::getMinX, &I::getMinY,
                            &I::getMaxX, &I::getMaxY, &I::isNumXYValid, &I::getCoefArrayInfoTable,
                            &I::getMeterArrayInfoTable, &I::calcNumInPort, &I::calcNumOutPort,
                            &I::calcNumInPortForAudioProcess, &I::calcNumOutPortForAudioProcess,
                            &I::getInPortInfoTable, &I::getOutPortInfoTable, &I::calcFixedInPortName,
                            &I::calcFixedOutPortName, &I::calcInPortIDString, &I::calcOutPortIDString,
                            &I::calcUserInPortNameParamAddress, &I::calcUserOutPortNameParamAddress,
                            &I::calcResourceUsage),
                      24);
    // The last of the 25 queries lies at 24 + 8 * 24 = 216, so this block begins at 224. Its
    // eleventh operation lies at 304, which leaves 312 for the first operation of a derived
    // interface.
    expectConsecutive(slots(&I::getNumInPort, &I::getNumOutPort, &I::getNumInPortForAudioProcess,
                            &I::getNumOutPortForAudioProcess, &I::getFixedInPortName, &I::getFixedOutPortName,
                            &I::getInPortIDString, &I::getOutPortIDString, &I::getUserInPortNameParamAddress,
                            &I::getUserOutPortNameParamAddress, &I::getResourceUsage),
                      kPrefixEnd);
}

// The same 25 queries in the same order, but without IUnknown in front. With g++ on x86-64 a
// virtual destructor takes two slots, hence the start at 16. The address of a destructor cannot be
// taken, so it is checked through this offset.
TEST(Contract, ComponentInfoStartsAfterItsDestructor) {
    using I = IComponentInfo;
    expectConsecutive(slots(&I::getRequiredSystemVersion, &I::getComponentName, &I::getComponentMajorVersion,
                            &I::getComponentMinorVersion, &I::getComponentRevision, &I::getMinX, &I::getMinY,
                            &I::getMaxX, &I::getMaxY, &I::isNumXYValid, &I::getCoefArrayInfoTable,
                            &I::getMeterArrayInfoTable, &I::calcNumInPort, &I::calcNumOutPort,
                            &I::calcNumInPortForAudioProcess, &I::calcNumOutPortForAudioProcess,
                            &I::getInPortInfoTable, &I::getOutPortInfoTable, &I::calcFixedInPortName,
                            &I::calcFixedOutPortName, &I::calcInPortIDString, &I::calcOutPortIDString,
                            &I::calcUserInPortNameParamAddress, &I::calcUserOutPortNameParamAddress,
                            &I::calcResourceUsage),
                      16);
}

TEST(Contract, FunctionInterfaces) {
    {
        using I = IParamInfoFunction_V1;
        // There is no per-instance block here, so initialize lies at 224 and linkParamProc, the
        // sixteenth, at 344.
        expectConsecutive(slots(&I::initialize, &I::finalize, &I::getComponentInfo, &I::onInitialize,
                                &I::onFinalize, &I::getParamDescripterJSON, &I::supportGetParamAttrProxyProc,
                                &I::supportGetValueRangeProc, &I::supportGetDefaultValueProc,
                                &I::supportCheckSetParamProc, &I::supportLinkParamProc,
                                &I::getParamAttrProxyProc, &I::getValueRangeProc, &I::getDefaultValueProc,
                                &I::checkSetParamProc, &I::linkParamProc),
                          kPrefixEnd);
    }
    {
        using I = ISignalFlowFunction_V1;
        expectConsecutive(slots(&I::initialize, &I::finalize, &I::getUniqID, &I::getNumX, &I::getNumY,
                                &I::getComponentInfo, &I::onInitialize, &I::onFinalize,
                                &I::isParamForPortStatus, &I::getSimulatedUpstreamPortStatus,
                                &I::getSimulatedDownstreamPortStatus),
                          kInstanceEnd);
    }
    {
        using I = ILogicControlFunction_V1;
        // The first eight operations agree with the signal-flow interface above. The ninth, at
        // 376, is where they part: getLogicControlInfo here, isParamForPortStatus there.
        expectConsecutive(slots(&I::initialize, &I::finalize, &I::getUniqID, &I::getNumX, &I::getNumY,
                                &I::getComponentInfo, &I::onInitialize, &I::onFinalize,
                                &I::getLogicControlInfo, &I::getLogicInPortNum, &I::getLogicOutPortNum,
                                &I::getLogicInPortInfo, &I::getLogicOutPortInfo, &I::receiveMessage,
                                &I::isParamForLogic, &I::processLogic),
                          kInstanceEnd);
    }
    {
        using I = ICalcCoefFunction_V1;
        // changeFsHz comes third, so getUniqID lies at 336 and not at 328 as in the two interfaces
        // above.
        expectConsecutive(slots(&I::initialize, &I::finalize, &I::changeFsHz, &I::getUniqID, &I::getNumX,
                                &I::getNumY, &I::getDSPType, &I::getSampleType, &I::getNumSamplePerFrame,
                                &I::getFsHz, &I::getComponentInfo, &I::getTimerIntervalMs, &I::onInitialize,
                                &I::onFinalize, &I::onChangeFsHz, &I::onParamChange, &I::onStart,
                                &I::onTimerRun, &I::receiveMessage),
                          kInstanceEnd);
    }
    {
        using I = IAudioProcessFunction_V1;
        // Agrees with the coefficient interface up to getComponentInfo at 392. There
        // getTimerIntervalMs follows at 400 and pushes onInitialize to 408; here onInitialize
        // itself is at 400. The reserved operations are listed because they hold slots as well.
        expectConsecutive(slots(&I::initialize, &I::finalize, &I::changeFsHz, &I::getUniqID, &I::getNumX,
                                &I::getNumY, &I::getDSPType, &I::getSampleType, &I::getNumSamplePerFrame,
                                &I::getFsHz, &I::getComponentInfo, &I::onInitialize, &I::onFinalize,
                                &I::onChangeFsHz, &I::audioProcessReserved1, &I::audioProcessReserved2,
                                &I::audioProcessReserved3),
                          kInstanceEnd);
    }
}

TEST(Contract, HostAccessorInterfaces) {
    {
        using I = IManagerAccessor_V1;
        expectConsecutive(slots(&I::getParamUInt32, &I::getParamSInt32, &I::getParamFloat, &I::getParamBool,
                                &I::getParamString, &I::getParamBinary, &I::getParamNumX, &I::getParamNumY,
                                &I::getParamMin, &I::getParamMax, &I::getParamDefault, &I::getParamNominal,
                                &I::getParamStep, &I::setCoefUInt8, &I::setCoefSInt8, &I::setCoefUInt32,
                                &I::setCoefSInt32, &I::setCoefFloat, &I::setCoefDouble, &I::getCoefUInt8,
                                &I::getCoefSInt8, &I::getCoefUInt32, &I::getCoefSInt32, &I::getCoefFloat,
                                &I::getCoefDouble, &I::getMeterUInt32, &I::getMeterSInt32, &I::getMeterFloat,
                                &I::getLevelMeter, &I::getLevel100Meter, &I::getHoldLevelMeter,
                                &I::getGRMeter, &I::setParamUInt32, &I::setParamSInt32, &I::setParamFloat,
                                &I::setParamBool, &I::setParamString, &I::setParamBinary, &I::sendMessage,
                                &I::componentFileOpen, &I::componentFileClose, &I::componentFileRead,
                                &I::componentFileWrite, &I::componentFileSeek, &I::componentFileGetSize),
                          16);
    }
    {
        using I = IDataBaseAccessor_V1;
        // The names largely repeat those of the manager accessor, but not the order: the seventh
        // operation, at 64, is setParamUInt32 here and getParamNumX there. A call through the
        // wrong interface type would therefore reach another operation.
        expectConsecutive(slots(&I::getParamUInt32, &I::getParamSInt32, &I::getParamFloat, &I::getParamBool,
                                &I::getParamString, &I::getParamBinary, &I::setParamUInt32,
                                &I::setParamSInt32, &I::setParamFloat, &I::setParamBool, &I::setParamString,
                                &I::setParamBinary, &I::getParamNumX, &I::getParamNumY, &I::getParamMin,
                                &I::getParamMax, &I::getParamDefault, &I::getParamNominal, &I::getParamStep,
                                &I::getComponentNumX, &I::getComponentNumY),
                          16);
    }
    {
        using I = ILogicComponentAccessor_V1;
        // Fourteen logic operations come first, so getParamUInt32 lies at 16 + 8 * 14 = 128 and
        // not at 16 as in the two accessors above.
        expectConsecutive(
            slots(&I::getLogicInValue, &I::getLogicOutValue, &I::setLogicOutNormValue, &I::setLogicOutUInt,
                  &I::setLogicOutSInt, &I::setLogicOutFloat, &I::setLogicOutString, &I::setLogicOutEvent,
                  &I::triggerLogic, &I::sendMessage, &I::changeLogicInPortInfo, &I::changeLogicOutPortInfo,
                  &I::getPrevLogicOutPortInfo, &I::receivePrevLogicData, &I::getParamUInt32,
                  &I::getParamSInt32, &I::getParamFloat, &I::getParamBool, &I::getParamString,
                  &I::getParamBinary, &I::getParamNumX, &I::getParamNumY, &I::getParamMin, &I::getParamMax,
                  &I::getParamDefault, &I::getParamNominal, &I::getParamStep, &I::getLevelMeter,
                  &I::getLevel100Meter, &I::getHoldLevelMeter, &I::getGRMeter, &I::setParamUInt32,
                  &I::setParamSInt32, &I::setParamFloat, &I::setParamBool, &I::setParamString,
                  &I::setParamBinary, &I::getLocalDateTime),
            16);
    }
    {
        using I = IPlayerAccessor_V1;
        // Unlike the other accessors, this table has nothing in front of its first listed
        // operation. The three reserved slots put createSubThread at 24.
        expectConsecutive(slots(&I::playerReserved1, &I::playerReserved2, &I::playerReserved3,
                                &I::createSubThread, &I::deleteSubThread, &I::resumeSubThread,
                                &I::waitForSubThread, &I::componentFileOpen, &I::componentFileClose,
                                &I::componentFileRead, &I::componentFileWrite, &I::componentFileSeek,
                                &I::componentFileGetSize, &I::fixedComponentEvent, &I::componentLog),
                          0);
    }
}

TEST(Contract, FreshLogicPortRecord) {
    // The arguments are the buffer sizes of name and kindName; they differ so that a swap would
    // show.
    LogicPortInfo_V1 r(49, 17);
    EXPECT_STREQ(r.name.toString(), "");
    EXPECT_EQ(r.name.getAllocatedMemorySize(), 49u);
    EXPECT_STREQ(r.kindName.toString(), "");
    EXPECT_EQ(r.kindName.getAllocatedMemorySize(), 17u);
    EXPECT_EQ(r.dataType, 0u);
    EXPECT_EQ(r.min.type(), VariantType::Invalid);
    EXPECT_EQ(r.max.type(), VariantType::Invalid);
    // A value without a type holds no memory of its own, whereas the two strings have their
    // buffers from the start.
    EXPECT_EQ(r.min.getAllocatedMemorySize(), 0u);
    // The resolution starts at 1, unlike dataType, which starts at 0.
    EXPECT_EQ(r.resolution, 1u);
}
