// Commands to the player: one OSC message per frame (little-endian length, packet) on its
// TCP connection.
#ifndef KPCP_COMMANDSENDER_H
#define KPCP_COMMANDSENDER_H

#include "VComDefs.h"
#include "hlib_defs.h"

#include <cstddef>

namespace KPCP {

class CommandSender {
public:
    // A frame with its length field; the packet is at most this less 4.
    static constexpr std::size_t kMaxFrameSize = 65792;
    static constexpr unsigned int kSendTimeoutSec = 30;

    CommandSender() = default;
    CommandSender(const CommandSender&) = delete;
    CommandSender& operator=(const CommandSender&) = delete;

    uint32 initialize(VCOM::IVCom& connection);
    uint32 finalize();

    // One frame. 0x80000000, nothing sent, while disconnected or for a packet that is empty or
    // too large. A frame cut short on the wire ends the connection.
    [[nodiscard]] uint32 sendPacket(const unsigned char* data, std::size_t size);
    // Writes all bytes, waiting for room up to the time-out (0x80000005).
    [[nodiscard]] uint32 blockSend(const unsigned char* data, std::size_t size, unsigned int timeoutSec);

    uint32 muteOn();
    uint32 muteOff();
    uint32 changeFs(uint32 fsHz);
    uint32 setupBuffer(uint32 renderSamples);
    uint32 changeIOMode(uint32 ioMode);
    uint32 startProcessing();
    uint32 stopProcessing();
    uint32 beginConfig();
    uint32 endConfig();
    uint32 setCoef(bool lastBlock, uint32 uniqId, uint32 arrayId, uint32 byteOffset, const unsigned char* bytes,
                   uint32 byteCount);
    uint32 startMeter(uint32 interval);
    uint32 stopMeter();
    uint32 resetCpuInfo();
    uint32 shutdown();
    uint32 loopbackTest(const char* target);
    uint32 clearConfig(uint32 samplesPerFrame);
    uint32 setCoreMap(const char* audioCores, const char* calculationCores);
    uint32 addComponent(const char* name, uint32 majorVersion, uint32 uniqId, uint32 sizeX, uint32 sizeY);
    uint32 addToPlayList(uint32 playList, uint32 uniqId, uint32 preUniqId);
    uint32 connect(uint32 srcUniqId, uint32 srcPort, uint32 dstUniqId, uint32 dstPort);

private:
    // handedOver grows by the bytes the connection took, also when the send then fails.
    uint32 blockSendCounted(const unsigned char* data, std::size_t size, unsigned int timeoutSec,
                            std::size_t& handedOver);

    VCOM::IVCom* m_connection = nullptr;
};

}  // namespace KPCP

#endif  // KPCP_COMMANDSENDER_H
