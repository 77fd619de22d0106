// The event executor: runs the unit's answers and the unit-side requests; here its PIN digest.
#ifndef COMMON_BASALTEVENTEXECUTOR_H
#define COMMON_BASALTEVENTEXECUTOR_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>

namespace BASALT {

class BasaltEventExecutor {
public:
    // The 16-byte MD5 digest (a binary value) of the value's binary form followed by the
    // "Profile" session key's, read at the call; without a readable key, of the value alone.
    // PINs travel and are stored only as this digest.
    [[nodiscard]] static HVariant scrambledHash(const HVariant& value);
    // A 32-bit number or float: its 4 bytes in host order; a text: its characters; a binary
    // value: its bytes; anything else: nothing.
    [[nodiscard]] static std::string convertToBinary(const HVariant& value);

    // Requests an editor sends to a unit. Per-slot handlers take user ids 16 to 30 (slot = user
    // id - 16); each answers 0 or 0x80000000, which the requester sees as the event's answer.
    // 1 when a further client of this type may register: only one "Editor" at a time.
    [[nodiscard]] static uint32 multiAccessCheck(HVariant type);
    static uint32 setClientType(uint32 userId, const char* text, unsigned& slot, unsigned short& udpPort,
                                unsigned& localId, unsigned& remoteId);
    static uint32 clearClientType(uint32 userId, const char* text);
    static uint32 abortSynchronize(uint32 userId, const char* text, unsigned& slot);
    static uint32 setApplyConfig(uint32 userId, const char* text);
    static uint32 meterRequest(uint32 userId, const char* text, unsigned& slot, unsigned short& component,
                               unsigned char& cycle);
    static uint32 resetPeakHold(uint32 userId, const char* text);
    static uint32 setAdminPIN(uint32 userId, const char* text);
    static uint32 getAdminPIN(uint32 userId, const char* text);
    static uint32 checkAdminPIN(uint32 userId, const char* text);
    static uint32 identifyFromClient(uint32 userId, const char* text);
    static uint32 luxIdentify(uint32 userId, const char* text);
    static uint32 simulation(uint32 userId, const char* text);
    static uint32 firmwareUpdate(uint32 userId, const char* text);
    static uint32 initialize(uint32 userId, const char* text);
    // Releases the "System" thread, which ends the process.
    static uint32 reboot(uint32 userId, const char* text);
    static uint32 SetNetworkSetting(uint32 userId, const char* text);
    static uint32 SetUnitID(uint32 userId, const char* text);
    static uint32 SetIPSetting(uint32 userId, const char* text);
    static uint32 getClock(uint32 userId, const char* text);
    static uint32 setClock(uint32 userId, const char* text);
    static uint32 setDST(uint32 userId, const char* text);
    static uint32 notifySnapshot(uint32 userId, const char* text);
    static uint32 recallPreset(uint32 userId, const char* text);
    static uint32 notifyPreset(uint32 userId, const char* text);
    static uint32 recallSceneNTV(uint32 userId, const char* text);
    static uint32 setSDPlay(uint32 userId, const char* text);
};

}  // namespace BASALT

#endif  // COMMON_BASALTEVENTEXECUTOR_H
