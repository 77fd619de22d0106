// The event executor: runs the unit's answers and the unit-side requests; here its PIN digest.
#ifndef COMMON_BASALTEVENTEXECUTOR_H
#define COMMON_BASALTEVENTEXECUTOR_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>
#include <string_view>

namespace BASALT {

// Handlers take the user id the event messenger was registered with and the event's parameter
// text (never null), and answer 0, or 0x80000000 when the peer must get no answer. Per-slot
// handlers work on slot = user id - 16 and refuse user ids outside 16..30 before reading.
// Every value in a parameter text is the peer's: it is checked where it is read, and secrets
// in it (PINs, their digests) are never logged.
class BasaltEventExecutor {
public:
    static constexpr uint32 kFailure = 0x80000000u;
    static constexpr uint32 kFirstUserId = 16;
    static constexpr uint32 kLastUserId = 30;

    // The 16-byte MD5 digest (a binary value) of the value's binary form followed by the
    // "Profile" session key's, read at the call; without a readable key, of the value alone.
    // PINs travel and are stored only as this digest.
    [[nodiscard]] static HVariant scrambledHash(const HVariant& value);
    // A 32-bit number or float: its 4 bytes in host order; a text: its characters; a binary
    // value: its bytes; anything else: nothing.
    [[nodiscard]] static std::string convertToBinary(const HVariant& value);

    // ---- What a unit sends: answers and notifications (the editor side's handlers). ----
    [[nodiscard]] static uint32 keepAlive(uint32 userId, const char* text, bool server);
    // Stores the unit's counts as the slot's "DirSyncFrom" record.
    [[nodiscard]] static uint32 notifyDirSyncStatus(uint32 userId, const char* text, bool server);
    [[nodiscard]] static uint32 reSetAdminPIN(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reGetAdminPIN(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reCheckAdminPIN(uint32 userId, const char* text);
    // announcedReason: the reason the Sync thread sent with "SetClientType". Only an answer
    // that echoes it may start "DeviceControl"'s preparation, since the reason chooses which
    // of its executions runs (an erase among them).
    [[nodiscard]] static uint32 resultSetClientType(uint32 userId, const char* text, bool& noHash,
                                                    std::string_view announcedReason);
    [[nodiscard]] static uint32 resultApplyConfig(uint32 userId, const char* text, bool& ok);
    [[nodiscard]] static uint32 identifyFromServer(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reFirmwareUpdate(uint32 userId, const char* text);
    [[nodiscard]] static uint32 firmwareUpdateStatus(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reInitialize(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reGetClock(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reSetClock(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reSetDST(uint32 userId, const char* text);
    // The facade's result.
    [[nodiscard]] static uint32 recallSnapshot(uint32 userId, const char* text);
    [[nodiscard]] static uint32 onSetWarningMessage(uint32 userId, const char* text);

    // ---- What an editor sends to a unit (the unit side's handlers; nothing here routes
    // them). Defined in common_BasaltEventExecutor_Requests.cpp. ----
    // The slot outputs are written (0 when out of range) before the user id is checked.
    [[nodiscard]] static uint32 setClientType(uint32 userId, const char* text, unsigned& slot,
                                              unsigned short& udpPort, unsigned& localId, unsigned& remoteId);
    [[nodiscard]] static uint32 clearClientType(uint32 userId, const char* text);
    [[nodiscard]] static uint32 abortSynchronize(uint32 userId, const char* text, unsigned& slot);
    [[nodiscard]] static uint32 setApplyConfig(uint32 userId, const char* text);
    [[nodiscard]] static uint32 meterRequest(uint32 userId, const char* text, unsigned& slot,
                                             unsigned short& component, unsigned char& cycle);
    [[nodiscard]] static uint32 resetPeakHold(uint32 userId, const char* text);
    [[nodiscard]] static uint32 setAdminPIN(uint32 userId, const char* text);
    [[nodiscard]] static uint32 getAdminPIN(uint32 userId, const char* text);
    [[nodiscard]] static uint32 checkAdminPIN(uint32 userId, const char* text);
    [[nodiscard]] static uint32 identifyFromClient(uint32 userId, const char* text);
    [[nodiscard]] static uint32 luxIdentify(uint32 userId, const char* text);
    [[nodiscard]] static uint32 simulation(uint32 userId, const char* text);
    [[nodiscard]] static uint32 firmwareUpdate(uint32 userId, const char* text);
    [[nodiscard]] static uint32 initialize(uint32 userId, const char* text);
    [[nodiscard]] static uint32 reboot(uint32 userId, const char* text);
    [[nodiscard]] static uint32 SetNetworkSetting(uint32 userId, const char* text);
    [[nodiscard]] static uint32 SetUnitID(uint32 userId, const char* text);
    [[nodiscard]] static uint32 SetIPSetting(uint32 userId, const char* text);
    [[nodiscard]] static uint32 getClock(uint32 userId, const char* text);
    [[nodiscard]] static uint32 setClock(uint32 userId, const char* text);
    [[nodiscard]] static uint32 setDST(uint32 userId, const char* text);
    [[nodiscard]] static uint32 notifySnapshot(uint32 userId, const char* text);
    [[nodiscard]] static uint32 recallPreset(uint32 userId, const char* text);
    [[nodiscard]] static uint32 notifyPreset(uint32 userId, const char* text);
    [[nodiscard]] static uint32 recallSceneNTV(uint32 userId, const char* text);
    [[nodiscard]] static uint32 setSDPlay(uint32 userId, const char* text);
    // 1 when a further client of this type may register, else 0.
    [[nodiscard]] static unsigned multiAccessCheck(const HVariant& type);
};

}  // namespace BASALT

#endif  // COMMON_BASALTEVENTEXECUTOR_H
