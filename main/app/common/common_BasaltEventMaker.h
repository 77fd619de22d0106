// Builds the name and parameter text of every event of the unit link, both directions.
#ifndef COMMON_BASALTEVENTMAKER_H
#define COMMON_BASALTEVENTMAKER_H

#include "comctrl_UnitComponent.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "ossupport_DateTime.h"

#include <string>

namespace BASALT {

class SyncStatusInfo;

// Each operation assigns the name, empties the text and appends its pairs in order; it answers
// 0, or 0x80000000 as soon as a pair is refused (over its length limit, a key the encoder
// refuses, an absent text or value), the name then assigned and the text holding the pairs
// completed. Callers send an event only on success. PIN inputs leave only as their digest.
class BasaltEventMaker {
public:
    static constexpr uint32 kFailure = 0x80000000u;

    enum ClientType : uint32 { CLIENT_EDITOR = 0, CLIENT_EXPLORER = 1, CLIENT_VELUM = 2 };

    // ---- The editor side's requests and notifications. ----
    [[nodiscard]] static uint32 keepAliveEvent(std::string& name, std::string& text);
    // The library counts are not sent.
    [[nodiscard]] static uint32 notifyDirSyncStatus(std::string& name, std::string& text, const SyncStatusInfo& info);
    // "LOCALID" carries remoteId and "REMOTEID" localId, each named from the receiver's side,
    // and each only when its id is below 0x80000000. HASH only when hash is valid;
    // "IGNOREHASH" and "ADDITIONALPIN" (a text) only when ignoreHash is not 0.
    [[nodiscard]] static uint32 setClientType(std::string& name, std::string& text, ClientType type,
                                              ComControl::SyncDirection direction, const char* reason,
                                              const HVariant& pin, const HVariant& additionalPin,
                                              const HVariant& hash, uint16 udpPort, uint16 ignoreHash, uint32 localId,
                                              uint32 remoteId);
    [[nodiscard]] static uint32 clearClientTypeEvent(std::string& name, std::string& text);
    [[nodiscard]] static uint32 applyConfigEvent(std::string& name, std::string& text);
    [[nodiscard]] static uint32 abortSynchronize(std::string& name, std::string& text);
    [[nodiscard]] static uint32 setMeterRequest(std::string& name, std::string& text, uint8 cycle, uint16 component);
    [[nodiscard]] static uint32 resetPeakHold(std::string& name, std::string& text);
    [[nodiscard]] static uint32 setAdminPIN(std::string& name, std::string& text, const HVariant& oldPin,
                                            const HVariant& newPin, const HVariant& security);
    [[nodiscard]] static uint32 getAdminPIN(std::string& name, std::string& text, const HVariant& pin);
    [[nodiscard]] static uint32 checkAdminPIN(std::string& name, std::string& text, const HVariant& pin,
                                              const HVariant& action);
    [[nodiscard]] static uint32 identifyRequest(std::string& name, std::string& text);
    [[nodiscard]] static uint32 luxIdentifyRequest(std::string& name, std::string& text, uint32 id);
    [[nodiscard]] static uint32 simulationGpiOutRequest(std::string& name, std::string& text, uint32 channel,
                                                        uint32 value);
    [[nodiscard]] static uint32 firmwareUpdate(std::string& name, std::string& text, const HVariant& pin);
    [[nodiscard]] static uint32 initialize(std::string& name, std::string& text, const HVariant& pin,
                                           uint32 ipSetting, uint32 deviceInfo, uint32 dante, uint32 storage);
    [[nodiscard]] static uint32 rebootRequest(std::string& name, std::string& text);
    [[nodiscard]] static uint32 setNetworkSetting(std::string& name, std::string& text, uint32 unitId,
                                                  const char* ipMode, const char* staticIp, const char* netmask,
                                                  const char* gateway);
    [[nodiscard]] static uint32 setUnitID(std::string& name, std::string& text, uint32 unitId);
    [[nodiscard]] static uint32 setIPSetting(std::string& name, std::string& text, const char* krvIpMode,
                                             const char* krvStaticIp, const char* krvNetmask, const char* krvGateway,
                                             const char* krvDns, uint32 krvGatewayAuto, const char* deviceIpMode,
                                             const char* deviceStaticIp, const char* deviceNetmask,
                                             const char* deviceGateway, const char* deviceDns,
                                             uint32 deviceGatewayAuto, const char* danteIpMode,
                                             const char* danteStaticIp, const char* danteNetmask);
    [[nodiscard]] static uint32 getClockRequest(std::string& name, std::string& text);
    // The date and time fields are the host's UTC at the call.
    [[nodiscard]] static uint32 setClockRequest(std::string& name, std::string& text, uint32 ntpOn, uint32 ntpType,
                                                const char* hostAddress, const char* ipAddress, const char* cityName,
                                                int32 offset);
    [[nodiscard]] static uint32 setDSTRequest(std::string& name, std::string& text, const OSSUPPORT::DstInfo& dst);
    [[nodiscard]] static uint32 recallSnapshotEvent(std::string& name, std::string& text, const char* handle,
                                                    uint32 number);
    [[nodiscard]] static uint32 notifySnapshotEvent(std::string& name, std::string& text, const char* operation,
                                                    const char* handle, uint32 number);
    [[nodiscard]] static uint32 recallPresetEvent(std::string& name, std::string& text, uint32 componentId,
                                                  const char* presetType, uint32 number);
    [[nodiscard]] static uint32 notifyPresetEvent(std::string& name, std::string& text, const char* operation,
                                                  uint32 componentId, const char* presetType, uint32 number);
    [[nodiscard]] static uint32 recallSceneNTVEvent(std::string& name, std::string& text, uint32 componentId,
                                                    const char* category, const char* number);
    // "Play" with number 0 names no song: both strings are emptied and it fails.
    [[nodiscard]] static uint32 setSDPlayEvent(std::string& name, std::string& text, const char* operation,
                                               uint32 number, bool stopForce);

    // ---- What a unit sends; nothing here calls these, the handlers read this form. ----
    // A blank always follows RESULT, HASH (when valid) after it.
    [[nodiscard]] static uint32 onSetClientType(std::string& name, std::string& text, const HVariant& direction,
                                                const HVariant& reason, const HVariant& result, const HVariant& hash);
    [[nodiscard]] static uint32 onApplyConfig(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 onSyncAborted(std::string& name, std::string& text);
    [[nodiscard]] static uint32 onSynchronized(std::string& name, std::string& text);
    // The admin answers carry the digest of the result word, which must be binary.
    [[nodiscard]] static uint32 reSetAdminPIN(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 reGetAdminPIN(std::string& name, std::string& text, const HVariant& result,
                                              const HVariant& security);
    [[nodiscard]] static uint32 onCheckAdminPIN(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 reFirmwareUpdate(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 firmwareUpdateStatus(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 reInitialize(std::string& name, std::string& text, const HVariant& result);
    // The date and time fields are the host's local time at the call.
    [[nodiscard]] static uint32 reGetClock(std::string& name, std::string& text);
    [[nodiscard]] static uint32 reSetClock(std::string& name, std::string& text, const HVariant& result);
    [[nodiscard]] static uint32 reSetDST(std::string& name, std::string& text, const HVariant& result);
    // Leaves both strings untouched when id or message is absent.
    [[nodiscard]] static uint32 onSetWarningMessage(std::string& name, std::string& text, const char* id,
                                                    uint32 number, const char* message, const char* type,
                                                    const char* url, uint32 onOff);
};

}  // namespace BASALT

#endif  // COMMON_BASALTEVENTMAKER_H
