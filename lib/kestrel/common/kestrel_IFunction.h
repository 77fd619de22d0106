// The five component function interfaces: each begins with IUnknown's operations and the component
// type's 25 queries; the per-instance ones then add the instance's port queries.
#ifndef KESTREL_IFUNCTION_H
#define KESTREL_IFUNCTION_H

#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"
#include "kestrel_IComponentInfo.h"
#include "kestrel_IDataBaseAccessor.h"
#include "kestrel_ILogicComponentAccessor.h"
#include "kestrel_IManagerAccessor.h"
#include "kestrel_IPlayerAccessor.h"
#include "kestrel_IUnknown.h"
#include "kestrel_VariantType.h"

namespace KESTREL {

// The common prefix: the queries of IComponentInfo, same order, arguments and results.
class IComponentFunction : public IUnknown {
public:
    // Entries 3 to 27 of the function table: IUnknown's three take 0 to 2 and have no virtual
    // destructor in front. The class does not derive from IComponentInfo, so the two lists are
    // kept equal by hand; inserting, removing or reordering a query here moves every later entry
    // in all five interfaces below. IComponentInfo also starts with a virtual destructor, so a
    // pointer to one can't be cast to the other even though the queries match.
    virtual uint32 getRequiredSystemVersion() const = 0;
    virtual const char* getComponentName() const = 0;
    virtual uint32 getComponentMajorVersion() const = 0;
    virtual uint32 getComponentMinorVersion() const = 0;
    virtual uint32 getComponentRevision() const = 0;
    virtual uint32 getMinX() const = 0;
    virtual uint32 getMinY() const = 0;
    virtual uint32 getMaxX() const = 0;
    virtual uint32 getMaxY() const = 0;
    // Takes both counts together, so a component can refuse a combination whose numX and numY each
    // lie within the separate limits above.
    virtual bool isNumXYValid(uint32 numX, uint32 numY) const = 0;
    // The caller receives a pointer to const entries rather than a copy, and the interface has no
    // operation for handing the table back.
    virtual uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const = 0;
    virtual uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const = 0;
    // From here on the queries get the instance as arguments, so they can be asked about a size
    // before an object for that instance exists.
    virtual uint32 calcNumInPort(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumOutPort(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumInPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 calcNumOutPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const = 0;
    virtual uint32 getInPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                                      uint32& count) const = 0;
    virtual uint32 getOutPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                                       uint32& count) const = 0;
    // The terminator counts toward bufferSize: a size of 8 leaves room for at most 7 characters of
    // text.
    virtual uint32 calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                       uint32 bufferSize) const = 0;
    virtual uint32 calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                        uint32 bufferSize) const = 0;
    virtual uint32 calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                      uint32 bufferSize) const = 0;
    virtual uint32 calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                       uint32 bufferSize) const = 0;
    // Yields a location instead of text: address, x and y have the form that getParamString of the
    // accessors takes, so the name itself is read in a second step.
    virtual uint32 calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                  uint32& address, uint32& x, uint32& y) const = 0;
    virtual uint32 calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                                   uint32& address, uint32& x, uint32& y) const = 0;
    // The return value is the figure itself, so a caller can't tell a missing value from a real
    // usage of 0.
    virtual uint32 calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName,
                                     uint32 fsHz, uint32 numSamplePerFrame, const char* key) const = 0;

protected:
    // Protected and non-virtual: it adds no table entry between the queries and those of a derived
    // interface, and code outside the hierarchy can't delete through this type. Making it virtual
    // would shift everything that follows.
    ~IComponentFunction() = default;
};

// The per-instance block: the queries above for the object's own instance.
class IInstanceFunction : public IComponentFunction {
public:
    // Entries 28 to 38. The arguments uniqID, numX and numY drop out because the four interfaces
    // built on this one receive them in initialize, which therefore has to come first. The two
    // port info tables have no short form here; for those a caller passes getUniqID, getNumX and
    // getNumY to the queries of the common prefix.
    virtual uint32 getNumInPort() const = 0;
    virtual uint32 getNumOutPort() const = 0;
    virtual uint32 getNumInPortForAudioProcess() const = 0;
    virtual uint32 getNumOutPortForAudioProcess() const = 0;
    virtual uint32 getFixedInPortName(uint32 port, char* buffer, uint32 bufferSize) const = 0;
    virtual uint32 getFixedOutPortName(uint32 port, char* buffer, uint32 bufferSize) const = 0;
    virtual uint32 getInPortIDString(uint32 port, char* buffer, uint32 bufferSize) const = 0;
    virtual uint32 getOutPortIDString(uint32 port, char* buffer, uint32 bufferSize) const = 0;
    virtual uint32 getUserInPortNameParamAddress(uint32 port, uint32& address, uint32& x,
                                                 uint32& y) const = 0;
    virtual uint32 getUserOutPortNameParamAddress(uint32 port, uint32& address, uint32& x,
                                                  uint32& y) const = 0;
    virtual uint32 getResourceUsage(const char* dspName, uint32 fsHz, uint32 numSamplePerFrame,
                                    const char* key) const = 0;

protected:
    ~IInstanceFunction() = default;
};

// The parameter description of a component type.
class IParamInfoFunction_V1 : public IComponentFunction {
public:
    // No uniqID or size is passed, since the object describes the type and not one instance. The
    // procedures further down get at an instance through their db argument instead.
    virtual uint32 initialize(IManagerAccessor_V1& accessor) = 0;
    virtual uint32 finalize() = 0;
    virtual const IComponentInfo* getComponentInfo() const = 0;
    virtual uint32 onInitialize() = 0;
    virtual uint32 onFinalize() = 0;
    virtual const char* getParamDescripterJSON() const = 0;
    // The five flags pair in order with the five procedures below. A component that implements a
    // procedure has to answer true here as well, or a caller that asks first will pass it by.
    virtual bool supportGetParamAttrProxyProc() const = 0;
    virtual bool supportGetValueRangeProc() const = 0;
    virtual bool supportGetDefaultValueProc() const = 0;
    virtual bool supportCheckSetParamProc() const = 0;
    virtual bool supportLinkParamProc() const = 0;
    // attribute: bit 0 private, bit 1 read-only; comes in as the element's current attribute.
    virtual uint32 getParamAttrProxyProc(IDataBaseAccessor_V1& db, uint32 address, uint32 x, uint32 y,
                                         uint32& attribute) const = 0;
    // Works per element: x and y are given, whereas getParamMin and getParamMax of the accessors
    // take the address alone and so give one range for the whole parameter.
    virtual uint32 getValueRangeProc(IDataBaseAccessor_V1& db, uint32 address, uint32 x, uint32 y,
                                     VariantType& min, VariantType& max) const = 0;
    virtual uint32 getDefaultValueProc(IDataBaseAccessor_V1& db, uint32 address, uint32 x, uint32 y,
                                       VariantType& value) const = 0;
    // A failure with bit 0 set disables the write, with bit 1 set denies access.
    virtual uint32 checkSetParamProc(IDataBaseAccessor_V1& db, uint32 address, uint32 x, uint32 y,
                                     VariantType const& value1, VariantType const& value2) const = 0;
    // The method is const, so it can't keep results in ordinary members, but db is writable:
    // through its setters the procedure can change other parameters of the same component.
    virtual uint32 linkParamProc(IDataBaseAccessor_V1& db, uint32 address, uint32 x, uint32 y,
                                 VariantType const& value1, VariantType const& value2) const = 0;
    // Declared after all operations on purpose of layout: compilers differ in how many table
    // entries a virtual destructor takes, and at the end that number can't move an operation. The
    // same holds for the four interfaces below.
    virtual ~IParamInfoFunction_V1() = default;
};

// The audio ports of one instance and how signal flows through it.
class ISignalFlowFunction_V1 : public IInstanceFunction {
public:
    // Upper 16 bits 0x8000: no signal; lowest byte nonzero: signal can flow between the two ports.
    using PortStatus = uint32;

    // Entry 39, directly after the per-instance block.
    virtual uint32 initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY) = 0;
    virtual uint32 finalize() = 0;
    virtual uint32 getUniqID() const = 0;
    virtual uint32 getNumX() const = 0;
    virtual uint32 getNumY() const = 0;
    virtual const IComponentInfo* getComponentInfo() const = 0;
    virtual uint32 onInitialize() = 0;
    virtual uint32 onFinalize() = 0;
    // Decided by address alone, so the answer covers all elements of the parameter;
    // isParamForLogic in the logic interface also looks at x and y.
    virtual bool isParamForPortStatus(uint32 address) const = 0;
    // The caller supplies the status array. An entry of 0x80000000 reads as no signal, 0x00000001
    // as signal can flow; 0x00000100 says neither, because its lowest byte is 0 and its upper half
    // is not 0x8000.
    virtual uint32 getSimulatedUpstreamPortStatus(uint32 outPort, uint32 flag, PortStatus* status,
                                                  uint32 count) const = 0;
    virtual uint32 getSimulatedDownstreamPortStatus(uint32 inPort, uint32 flag, PortStatus* status,
                                                    uint32 count) const = 0;
    virtual ~ISignalFlowFunction_V1() = default;
};
// Arrays of this type pass between the two sides, which must agree that entry 1 starts at byte 4;
// another width would misplace every entry after the first.
static_assert(sizeof(ISignalFlowFunction_V1::PortStatus) == 4);

// The logic ports and logic processing of one instance.
class ILogicControlFunction_V1 : public IInstanceFunction {
public:
    // The accessor comes by reference, but LogicControlFunctionBase keeps its address, so the
    // object has to stay alive until finalize has returned.
    virtual uint32 initialize(ILogicComponentAccessor_V1& accessor, uint32 uniqID, uint32 numX,
                              uint32 numY) = 0;
    virtual uint32 finalize() = 0;
    virtual uint32 getUniqID() const = 0;
    virtual uint32 getNumX() const = 0;
    virtual uint32 getNumY() const = 0;
    virtual const IComponentInfo* getComponentInfo() const = 0;
    virtual uint32 onInitialize() = 0;
    virtual uint32 onFinalize() = 0;
    virtual uint32 getLogicControlInfo(uint8& hasLogic, uint32& intervalMs) const = 0;
    virtual uint32 getLogicInPortNum() const = 0;
    virtual uint32 getLogicOutPortNum() const = 0;
    // The caller owns the array; getLogicInPortNum tells beforehand how many entries it needs.
    virtual uint32 getLogicInPortInfo(LogicPortInfo_V1* info, uint32 count) const = 0;
    virtual uint32 getLogicOutPortInfo(LogicPortInfo_V1* info, uint32 count) const = 0;
    // Has the argument list of the accessors' sendMessage without the leading uniqID, so the
    // receiver is not told a uniqID unless the sender puts one into the values.
    virtual uint32 receiveMessage(const char* name, uint32 value1, uint32 value2,
                                  VariantType const& value) = 0;
    virtual bool isParamForLogic(uint32 address, uint32 x, uint32 y) const = 0;
    // runState: 0 initial, 1 triggered, 2 periodic.
    virtual uint32 processLogic(uint32 nowMs, uint32 runState) = 0;
    virtual ~ILogicControlFunction_V1() = default;
};

// The coefficient calculation of one instance, on the host side.
class ICalcCoefFunction_V1 : public IInstanceFunction {
public:
    // Of the values given here, fsHz is the one with an operation for changing it later,
    // changeFsHz. A different DSP type, sample type or frame size has to come through initialize.
    virtual uint32 initialize(IManagerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY,
                              uint32 dspType, uint32 sampleType, uint32 numSamplePerFrame, uint32 fsHz) = 0;
    virtual uint32 finalize() = 0;
    // Splits from onChangeFsHz in the same way as initialize from onInitialize; in
    // LogicControlFunctionBase the first of such a pair stores the values and then calls the
    // second.
    virtual uint32 changeFsHz(uint32 fsHz) = 0;
    virtual uint32 getUniqID() const = 0;
    virtual uint32 getNumX() const = 0;
    virtual uint32 getNumY() const = 0;
    virtual uint32 getDSPType() const = 0;
    virtual uint32 getSampleType() const = 0;
    virtual uint32 getNumSamplePerFrame() const = 0;
    virtual uint32 getFsHz() const = 0;
    virtual const IComponentInfo* getComponentInfo() const = 0;
    // 0xFFFFFFFF: onTimerRun is never called.
    virtual uint32 getTimerIntervalMs() = 0;
    virtual uint32 onInitialize() = 0;
    virtual uint32 onFinalize() = 0;
    virtual uint32 onChangeFsHz(uint32 fsHz) = 0;
    // Tells which element changed but not its new value; the component reads that through the
    // accessor it got in initialize.
    virtual uint32 onParamChange(uint32 address, uint32 x, uint32 y) = 0;
    virtual uint32 onStart() = 0;
    // A 32-bit millisecond count spans about 49.7 days. Elapsed time taken by unsigned subtraction
    // stays right across a wrap: 5 - 0xFFFFFFFB gives 10, while comparing the two directly would
    // put them in the wrong order.
    virtual uint32 onTimerRun(uint32 nowMs, uint32 first) = 0;
    virtual uint32 receiveMessage(const char* name, uint32 value1, uint32 value2,
                                  VariantType const& value) = 0;
    virtual ~ICalcCoefFunction_V1() = default;
};

// The audio processing of one instance, on the DSP player side.
class IAudioProcessFunction_V1 : public IInstanceFunction {
public:
    // Same arguments as for the coefficient calculation except the accessor: IPlayerAccessor_V1
    // offers threads, files, events and logging but no parameter, coefficient or meter access.
    virtual uint32 initialize(IPlayerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY,
                              uint32 dspType, uint32 sampleType, uint32 numSamplePerFrame, uint32 fsHz) = 0;
    virtual uint32 finalize() = 0;
    virtual uint32 changeFsHz(uint32 fsHz) = 0;
    virtual uint32 getUniqID() const = 0;
    virtual uint32 getNumX() const = 0;
    virtual uint32 getNumY() const = 0;
    virtual uint32 getDSPType() const = 0;
    virtual uint32 getSampleType() const = 0;
    virtual uint32 getNumSamplePerFrame() const = 0;
    virtual uint32 getFsHz() const = 0;
    virtual const IComponentInfo* getComponentInfo() const = 0;
    virtual uint32 onInitialize() = 0;
    virtual uint32 onFinalize() = 0;
    virtual uint32 onChangeFsHz(uint32 fsHz) = 0;
    // Player-side processing that nothing in this system calls.
    virtual uint32 audioProcessReserved1() = 0;
    // The reserved operations still occupy entries in the table, so they can't be dropped without
    // moving what follows.
    virtual uint32 audioProcessReserved2() = 0;
    virtual uint32 audioProcessReserved3() = 0;
    virtual ~IAudioProcessFunction_V1() = default;
};

} // namespace KESTREL

#endif // KESTREL_IFUNCTION_H
