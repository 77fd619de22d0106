/*
 * Turns player commands into OSC messages and writes each as one frame to the connection. A
 * command method lists its arguments in message order, sendMessage encodes them, and sendPacket
 * sends length field, packet and padding through blockSendCounted, which loops until the
 * connection has taken the bytes, fails or runs out of time. The connection is borrowed from
 * initialize until finalize; outside that span commands fail with 0x80000000. Nothing here locks,
 * so sends on one connection must not overlap, or the pieces of their frames would mix.
 */
#include "kpcp_CommandSender.h"

#include "dbgc_stdapi.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "kpcp_PacketEncoder.h"
#include "oswrap.h"

#include <cstring>
#include <string>
#include <vector>

namespace KPCP {

namespace {

constexpr char kSourceFile[] = "main/app/common/kpcp/kpcp_CommandSender";
constexpr uint32 kFailed = 0x80000000u;
constexpr std::size_t kMaxText = 255;

#define KPCP_LOG(...)                                     \
    do {                                                  \
        (void)hlib_cfg_devicelog_head(kSourceFile, __LINE__); \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);        \
    } while (0)

// Null becomes an empty string, so a missing text is still sent as an argument. strnlen stops
// after 255 bytes: a text of 300 characters goes out as its first 255.
HVariant text(const char* s) {
    if (s == nullptr) return HVariant(std::string());
    return HVariant(std::string(s, strnlen(s, kMaxText)));
}

}  // namespace

uint32 CommandSender::initialize(VCOM::IVCom& connection) {
    // Only the pointer is kept, so the connection must stay alive until finalize or until another
    // one is set here.
    m_connection = &connection;
    return 0;
}

uint32 CommandSender::finalize() {
    // Drops the pointer without disconnecting; ending the connection is left to its owner.
    m_connection = nullptr;
    return 0;
}

uint32 CommandSender::sendPacket(const unsigned char* data, std::size_t size) {
    // The size is widened before 4 is added, so the sum cannot wrap where size_t has 32 bits. A
    // packet of 65788 bytes just fits (65792 with its length field), 65789 is refused. As 65788 is
    // a multiple of 4, padding cannot push a frame over the limit.
    if (m_connection == nullptr || data == nullptr || size == 0 || !m_connection->isConnected() ||
        static_cast<unsigned long long>(size) + 4u > kMaxFrameSize) {
        return kFailed;
    }
    uint32 tick = 0;
    (void)oswrap_Get1msCount(&tick);
    (void)dbgPrintf("[i] <%10u> KPCP - %u\n", tick, static_cast<unsigned int>(size + 4));

    const uint32 n = static_cast<uint32>(size);
    // Shifts give little-endian order on any host: 260 becomes 4, 1, 0, 0. The field counts the
    // packet without the padding that may follow.
    const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                     static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    // One counter runs through all three sends, so a packet that fails at its first byte still
    // shows that the length field went out. Each send has its own time limit, so the whole call
    // can block for about three times kSendTimeoutSec.
    std::size_t handedOver = 0;
    uint32 r = blockSendCounted(length, sizeof length, kSendTimeoutSec, handedOver);
    if (!HLIB_FAILED(r)) r = blockSendCounted(data, size, kSendTimeoutSec, handedOver);
    // Padding comes from here: the caller's buffer may end with its packet.
    static const unsigned char kZeros[3] = {0, 0, 0};
    // Fills up to a multiple of 4: a packet of 6 bytes leaves remainder 2 and gets 2 zeros, one of
    // 8 gets none.
    if (!HLIB_FAILED(r) && (size & 3u) != 0) r = blockSendCounted(kZeros, 4u - (size & 3u), kSendTimeoutSec, handedOver);
    // With nothing handed over the stream still stands at a frame boundary, so the connection is
    // kept and a later command can use it.
    if (HLIB_FAILED(r) && handedOver != 0) {
        // The player would read the next frame's bytes as the rest of this one.
        (void)m_connection->disconnect();
    }
    return r;
}

uint32 CommandSender::blockSend(const unsigned char* data, std::size_t size, unsigned int timeoutSec) {
    std::size_t handedOver = 0;
    // The count is dropped here. Unlike sendPacket, this adds no length field and leaves the
    // connection open when a send stops halfway.
    return blockSendCounted(data, size, timeoutSec, handedOver);
}

uint32 CommandSender::blockSendCounted(const unsigned char* data, std::size_t size, unsigned int timeoutSec,
                                       std::size_t& handedOver) {
    if (data == nullptr || size == 0) return VCOM::VCOM_E_ARG;
    if (m_connection == nullptr) return kFailed;
    T_OSW_TIMER_MS timer;
    (void)oswrap_svcInitTimerMs(&timer);
    (void)oswrap_svcStartFreerunTimerMs(&timer);
    // The limit covers the whole call and is not restarted by progress. The product is 32 bits
    // wide, so timeoutSec must not exceed 4294967.
    const uint32 limitMs = timeoutSec * 1000u;
    uint32 lastSecond = 0;
    std::size_t done = 0;
    uint32 result = 0;
    for (;;) {
        const unsigned int room = m_connection->getRemainSendBuff();
        unsigned int sent = 0;
        if (room != 0) {
            const std::size_t rest = size - done;
            // Offers no more than the connection has room for: 10 bytes with room for 4 on each
            // pass go out as 4, 4 and 2.
            const unsigned int chunk = rest < room ? static_cast<unsigned int>(rest) : room;
            result = m_connection->send(data + done, chunk, sent);
            // For these two results the whole chunk counts as taken, and the value in sent is not
            // consulted.
            if (result == 0 || result == 1) {
                done += chunk;
                handedOver += chunk;
            } else if (result == VCOM::VCOM_E_ARG || result == VCOM::VCOM_E_PARTIAL) {
                (void)oswrap_yield();
                KPCP_LOG("------------ pending\n");
                // Bytes the connection did take are never offered twice.
                if (sent != 0 && sent <= chunk) {
                    done += sent;
                    handedOver += sent;
                }
            } else if (HLIB_FAILED(result)) {
                KPCP_LOG("[E] CommandSender::sendPacket - Send Error err=%08X\n", result);
                return result;
            }
        } else {
            (void)oswrap_WaiTsk(1);
            // An empty send moves no data, but its result reveals a connection that failed while
            // there was no room. Without it the loop would notice only at the time-out.
            result = m_connection->send(nullptr, 0, sent);
            if (HLIB_FAILED(result)) {
                KPCP_LOG("[E] CommandSender::sendPacket - Send Error err=%08X\n", result);
                return result;
            }
        }
        // A transfer that completed is never reported as timed out.
        if (done >= size) return result;
        uint32 elapsed = 0;
        const uint32 watch = oswrap_svcWatchFreerunTimerMs(&timer, &elapsed, limitMs);
        if (watch != OSWRAP_E_OK && watch != OSWRAP_TIMEUP) {
            (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            return VCOM::VCOM_E_OTHER;
        }
        if (watch == OSWRAP_TIMEUP) {
            KPCP_LOG("[E] CommandSender::blockSend() Timeout %dsec\n", static_cast<int>(timeoutSec));
            return VCOM::VCOM_E_TIMEOUT;
        }
        const uint32 second = elapsed / 1000u;
        // Logs a blocked send at most once per full second: passes at 2100 and 2500 ms both give
        // 2, so only the first one logs.
        if (second != lastSecond) {
            KPCP_LOG("[I] CommandSender::blockSend() Blocking %dsec\n", static_cast<int>(second));
            lastSecond = second;
        }
    }
}

namespace {

uint32 sendMessage(CommandSender& sender, const char* address, const std::vector<HVariant>& arguments) {
    // The encoder lives until the blocking send has returned, so the packet stays valid
    // throughout. If it yields no packet, sendPacket refuses it.
    const PacketEncoder encoder(address, arguments);
    return sender.sendPacket(encoder.getPacket(), encoder.getPacketSize());
}

}  // namespace

uint32 CommandSender::muteOn() { return sendMessage(*this, "/KESTREL/muteon", {}); }
uint32 CommandSender::muteOff() { return sendMessage(*this, "/KESTREL/muteoff", {}); }
uint32 CommandSender::changeFs(uint32 fsHz) { return sendMessage(*this, "/KESTREL/changefs", {HVariant(fsHz)}); }
uint32 CommandSender::setupBuffer(uint32 renderSamples) {
    return sendMessage(*this, "/KESTREL/setupbuffer", {HVariant(renderSamples)});
}
uint32 CommandSender::changeIOMode(uint32 ioMode) {
    return sendMessage(*this, "/KESTREL/changeiomode", {HVariant(ioMode)});
}
uint32 CommandSender::startProcessing() { return sendMessage(*this, "/KESTREL/startprocessing", {}); }
uint32 CommandSender::stopProcessing() { return sendMessage(*this, "/KESTREL/stopprocessing", {}); }
uint32 CommandSender::beginConfig() { return sendMessage(*this, "/KESTREL/beginconfig", {}); }
uint32 CommandSender::endConfig() { return sendMessage(*this, "/KESTREL/endconfig", {}); }

uint32 CommandSender::setCoef(bool lastBlock, uint32 uniqId, uint32 arrayId, uint32 byteOffset,
                              const unsigned char* bytes, uint32 byteCount) {
    // The flag travels as the integer 1 or 0, the data as a blob. Address, arguments and blob
    // together must fit in one packet; larger data has to be split by the caller, since nothing
    // here does it.
    return sendMessage(*this, "/KESTREL/setcoef",
                       {HVariant(lastBlock ? 1 : 0), HVariant(uniqId), HVariant(arrayId), HVariant(byteOffset),
                        HVariant(bytes, byteCount)});
}

uint32 CommandSender::startMeter(uint32 interval) {
    return sendMessage(*this, "/KESTREL/startmeter", {HVariant(interval)});
}
uint32 CommandSender::stopMeter() { return sendMessage(*this, "/KESTREL/stopmeter", {}); }
uint32 CommandSender::resetCpuInfo() { return sendMessage(*this, "/KESTREL/resetcpuinfo", {}); }
uint32 CommandSender::shutdown() { return sendMessage(*this, "/KESTREL/shutdown", {}); }
uint32 CommandSender::loopbackTest(const char* target) {
    return sendMessage(*this, "/KESTREL/loopbacktest", {text(target)});
}
uint32 CommandSender::clearConfig(uint32 samplesPerFrame) {
    return sendMessage(*this, "/KESTREL/clearconfig", {HVariant(samplesPerFrame)});
}
uint32 CommandSender::setCoreMap(const char* audioCores, const char* calculationCores) {
    return sendMessage(*this, "/KESTREL/setcoremap", {text(audioCores), text(calculationCores)});
}
uint32 CommandSender::addComponent(const char* name, uint32 majorVersion, uint32 uniqId, uint32 sizeX, uint32 sizeY) {
    return sendMessage(*this, "/KESTREL/addcomponent",
                       {text(name), HVariant(majorVersion), HVariant(uniqId), HVariant(sizeX), HVariant(sizeY)});
}
uint32 CommandSender::addToPlayList(uint32 playList, uint32 uniqId, uint32 preUniqId) {
    return sendMessage(*this, "/KESTREL/addtoplaylist", {HVariant(playList), HVariant(uniqId), HVariant(preUniqId)});
}
uint32 CommandSender::connect(uint32 srcUniqId, uint32 srcPort, uint32 dstUniqId, uint32 dstPort) {
    return sendMessage(*this, "/KESTREL/connect",
                       {HVariant(srcUniqId), HVariant(srcPort), HVariant(dstUniqId), HVariant(dstPort)});
}

}  // namespace KPCP
