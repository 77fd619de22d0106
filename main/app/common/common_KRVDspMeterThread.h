// The "DSPMeter" thread: meter values and player status the player sends by datagram, into the
// components' meter pools, the player status record, alerts and the loopback test.
#ifndef COMMON_KRVDSPMETERTHREAD_H
#define COMMON_KRVDSPMETERTHREAD_H

#include "VComDefs.h"
#include "VComUdpSocket.h"
#include "common_BasaltAppThread.h"
#include "kpcp_MeterNotifications.h"
#include "velum_MeterCopyInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace BASALT {

// The default local address is the loopback one, so only senders on the same machine reach the
// socket.
struct KRVDspMeterThreadConfig {
    std::string localAddress = "127.0.0.1";
    unsigned short udpPort = 40003;  // 0: the system chooses (tests)
    // Interval of the tick that retries listening.
    uint32 tickMs = 1000;
};

// onReceived is the one connection callback with work to do; the others return 0. Meter pools and
// the player status record are written on this thread, while loopbackState and boundPort are
// atomics and may be read from others.
class KRVDspMeterThread : public BasaltAppThread,
                          public KPCP::IMeterNotificationProcessor,
                          private VCOM::IVComWakeupFunction,
                          private VCOM::IVComCallback {
public:
    static constexpr uint32 kTimerTick = 1;
    static constexpr uint32 kEventSocket = EVENT_LOCAL;
    // Used both as the buffer's length and as the receive limit; the two must stay equal.
    static constexpr uint32 kDatagramSize = 1472;
    static constexpr uint32 kPortWords = 16;
    // Slots of five words each, so the record needs 25 + 160 = 185 words.
    static constexpr uint32 kCoreCapacity = 32;
    // Loopback test states.
    static constexpr uint32 kLoopbackIdle = 0, kLoopbackClearRequested = 1, kLoopbackAwaited = 2;

    explicit KRVDspMeterThread(uint32 queueCapacity, KRVDspMeterThreadConfig config = {});
    ~KRVDspMeterThread() override;

    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onReceiveLocalEvent(unsigned int event) override;
    uint32 onFinalize() override;

    // byteOffset and byteCount are in bytes of the raw meter array, not elements.
    uint32 processMeterNotification(uint32 unused, uint32 uniqId, uint32 meterId, uint32 byteOffset,
                                    uint32 byteCount, const unsigned char* bytes) override;
    // coreByteCount must be exactly coreCount times the size of a core record, or the whole status
    // is refused. portByteCount is cut to kPortWords words.
    uint32 processPlayerStatusNotification(uint32 unused, uint32 versionA, uint32 versionB, uint32 versionC,
                                           uint32 statusFlags, uint32 fsHz, uint32 statusWord6, uint32 xrunCount,
                                           uint32 xrunCount2, uint32 portByteCount, const void* portWords,
                                           uint32 loopbackResult, int32 firstCoreIndex, int32 coreCount,
                                           uint32 coreByteCount, const void* coreRecords) override;

    // Decodes one datagram and hands each message to its notification; unknown addresses are
    // dropped. Runs on this thread.
    uint32 processDatagram(const unsigned char* data, uint32 size);

    // The bound port (0 until the socket listens); for tests, readable from any thread.
    [[nodiscard]] unsigned short boundPort() const { return m_boundPort.load(); }
    [[nodiscard]] uint32 loopbackState() const { return m_loopbackState.load(); }

private:
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;
    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }

    uint32 printRawMeter(const TMS::AbstractMessage& message);

    KRVDspMeterThreadConfig m_config;
    KPCP::MeterNotificationCollection m_notifications;
    std::unique_ptr<VCOM::VComUdpSocket> m_socket;
    std::vector<unsigned char> m_buffer;
    bool m_swErrorRaised = false;
    bool m_hwErrorRaised = false;
    // Unlike the two above, cleared again when the word clock returns.
    bool m_wordClockRaised = false;
    // 0 until a status with a rate arrives, which keeps the first statuses from counting as a lost
    // clock.
    uint32 m_lastFsHz = 0;
    // In run mode 2 it moves from clear requested to idle, to awaited and back to idle; in run
    // mode 0 a test goes straight to awaited.
    std::atomic<uint32> m_loopbackState{kLoopbackIdle};
    // Looked up by the source component's uniqID; filled and emptied by the register messages.
    MeterCopyInfoMap m_meterCopies;
    std::atomic<unsigned short> m_boundPort{0};
};

}  // namespace BASALT

#endif  // COMMON_KRVDSPMETERTHREAD_H
