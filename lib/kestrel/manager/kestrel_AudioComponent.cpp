#include "kestrel_AudioComponent.h"

#include "hlib_cfg.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSource = "lib/kestrel/manager/kestrel_AudioComponent";
// Port counts from this on are not believed.
constexpr uint32 kPortLimit = 65535;
constexpr uint32 kNoSignal = 0x80000000u;
const char kSpecial[] = ":Special";
const char kFallbackDsp[] = "KRVa CPU";

const std::string& textAt(const std::vector<std::string>& table, uint32 port) {
    static const std::string empty;
    return port < table.size() ? table[port] : empty;
}

// The first port whose text is exactly the given one; count when none (or for empty text).
uint32 portNoOf(const std::vector<std::string>& table, const std::string& text, uint32 count) {
    if (text.empty()) return count;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == text) return static_cast<uint32>(i);
    return count;
}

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
      lastTimerRunMs(0), timerStarted(false), playerStrategy(nullptr), signalFlowSubscribed(false) {}

AudioComponent::~AudioComponent() = default;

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
}

uint32 AudioComponent::subscribeSignalFlow(bool on) {
    signalFlowSubscribed = on;
    return HLIB_OK;
}

std::string AudioComponent::getFixedInPortName(uint32 port) const { return textAt(fixedInPortNames, port); }
std::string AudioComponent::getFixedOutPortName(uint32 port) const { return textAt(fixedOutPortNames, port); }
std::string AudioComponent::getInPortIDString(uint32 port) const { return textAt(inPortIDStrings, port); }
std::string AudioComponent::getOutPortIDString(uint32 port) const { return textAt(outPortIDStrings, port); }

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

std::vector<int16> AudioComponent::getSimulatedUpstreamPortLevels(uint32 outPort, bool flag) const {
    if (signalFlowFunction == nullptr) return std::vector<int16>(numInPort, SignalLevel_MinusInf);
    if (outPort >= numOutPort || numInPort >= kPortLimit) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return {};
    }
    std::vector<ISignalFlowFunction_V1::PortStatus> status(numInPort, kNoSignal);
    if (HLIB_FAILED(signalFlowFunction->getSimulatedUpstreamPortStatus(outPort, flag, status.data(), numInPort))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return {};
    }
    std::vector<int16> levels;
    levels.reserve(numInPort);
    for (uint32 s : status) levels.push_back((s >> 16) == 0x8000 ? SignalLevel_MinusInf : 0);
    return levels;
}

std::vector<int16> AudioComponent::getSimulatedDownstreamPortLevels(uint32 inPort, bool flag) const {
    if (signalFlowFunction == nullptr) return std::vector<int16>(numOutPort, SignalLevel_MinusInf);
    if (inPort >= numInPort || numOutPort >= kPortLimit) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return {};
    }
    std::vector<ISignalFlowFunction_V1::PortStatus> status(numOutPort, kNoSignal);
    if (HLIB_FAILED(signalFlowFunction->getSimulatedDownstreamPortStatus(inPort, flag, status.data(), numOutPort))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return {};
    }
    std::vector<int16> levels;
    levels.reserve(numOutPort);
    for (uint32 s : status) levels.push_back((s >> 16) == 0x8000 ? SignalLevel_MinusInf : 0);
    return levels;
}

namespace {

// Exactly one status with signal (a non-zero low byte): its index; otherwise count.
bool uniqueCarrier(const std::vector<ISignalFlowFunction_V1::PortStatus>& status, uint32 count, uint32& port) {
    port = count;
    for (uint32 i = 0; i < status.size(); ++i) {
        if ((status[i] & 0xFF) == 0) continue;
        if (port != count) {
            port = count;
            return false;
        }
        port = i;
    }
    return port != count;
}

} // namespace

bool AudioComponent::existUniqueUpstreamPortSignalCanFlow(uint32 outPort, uint32& inPort) const {
    inPort = numInPort;
    if (signalFlowFunction == nullptr) return false;
    if (outPort >= numOutPort || numInPort >= kPortLimit) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    std::vector<ISignalFlowFunction_V1::PortStatus> status(numInPort, kNoSignal);
    if (HLIB_FAILED(signalFlowFunction->getSimulatedUpstreamPortStatus(outPort, 0, status.data(), numInPort))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    return uniqueCarrier(status, numInPort, inPort);
}

bool AudioComponent::existUniqueDownstreamPortSignalCanFlow(uint32 inPort, uint32& outPort) const {
    outPort = numOutPort;
    if (signalFlowFunction == nullptr) return false;
    if (inPort >= numInPort || numOutPort >= kPortLimit) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    std::vector<ISignalFlowFunction_V1::PortStatus> status(numOutPort, kNoSignal);
    if (HLIB_FAILED(signalFlowFunction->getSimulatedDownstreamPortStatus(inPort, 0, status.data(), numOutPort))) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return false;
    }
    return uniqueCarrier(status, numOutPort, outPort);
}

uint32 AudioComponent::getResourceUsage(const char* dspName, uint32 fsHz, uint32 numSamplePerFrame,
                                        const char* key) const {
    if (paramInfoFunction == nullptr) return 0;
    uint32 r = paramInfoFunction->calcResourceUsage(uniqID, numX, numY, dspName, fsHz, numSamplePerFrame, key);
    if (r != 0) return r;
    const char* special = dspName != nullptr ? std::strstr(dspName, kSpecial) : nullptr;
    if (special != nullptr) {
        std::string base(dspName, static_cast<size_t>(special - dspName));
        r = paramInfoFunction->calcResourceUsage(uniqID, numX, numY, base.c_str(), fsHz, numSamplePerFrame, key);
        if (r != 0) return r;
    }
    return paramInfoFunction->calcResourceUsage(uniqID, numX, numY, kFallbackDsp, fsHz, numSamplePerFrame, key);
}

NullAudioComponent::NullAudioComponent() = default;
NullAudioComponent::~NullAudioComponent() = default;

NullAudioComponent& NullAudioComponent::getNullObject() {
    static NullAudioComponent instance;
    instance.resetToConstructed();
    return instance;
}

} // namespace KESTREL
