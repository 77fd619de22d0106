/*
 * Binds one component instance to the function objects its library creates, and builds around them
 * the port tables, coefficient and meter storage, accessors and logic node they work with.
 * initialize takes the functions, creates the parameter database component and leaves the
 * size-dependent half to initializePartially; finalize undoes both halves. resize keeps the
 * functions and the database component and only tears down and rebuilds the partial half. The
 * signal queries and port lookups read the counts and tables built there. While inUseByDSPThread
 * is set, finalizePartially refuses, and finalize and resize fail with it.
 */
#include "kestrel_AudioComponent.h"

#include "hlib_cfg.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "logic_LogicComponentCollection.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSource = "lib/kestrel/manager/kestrel_AudioComponent";
// Port counts from this on are not believed.
constexpr uint32 kPortLimit = 65535;
// Upper half 0x8000, which simulatedLevels reads as minus infinity, and low byte 0, which
// uniqueSignalPath reads as no signal. A port the library leaves unwritten is therefore silent to
// both.
constexpr uint32 kNoSignal = 0x80000000u;
const char kSpecial[] = ":Special";
const char kFallbackDsp[] = "KRVa CPU";

// The range is checked against the table, not the port count, because buildPortTables leaves a
// table empty when it refuses the count. The shared empty string gives the returned reference
// something lasting to point to.
const std::string& textAt(const std::vector<std::string>& table, uint32 port) {
    static const std::string empty;
    return port < table.size() ? table[port] : empty;
}

// The first port whose text is exactly the given one; count when none (or for empty text).
uint32 portNoOf(const std::vector<std::string>& table, const std::string& text, uint32 count) {
    // Ports whose name query failed are stored with empty text, so without this test an empty
    // search would find the first of them.
    if (text.empty()) return count;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == text) return static_cast<uint32>(i);
    return count;
}

// All three outputs are written even on failure, as 0. A port out of range and a port without a
// user name parameter give the same HLIB_E_FAIL.
uint32 userAddressOf(const std::vector<AudioComponent::UserPortNameParamAddress>& table, uint32 port,
                     uint32& addressIndex, uint32& x, uint32& y) {
    addressIndex = x = y = 0;
    if (port >= table.size()) return HLIB_E_FAIL;
    const AudioComponent::UserPortNameParamAddress& a = table[port];
    if (a.addressIndex == AudioComponent::UserPortNameParamAddress::INVALID_ADDRESS_INDEX) return HLIB_E_FAIL;
    addressIndex = a.addressIndex;
    x = a.x;
    y = a.y;
    return HLIB_OK;
}

} // namespace

AudioComponent::AudioComponent()
    : uniqID(kNoId), inUseByDSPThread(false), majorVersion(0), numX(0), numY(0), paramInfoFunction(nullptr),
      calcCoefFunction(nullptr), audioProcessFunction(nullptr), logicControlFunction(nullptr),
      signalFlowFunction(nullptr), numInPort(0), numOutPort(0), calcCoefManagerAccessor(nullptr),
      logicManagerAccessor(nullptr), signalFlowManagerAccessor(nullptr), timerIntervalMs(kNoTimer),
      lastTimerRunMs(0), timerStarted(false), playerStrategy(nullptr), signalFlowSubscribed(false),
      ownsParameterDBComponent(false) {}

AudioComponent::~AudioComponent() {
    (void)endUseByDSPThread();
    (void)finalize();
}

// Brings the fields back to the constructor's values. Function and accessor pointers are only
// nulled, not released or destroyed, and the logic node is not taken out of its collection, so
// this fits an instance that holds none of these, like the null object. finalize is the way to
// give them back.
void AudioComponent::resetToConstructed() {
    uniqID = kNoId;
    inUseByDSPThread = false;
    name.clear();
    majorVersion = numX = numY = 0;
    paramInfoFunction = nullptr;
    calcCoefFunction = nullptr;
    audioProcessFunction = nullptr;
    logicControlFunction = nullptr;
    signalFlowFunction = nullptr;
    numInPort = numOutPort = 0;
    fixedInPortNames.clear();
    fixedOutPortNames.clear();
    inPortIDStrings.clear();
    outPortIDStrings.clear();
    userInPortNameParamAddresses.clear();
    userOutPortNameParamAddresses.clear();
    calcCoefManagerAccessor = logicManagerAccessor = signalFlowManagerAccessor = nullptr;
    (void)coefArrays.finalize();
    coefArrayInfos.clear();
    (void)meterPool.finalize();
    timerIntervalMs = kNoTimer;
    lastTimerRunMs = 0;
    timerStarted = false;
    playerStrategy = nullptr;
    signalFlowSubscribed = false;
    logicComponent = LogicComponentImpl();
    (void)logicAccessorAdapter.finalize();
    ownsParameterDBComponent = false;
}

// Gates only the notification in onParamChangeForSignalFlow; the accessor is kept up to date
// either way. Neither finalizePartially nor finalize clears the flag, so a subscription outlives a
// resize.
uint32 AudioComponent::subscribeSignalFlow(bool on) {
    signalFlowSubscribed = on;
    return HLIB_OK;
}

std::string AudioComponent::getFixedInPortName(uint32 port) const { return textAt(fixedInPortNames, port); }
std::string AudioComponent::getFixedOutPortName(uint32 port) const { return textAt(fixedOutPortNames, port); }
std::string AudioComponent::getInPortIDString(uint32 port) const { return textAt(inPortIDStrings, port); }
std::string AudioComponent::getOutPortIDString(uint32 port) const { return textAt(outPortIDStrings, port); }

// Not found is answered with the port count, one past the last port: with 4 inputs an unknown name
// gives 4. Callers compare with the count, not with an error code.
uint32 AudioComponent::getInPortNoByName(const std::string& n) const {
    return portNoOf(fixedInPortNames, n, numInPort);
}

uint32 AudioComponent::getOutPortNoByName(const std::string& n) const {
    return portNoOf(fixedOutPortNames, n, numOutPort);
}

uint32 AudioComponent::getInPortNoByIDString(const std::string& id) const {
    return portNoOf(inPortIDStrings, id, numInPort);
}

uint32 AudioComponent::getOutPortNoByIDString(const std::string& id) const {
    return portNoOf(outPortIDStrings, id, numOutPort);
}

uint32 AudioComponent::getUserInPortNameParamAddress(uint32 port, uint32& addressIndex, uint32& x, uint32& y) const {
    return userAddressOf(userInPortNameParamAddresses, port, addressIndex, x, y);
}

uint32 AudioComponent::getUserOutPortNameParamAddress(uint32 port, uint32& addressIndex, uint32& x,
                                                      uint32& y) const {
    return userAddressOf(userOutPortNameParamAddresses, port, addressIndex, x, y);
}

// Fills status with one entry for each port on the opposite side. With 2 inputs and 6 outputs, an
// upstream query for output 5 passes the range check and returns 2 entries. The caller must have
// checked that signalFlowFunction is not null.
bool AudioComponent::portStatuses(bool upstream, uint32 port, uint32 flag,
                                  std::vector<ISignalFlowFunction_V1::PortStatus>& status) const {
    // Upstream of an output port lie the input ports, and the other way round.
    const uint32 ports = upstream ? numOutPort : numInPort;
    const uint32 other = upstream ? numInPort : numOutPort;
    // Tested before the assignment below, so an implausible count from the library never sizes the
    // vector. 65534 is the largest count let through, the same limit the port tables use.
    if (port >= ports || other >= kPortLimit) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    status.assign(other, kNoSignal);
    const uint32 r = upstream ? signalFlowFunction->getSimulatedUpstreamPortStatus(port, flag, status.data(), other)
                              : signalFlowFunction->getSimulatedDownstreamPortStatus(port, flag, status.data(), other);
    // The library may have written some entries before failing; both callers drop the vector when
    // this answers false.
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    return true;
}

// The result's size tells the cases apart. Without a signal-flow function every opposite port is
// at minus infinity; a refused port or failed query gives an empty vector; otherwise each port is
// either 0 or minus infinity.
std::vector<int16> AudioComponent::simulatedLevels(bool upstream, uint32 port, bool flag) const {
    const uint32 other = upstream ? numInPort : numOutPort;
    if (signalFlowFunction == nullptr) return std::vector<int16>(other, SignalLevel_MinusInf);
    std::vector<ISignalFlowFunction_V1::PortStatus> status;
    if (!portStatuses(upstream, port, flag, status)) return {};
    std::vector<int16> levels;
    levels.reserve(status.size());
    // Only the upper 16 bits count here: 0x80000000 gives minus infinity, 0x00000001 gives 0.
    // uniqueSignalPath looks at the low byte instead, so a status has to be right in both parts.
    for (uint32 st : status) levels.push_back((st >> 16) == 0x8000 ? SignalLevel_MinusInf : 0);
    return levels;
}

// With 4 inputs and signal on input 2 alone, otherPort becomes 2 and the answer is true. With
// signal on 1 and 3, the second find puts otherPort back to 4 and the answer is false.
bool AudioComponent::uniqueSignalPath(bool upstream, uint32 port, uint32& otherPort) const {
    const uint32 other = upstream ? numInPort : numOutPort;
    // Set before the first return, so each false answer leaves the count here, never a half-found
    // port.
    otherPort = other;
    if (signalFlowFunction == nullptr) return false;
    std::vector<ISignalFlowFunction_V1::PortStatus> status;
    if (!portStatuses(upstream, port, 0, status)) return false;
    // Exactly one port with signal (a non-zero low byte).
    for (uint32 i = 0; i < status.size(); ++i) {
        if ((status[i] & 0xFF) == 0) continue;
        if (otherPort != other) {
            otherPort = other;
            return false;
        }
        otherPort = i;
    }
    return otherPort != other;
}

std::vector<int16> AudioComponent::getSimulatedUpstreamPortLevels(uint32 outPort, bool flag) const {
    return simulatedLevels(true, outPort, flag);
}

std::vector<int16> AudioComponent::getSimulatedDownstreamPortLevels(uint32 inPort, bool flag) const {
    return simulatedLevels(false, inPort, flag);
}

bool AudioComponent::existUniqueUpstreamPortSignalCanFlow(uint32 outPort, uint32& inPort) const {
    return uniqueSignalPath(true, outPort, inPort);
}

bool AudioComponent::existUniqueDownstreamPortSignalCanFlow(uint32 inPort, uint32& outPort) const {
    return uniqueSignalPath(false, inPort, outPort);
}

// Takes the first non-zero answer from up to three names, so 0 from the library means it has no
// figure for that name. "ABC:Special" is tried whole, then as "ABC", then the fallback name is
// asked. A null name goes straight from the first try to the fallback. 0 comes back when none
// answers or there is no parameter-information function.
uint32 AudioComponent::getResourceUsage(const char* dspName, uint32 fsHz, uint32 numSamplePerFrame,
                                        const char* key) const {
    if (paramInfoFunction == nullptr) return 0;
    uint32 r = paramInfoFunction->calcResourceUsage(uniqID, numX, numY, dspName, fsHz, numSamplePerFrame, key);
    if (r != 0) return r;
    const char* special = dspName != nullptr ? std::strstr(dspName, kSpecial) : nullptr;
    if (special != nullptr) {
        // Cuts at the first ":Special" and drops whatever follows it too, so "ABC:Special2" also
        // becomes "ABC".
        std::string base(dspName, static_cast<size_t>(special - dspName));
        r = paramInfoFunction->calcResourceUsage(uniqID, numX, numY, base.c_str(), fsHz, numSamplePerFrame, key);
        if (r != 0) return r;
    }
    return paramInfoFunction->calcResourceUsage(uniqID, numX, numY, kFallbackDsp, fsHz, numSamplePerFrame, key);
}

namespace {

// Port counts from a library are believed up to this many.
constexpr uint32 kMaxPorts = 65534;
constexpr uint32 kPortTextSize = 49;
constexpr uint32 kLogicNameSize = 49;
constexpr uint32 kLogicKindSize = 17;
constexpr int32 kMeterDecayStep = -32768;
constexpr uint32 kMeterHoldMs = 1000;
constexpr uint32 kSizeRefused = 0x80000004u;

// The create function's object as the wanted interface, holding the creation reference and the
// query's; an object that does not answer the id is released at once.
template <class I> I* bindFunction(I* (*create)(), const GUID& iid) {
    if (create == nullptr) return nullptr;
    I* object = create();
    if (object == nullptr) return nullptr;
    IUnknown* answer = object->queryInterface(iid);
    if (answer == nullptr) {
        (void)object->release();
        return nullptr;
    }
    return static_cast<I*>(answer);
}

// Both of the instance's references.
template <class I> void releaseFunction(I*& f) {
    // Two releases match the two references bindFunction leaves held; a change to one needs the
    // same change in the other. The pointer is nulled afterwards, so a second call does nothing.
    if (f == nullptr) return;
    (void)f->release();
    (void)f->release();
    f = nullptr;
}

using PortTextQuery = uint32 (IParamInfoFunction_V1::*)(uint32, uint32, uint32, uint32, char*, uint32) const;
using PortAddressQuery = uint32 (IParamInfoFunction_V1::*)(uint32, uint32, uint32, uint32, uint32&, uint32&,
                                                           uint32&) const;

// The text up to the first zero byte of a zeroed 49-byte buffer; empty when the query fails.
std::string portText(const IParamInfoFunction_V1& f, PortTextQuery query, uint32 uniqID, uint32 numX, uint32 numY,
                     uint32 port) {
    // One byte longer than the size told to the query, so the text still ends in a zero when the
    // library fills all 49 bytes.
    char buffer[kPortTextSize + 1] = {};
    if (HLIB_FAILED((f.*query)(uniqID, numX, numY, port, buffer, kPortTextSize))) return std::string();
    return std::string(buffer);
}

void buildPortTables(const IParamInfoFunction_V1& f, uint32 uniqID, uint32 numX, uint32 numY, uint32 count,
                     PortTextQuery nameQuery, PortTextQuery idQuery, PortAddressQuery addressQuery,
                     std::vector<std::string>& names, std::vector<std::string>& ids,
                     std::vector<AudioComponent::UserPortNameParamAddress>& addresses) {
    names.clear();
    ids.clear();
    addresses.clear();
    // The tables stay empty for a refused count, while numInPort or numOutPort keeps the number
    // the library gave. A port number below the count is therefore no proof that a table entry
    // exists.
    if (count < 1 || count > kMaxPorts) return;
    names.reserve(count);
    ids.reserve(count);
    addresses.reserve(count);
    for (uint32 p = 0; p < count; ++p) {
        // A failed query still adds an entry, empty text here and the invalid index below.
        // Skipping it would shift later ports, since the position in all three tables is the port
        // number.
        names.push_back(portText(f, nameQuery, uniqID, numX, numY, p));
        ids.push_back(portText(f, idQuery, uniqID, numX, numY, p));
        uint32 a = 0, x = 0, y = 0;
        if (HLIB_FAILED((f.*addressQuery)(uniqID, numX, numY, p, a, x, y))) {
            addresses.push_back({AudioComponent::UserPortNameParamAddress::INVALID_ADDRESS_INDEX, 0, 0});
        } else {
            addresses.push_back({a, x, y});
        }
    }
}

using LogicPortCount = uint32 (ILogicControlFunction_V1::*)() const;
using LogicPortQuery = uint32 (ILogicControlFunction_V1::*)(LogicPortInfo_V1*, uint32) const;

std::vector<LogicCtrl::LogicPortInfo> logicPorts(const ILogicControlFunction_V1& f, LogicPortCount countOf,
                                                 LogicPortQuery query) {
    std::vector<LogicCtrl::LogicPortInfo> out;
    uint32 n = (f.*countOf)();
    // A refused count means no ports, not a failure: the logic node is still set up with an empty
    // list.
    if (n == 0 || n > kMaxPorts) return out;
    std::vector<LogicPortInfo_V1> records;
    records.reserve(n);
    // Each record is constructed with the name and kind sizes before the library is asked to fill
    // the array. The reserve above keeps records from being moved while the vector grows.
    for (uint32 i = 0; i < n; ++i) records.emplace_back(kLogicNameSize, kLogicKindSize);
    (void)(f.*query)(records.data(), n);
    (void)convertLogicPortInfoTable(out, records.data(), n);
    return out;
}

} // namespace

// Starts with finalize, so an instance can be used again for another component. A function the
// library does not offer stays null and is no failure; later steps test each one before using it.
uint32 AudioComponent::initialize(char const* componentName, uint32 major, uint32 id, uint32 nx, uint32 ny) {
    (void)finalize();
    uniqID = id;
    name = componentName != nullptr ? componentName : "";
    majorVersion = major;
    numX = nx;
    numY = ny;

    // The repository key joins name and major version: "Gain" with version 2 becomes "Gain_2".
    const std::string key = name + "_" + std::to_string(majorVersion);
    const AudioComponentDLLHandles& h = AudioComponentDLLRepository::singleton().getHandles(key.c_str());
    paramInfoFunction = bindFunction(h.createParamInfoFunction, IID_IParamInfoFunction_V1);
    calcCoefFunction = bindFunction(h.createCalcCoefFunction, IID_ICalcCoefFunction_V1);
    audioProcessFunction = bindFunction(h.createAudioProcessFunction, IID_IAudioProcessFunction_V1);
    logicControlFunction = bindFunction(h.createLogicControlFunction, IID_ILogicControlFunction_V1);
    signalFlowFunction = bindFunction(h.createSignalFlowFunction, IID_ISignalFlowFunction_V1);

    // Comes before initializePartially, whose accessors are made for this component id. If it
    // fails, ownsParameterDBComponent is still false, so the finalize below leaves alone a
    // component that someone else created under the same id.
    if (HLIB_FAILED(createComponentParameterDB(uniqID, componentName, majorVersion, numX, numY, 0))) {
        (void)finalize();
        return HLIB_E_FAIL;
    }
    // Only a component this instance created is ever destroyed by it.
    ownsParameterDBComponent = true;
    // initializePartially has already undone its own half when it fails. finalize goes over that
    // emptied half again, then destroys the database component and releases the functions.
    if (HLIB_FAILED(initializePartially())) {
        (void)finalize();
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

// Takes the caller's line so that the debug break reports the step that failed. The clean-up also
// finalizes functions whose initialize was not reached yet, so a library function has to accept
// finalize without a preceding initialize.
uint32 AudioComponent::failPartially(unsigned int line) {
    (void)hlib_cfg_dbgbrk(kSource, line);
    (void)finalizePartially();
    return HLIB_E_FAIL;
}

// Needs uniqID, numX, numY, the function pointers and the database component in place. The order
// matters: the arrays come before the accessors, which are given references to them, and the
// accessors before the functions that are initialized with them.
uint32 AudioComponent::initializePartially() {
    // Cleared first, because finalizePartially refuses while it is set and failPartially would
    // then clean up nothing.
    inUseByDSPThread = false;
    if (paramInfoFunction != nullptr) {
        const IParamInfoFunction_V1& f = *paramInfoFunction;
        // The counts are stored as the library gives them; buildPortTables and portStatuses apply
        // the limit where they use them.
        numInPort = f.calcNumInPort(uniqID, numX, numY);
        numOutPort = f.calcNumOutPort(uniqID, numX, numY);
        buildPortTables(f, uniqID, numX, numY, numInPort, &IParamInfoFunction_V1::calcFixedInPortName,
                        &IParamInfoFunction_V1::calcInPortIDString, &IParamInfoFunction_V1::calcUserInPortNameParamAddress,
                        fixedInPortNames, inPortIDStrings, userInPortNameParamAddresses);
        buildPortTables(f, uniqID, numX, numY, numOutPort, &IParamInfoFunction_V1::calcFixedOutPortName,
                        &IParamInfoFunction_V1::calcOutPortIDString,
                        &IParamInfoFunction_V1::calcUserOutPortNameParamAddress, fixedOutPortNames, outPortIDStrings,
                        userOutPortNameParamAddresses);

        const CoefArrayInfo* coefTable = nullptr;
        uint32 coefCount = 0;
        if (HLIB_FAILED(f.getCoefArrayInfoTable(coefTable, coefCount))) return failPartially(__LINE__);
        // A null table is fine with a count of 0, but with a larger count the copy below would
        // read through it.
        if (coefCount != 0 && coefTable == nullptr) return failPartially(__LINE__);
        // The entries are copied, and coefArrays is set up from the copy rather than from the
        // library's table. finalizePartially does not clear the copy, so with a count of 0 this
        // line is what drops the entries of an earlier run.
        coefArrayInfos.assign(coefTable, coefTable + coefCount);
        if (coefCount != 0 && HLIB_FAILED(coefArrays.initialize(coefArrayInfos.data(), coefCount, numX, numY)))
            return failPartially(__LINE__);

        const MeterArrayInfo* meterTable = nullptr;
        uint32 meterCount = 0;
        if (HLIB_FAILED(f.getMeterArrayInfoTable(meterTable, meterCount))) return failPartially(__LINE__);
        // With a count of 0 the pool is left uninitialized, yet the accessors below are still
        // given its three tables.
        if (meterCount != 0 && HLIB_FAILED(meterPool.initialize(meterTable, meterCount, uniqID, numX, numY,
                                                                 kMeterDecayStep, kMeterHoldMs)))
            return failPartially(__LINE__);
    }

    // The accessors are all built over the same coefficient and meter tables; only the calcCoef
    // one is made with forCalcCoef set.
    auto makeAccessor = [this](bool forCalcCoef) {
        return createManagerAccessor(uniqID, numX, numY, coefArrays, meterPool.rawMeterArrays(),
                                     meterPool.currentMeterArrays(), meterPool.holdMeterArrays(), forCalcCoef);
    };
    // The assignment runs only when the function exists, so a missing function leaves its accessor
    // null. The accessors made before a failing one are destroyed by failPartially.
    if (calcCoefFunction != nullptr && (calcCoefManagerAccessor = makeAccessor(true)) == nullptr)
        return failPartially(__LINE__);
    if (logicControlFunction != nullptr && (logicManagerAccessor = makeAccessor(false)) == nullptr)
        return failPartially(__LINE__);
    // The parameter-information function shares this accessor, so it is made for either.
    if ((signalFlowFunction != nullptr || paramInfoFunction != nullptr) &&
        (signalFlowManagerAccessor = makeAccessor(false)) == nullptr)
        return failPartially(__LINE__);

    // The adapter gets the node and the accessor first, because the function receives the adapter
    // in its initialize and may use both during that call. The node is set up only afterwards,
    // since its ports and interval are asked from the function.
    if (logicControlFunction != nullptr) {
        (void)logicAccessorAdapter.initialize(&logicComponent);
        (void)logicAccessorAdapter.setManagerAccessor(logicManagerAccessor);
        (void)logicControlFunction->initialize(logicAccessorAdapter, uniqID, numX, numY);
        // Zero beforehand, so if the query fails without writing, the component counts as having
        // no logic and no interval.
        uint8 hasLogic = 0;
        uint32 intervalMs = 0;
        (void)logicControlFunction->getLogicControlInfo(hasLogic, intervalMs);
        std::vector<LogicCtrl::LogicPortInfo> inputs, outputs;
        // Without logic the port queries are skipped, but the node is still initialized with empty
        // lists and added to the collection.
        if (hasLogic != 0) {
            inputs = logicPorts(*logicControlFunction, &ILogicControlFunction_V1::getLogicInPortNum,
                                &ILogicControlFunction_V1::getLogicInPortInfo);
            outputs = logicPorts(*logicControlFunction, &ILogicControlFunction_V1::getLogicOutPortNum,
                                 &ILogicControlFunction_V1::getLogicOutPortInfo);
        }
        if (HLIB_FAILED(logicComponent.initialize(uniqID, hasLogic != 0, inputs, outputs, intervalMs,
                                                  logicControlFunction)))
            return failPartially(__LINE__);
        // The collection is given the node's address, so the node must be taken out again before
        // it is finalized or goes away; finalizePartially does this.
        if (HLIB_FAILED(LogicCtrl::LogicComponentCollection::singleton().addComponent(&logicComponent)))
            return failPartially(__LINE__);
    }
    if (signalFlowFunction != nullptr)
        (void)signalFlowFunction->initialize(*signalFlowManagerAccessor, uniqID, numX, numY);
    // The port and table queries above ran before this call; the port queries get the id and sizes
    // as arguments instead. The accessor is not null here, because it was made for this function
    // as well.
    if (paramInfoFunction != nullptr) (void)paramInfoFunction->initialize(*signalFlowManagerAccessor);
    return HLIB_OK;
}

// Also runs on a half-built or empty instance, so each function is tested before its call. After
// it the functions, the id, the sizes and the database component are still there, which is what
// lets resize build again.
uint32 AudioComponent::finalizePartially() {
    // Refuses before anything is touched, so the instance stays whole for the DSP thread and the
    // call can be repeated after endUseByDSPThread.
    if (inUseByDSPThread) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // These two hold the signal-flow accessor from their initialize, so they are finalized while
    // it still exists. The accessors are destroyed next, and last the arrays they were given.
    if (paramInfoFunction != nullptr) (void)paramInfoFunction->finalize();
    if (signalFlowFunction != nullptr) (void)signalFlowFunction->finalize();

    // The logic function still reaches its node while it finalises, but no longer the parameters.
    (void)logicAccessorAdapter.setManagerAccessor(nullptr);
    // A node that was never set up is in no graph; an empty instance then touches no singleton,
    // so the process-wide null instance can go at exit in any order.
    if (logicComponent.uniqID() != kNoId)
        (void)LogicCtrl::LogicComponentCollection::singleton().removeComponent(&logicComponent, true);
    (void)logicComponent.finalize();
    // Follows the node's removal and finalize, because the node was given this function's pointer.
    if (logicControlFunction != nullptr) (void)logicControlFunction->finalize();
    (void)logicAccessorAdapter.finalize();

    (void)destroyManagerAccessor(signalFlowManagerAccessor);
    (void)destroyManagerAccessor(logicManagerAccessor);
    (void)destroyManagerAccessor(calcCoefManagerAccessor);
    (void)coefArrays.finalize();
    (void)meterPool.finalize();

    // initializePartially does not set the interval or the player strategy again, so after a
    // resize both have to be supplied anew.
    timerIntervalMs = kNoTimer;
    playerStrategy = nullptr;
    numInPort = numOutPort = 0;
    fixedInPortNames.clear();
    fixedOutPortNames.clear();
    inPortIDStrings.clear();
    outPortIDStrings.clear();
    userInPortNameParamAddresses.clear();
    userOutPortNameParamAddresses.clear();
    return HLIB_OK;
}

// Calling it on an empty instance has no lasting effect, which the destructor and initialize rely
// on. If the partial half refuses, the functions, id and database component are all kept, so a
// later call can finish the work.
uint32 AudioComponent::finalize() {
    if (HLIB_FAILED(finalizePartially())) return HLIB_E_FAIL;
    // Needs uniqID, so it comes before the id is cleared. The flag keeps a component created
    // elsewhere under this id from being destroyed.
    if (uniqID != kNoId && ownsParameterDBComponent) (void)destroyComponentParameterDB(uniqID);
    ownsParameterDBComponent = false;
    // Released only now, because finalizePartially still calls into the function objects.
    releaseFunction(paramInfoFunction);
    releaseFunction(calcCoefFunction);
    releaseFunction(audioProcessFunction);
    releaseFunction(logicControlFunction);
    releaseFunction(signalFlowFunction);
    uniqID = kNoId;
    name.clear();
    majorVersion = numX = numY = 0;
    return HLIB_OK;
}

// The database goes first: if it refuses the size, the instance is unchanged and the caller gets
// kSizeRefused instead of HLIB_E_FAIL. If the rebuild fails, the new sizes, functions and database
// component remain but the ports, arrays and accessors are gone.
uint32 AudioComponent::resize(uint32 nx, uint32 ny, bool keepData) {
    if (HLIB_FAILED(resizeComponentParameterDB(uniqID, nx, ny, keepData))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return kSizeRefused;
    }
    if (HLIB_FAILED(finalizePartially())) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    // Changed only after the teardown, so the old half is taken down under the sizes it was built
    // with; the rebuild reads the new ones.
    numX = nx;
    numY = ny;
    if (HLIB_FAILED(initializePartially())) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

// Must be matched by endUseByThread before finalize, which clears the id that both calls pass.
uint32 AudioComponent::beginUseByThread() { return beginUseComponentParameterDBByThread(uniqID); }

uint32 AudioComponent::endUseByThread() { return endUseComponentParameterDBByThread(uniqID); }

// Only hands the change to the logic accessor; nobody is notified, and the result is dropped in
// favour of HLIB_OK.
uint32 AudioComponent::onParamChangeForLogicControl(uint32 addressIndex, uint32 x, uint32 y) {
    (void)reflectParamChangeToManagerAccessor(logicManagerAccessor, addressIndex, x, y);
    return HLIB_OK;
}

uint32 AudioComponent::onParamChangeForSignalFlow(uint32 addressIndex, uint32 x, uint32 y) {
    // No accessor means there is neither a signal-flow nor a parameter-information function. With
    // only the latter, the accessor is still updated below, but no notification follows.
    if (signalFlowManagerAccessor == nullptr) return HLIB_OK;
    (void)reflectParamChangeToManagerAccessor(signalFlowManagerAccessor, addressIndex, x, y);
    // Comes after the accessor has been updated, so a subscriber that asks for port levels in
    // response gets them worked out from the new value.
    if (signalFlowFunction != nullptr && signalFlowFunction->isParamForPortStatus(addressIndex) &&
        signalFlowSubscribed)
        (void)notifySignalFlowParamChanged(uniqID, addressIndex, x, y);
    return HLIB_OK;
}

uint32 AudioComponent::clearAllStatusParameters() const {
    return HLIB_FAILED(clearComponentAllStatusParameters(uniqID)) ? HLIB_E_FAIL : HLIB_OK;
}

NullAudioComponent::NullAudioComponent() = default;
NullAudioComponent::~NullAudioComponent() = default;

NullAudioComponent& NullAudioComponent::getNullObject() {
    static NullAudioComponent instance;
    // Every caller shares this one object, so it is reset on each call: whatever an earlier caller
    // stored in it is gone before the next one sees it.
    instance.resetToConstructed();
    return instance;
}

} // namespace KESTREL
