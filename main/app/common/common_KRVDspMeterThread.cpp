/*
 * Receives UDP datagrams from the audio player and turns them into meter values, a stored status
 * record, user alerts and loopback test messages. A timer keeps trying to listen until the socket
 * is connected; after that, wakeup posts an event, the event runs the socket callback on this
 * thread, and onReceived drains the queue into processDatagram. Decoded messages come back through
 * the two process...Notification methods. The loopback test is a small state machine worked
 * together with the DSP thread by messages: onReceiveMessage arms it and the player status moves
 * it on.
 */
#include "common_KRVDspMeterThread.h"

#include "VComSocketAddress.h"
#include "common_KRVArrayElementText.h"
#include "dbgc_stdapi.h"
#include "hlib_WMSG.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_PlayerStatusDB.h"
#include "kpcp_PacketDecoder.h"
#include "velum_VelumMeter.h"

#include <cstring>

namespace BASALT {

namespace {

constexpr char kSourceFile[] = "main/app/common/common_KRVDspMeterThread";
constexpr uint32 kFailed = 0x80000000u;

// Words of the player status record.
constexpr uint32 kWordXrunCount2 = 7;
// Record layout: words 0 to 7 are the head, 8 to 23 the ports, 24 the loopback result, and core
// slots of five words start at 25. With 32 slots the last word is 25 + 32 * 5 - 1 = 184.
constexpr uint32 kWordPorts = 8;
constexpr uint32 kWordLoopbackResult = 24;
constexpr uint32 kWordCores = 25;
constexpr uint32 kWordsPerCore = 5;

constexpr uint32 kStatusSwError = 1u << 6;
constexpr uint32 kStatusHwError = 1u << 7;
// Bits 8 and 9 taken together, 0x300: both set means a result is present, both clear lets a
// requested start go out, a single one changes nothing.
constexpr uint32 kStatusLoopbackMask = 3u << 8;

#define METER_LOG(...)                                          \
    do {                                                        \
        (void)hlib_cfg_devicelog_head(kSourceFile, __LINE__);   \
        (void)hlib_cfg_devicelog_msg(__VA_ARGS__);              \
    } while (0)

KESTREL::PlayerStatusDB& record() { return KESTREL::PlayerStatusDB::singleton(); }

// Copies the bytes because the payload need not be aligned for a uint32; index 3 reads bytes 12 to
// 15. The caller must have checked that the word lies inside the payload.
uint32 readWord(const void* words, uint32 index) {
    uint32 v;
    std::memcpy(&v, static_cast<const unsigned char*>(words) + index * 4u, sizeof v);
    return v;
}

// The id matters to the receiver: KRVDspThread takes LoopbackTestReply only under 0x10000002 and
// LoopbackTestStart only under 0, both in its diagnostic run mode. A null reply leaves the Reply
// entry out.
void sendToDsp(uint32 id, const char* command, const uint32* reply) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, id);
    (void)m.addData("CommandName", command);
    if (reply != nullptr) (void)m.addData("Reply", *reply);
    (void)m.sendWithWaiting("DSP");
}

}  // namespace

KRVDspMeterThread::KRVDspMeterThread(uint32 queueCapacity, KRVDspMeterThreadConfig config)
    : BasaltAppThread(queueCapacity), m_config(std::move(config)) {
    m_meterCopies.max_load_factor(1.0f);
}

KRVDspMeterThread::~KRVDspMeterThread() = default;

// Creates and starts the socket but does not listen yet; that is left to onTimer, so an address or
// port that is unavailable now does not fail the start.
uint32 KRVDspMeterThread::onInitialize(const TMS::DataMap& args) {
    (void)m_notifications.createMeterNotificationMap();
    m_socket.reset(new (std::nothrow) VCOM::VComUdpSocket());
    if (!m_socket) return kFailed;
    (void)m_socket->start(0, *this);
    m_buffer.assign(kDatagramSize, 0);
    return BasaltAppThread::onInitialize(args);
}

uint32 KRVDspMeterThread::onChangeStatus(TMS::ThreadStatus threadStatus, const TMS::DataMap& args) {
    const uint32 r = BasaltAppThread::onChangeStatus(threadStatus, args);
    if (threadStatus == TMS::RUN) {
        (void)timers().addTimer(kTimerTick, m_config.tickMs, false, *this);
        (void)timers().getTimer(kTimerTick).start();
    } else if (threadStatus == TMS::CLOSING) {
        (void)timers().getTimer(kTimerTick).stop();
    }
    return r;
}

// Once the socket reports a connection the tick does nothing more. A failed address or listen
// leaves it unconnected, so the next tick tries again.
uint32 KRVDspMeterThread::onTimer(uint32 timerId, uint32 count) {
    const uint32 r = BasaltAppThread::onTimer(timerId, count);
    if (timerId != kTimerTick || !m_socket || m_socket->isConnected()) return r;
    VCOM::VComSocketAddress local;
    uint32 result = local.set(NETC_AF_INET, m_config.localAddress.c_str());
    if (HLIB_SUCCEEDED(result)) result = m_socket->listen(local, m_config.udpPort);
    if (HLIB_FAILED(result)) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return r;
    }
    unsigned short port = 0;
    if (HLIB_SUCCEEDED(m_socket->getLocalPort(port))) m_boundPort = port;
    return r;
}

uint32 KRVDspMeterThread::onReceiveLocalEvent(unsigned int event) {
    if (HLIB_FAILED(BasaltAppThread::onReceiveLocalEvent(event))) return kFailed;
    if (event == kEventSocket && m_socket) (void)m_socket->runCallback(*this);
    return 0;
}

// Reads nothing itself: it posts kEventSocket, and onReceiveLocalEvent then runs the callbacks on
// this thread. A socket other than the owned one, or a call after onFinalize has released it, is
// refused.
uint32 KRVDspMeterThread::wakeup(unsigned short, VCOM::IVCom& socket) {
    if (!m_socket || &socket != m_socket.get()) return kFailed;
    return HLIB_FAILED(sendEvent(kEventSocket)) ? kFailed : 0;
}

uint32 KRVDspMeterThread::onReceived(unsigned int userId, signed char) {
    if (userId != 0) return 0;
    if (!m_socket) return kFailed;
    // Reads until the queue is empty, since one wakeup may stand for several datagrams. The result
    // of processDatagram is ignored so that one undecodable packet does not hold up the next.
    for (;;) {
        unsigned int got = 0;
        const uint32 r = m_socket->receive(m_buffer.data(), kDatagramSize, got);
        // The socket layer has already dropped a datagram too long for the buffer; the ones
        // behind it are still good.
        if (r == VCOM::VCOM_E_OTHER) continue;
        if (HLIB_FAILED(r)) return kFailed;
        if (got == 0) return 0;
        (void)processDatagram(m_buffer.data(), got);
    }
}

uint32 KRVDspMeterThread::processDatagram(const unsigned char* data, uint32 size) {
    const KPCP::PacketDecoder decoder(data, size);
    if (!decoder.isValid()) return kFailed;
    for (const KPCP::OscMessage& m : decoder.messages()) {
        KPCP::IMeterNotification* kind = m_notifications.getMeterNotification(m.address.c_str());
        if (kind != nullptr) (void)kind->process(this, &m.arguments);
    }
    return 0;
}

// Writes the bytes into the source component's meter pool, then mirrors them if a copy is
// registered for this uniqID and this meter. An offset of 8 with dstByteOffset 256 lands at 264 in
// the destination. When only the copy fails, the source keeps its new values although kFailed is
// returned.
uint32 KRVDspMeterThread::processMeterNotification(uint32, uint32 uniqId, uint32 meterId, uint32 byteOffset,
                                                   uint32 byteCount, const unsigned char* bytes) {
    if (bytes == nullptr || byteCount == 0) return kFailed;
    KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
    KESTREL::AudioComponent* source = collection.component(uniqId);
    if (source == nullptr) return kFailed;
    if (HLIB_FAILED(source->meterPool.setRawMeterDataBinary(meterId, byteOffset, byteCount, bytes))) return kFailed;
    const auto copy = m_meterCopies.find(uniqId);
    if (copy == m_meterCopies.end() || copy->second.srcMeterIndex != meterId) return 0;
    KESTREL::AudioComponent* destination = collection.component(copy->second.dstUniqID);
    if (destination == nullptr) return kFailed;
    // An offset past 32 bits would land at the start of the array.
    const uint64 offset = static_cast<uint64>(byteOffset) + copy->second.dstByteOffset;
    if (offset > 0xFFFFFFFFu) return kFailed;
    if (HLIB_FAILED(destination->meterPool.setRawMeterDataBinary(copy->second.dstMeterIndex,
                                                                 static_cast<uint32>(offset), byteCount, bytes))) {
        return kFailed;
    }
    return 0;
}

// Order matters here: the core data is checked before anything changes, alerts compare the new
// values with the previous ones, and only then is the record overwritten. Loopback handling and
// the core slots come last.
uint32 KRVDspMeterThread::processPlayerStatusNotification(uint32, uint32 versionA, uint32 versionB, uint32 versionC,
                                                          uint32 statusFlags, uint32 fsHz, uint32 statusWord6,
                                                          uint32 xrunCount, uint32 xrunCount2, uint32 portByteCount,
                                                          const void* portWords, uint32 loopbackResult,
                                                          int32 firstCoreIndex, int32 coreCount, uint32 coreByteCount,
                                                          const void* coreRecords) {
    if (coreRecords == nullptr) return kFailed;
    // 64 bits: a count of 0x0CCCCCCD would match 4 bytes in 32.
    if (coreCount < 0 || static_cast<uint64>(coreCount) * sizeof(KPCP::CoreInfo) != coreByteCount) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return kFailed;
    }

    // The flags latch: they are not cleared again in this class, so an error bit that stays set or
    // returns asks for the alert once.
    if ((statusFlags & kStatusSwError) != 0 && !m_swErrorRaised) {
        (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_PLAYER_SW_ERR");
        m_swErrorRaised = true;
    }
    if ((statusFlags & kStatusHwError) != 0 && !m_hwErrorRaised) {
        (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_PLAYER_HW_ERR");
        m_hwErrorRaised = true;
    }
    // Reacts to edges only. A rate going from 48000 to 0 raises the alert, from 0 back to 48000
    // withdraws it; a player that starts at 0 raises none because m_lastFsHz begins at 0.
    if (m_lastFsHz != 0 && fsHz == 0 && !m_wordClockRaised) {
        (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_WCLK_UNLOCKED");
        m_wordClockRaised = true;
    } else if (m_lastFsHz == 0 && fsHz != 0 && m_wordClockRaised) {
        (void)WMSG::requestWarningMessageOff("ALRT_NO_DEVNG_WCLK_UNLOCKED");
        m_wordClockRaised = false;
    }
    m_lastFsHz = fsHz;
    // Must run before the loop below stores the new count: a record of 3 and a new count of 5
    // alerts, the next status with 5 does not.
    if (xrunCount2 > record().word(kWordXrunCount2)) (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_PLAYER_OVERLOAD");

    const uint32 head[8] = {versionA, versionB, versionC, statusFlags, fsHz, statusWord6, xrunCount, xrunCount2};
    for (uint32 i = 0; i < 8; ++i) (void)record().setWord(i, head[i]);
    BasaltProductInfo& info = BasaltProductInfo::getInstance();
    (void)info.setVersion(BasaltVersionInfo::VERSION_PLAYER, static_cast<unsigned int>(versionA));
    (void)info.setVersion(BasaltVersionInfo::VERSION_PLAYER_CORE, static_cast<unsigned int>(versionB));
    (void)info.setVersion(BasaltVersionInfo::VERSION_FPGA, static_cast<unsigned int>(versionC));

    const uint32 loopback = statusFlags & kStatusLoopbackMask;
    if (loopback == kStatusLoopbackMask) {
        (void)record().setWord(kWordLoopbackResult, loopbackResult);
        // The record holds 16 port words; more would run into the loopback result and the cores.
        uint32 words = portWords != nullptr ? portByteCount / 4u : 0;
        if (words > kPortWords) words = kPortWords;
        for (uint32 i = 0; i < words; ++i) (void)record().setWord(kWordPorts + i, readWord(portWords, i));
        // Only a test this class was told to await is answered. Returning to idle afterwards keeps
        // repeated statuses with the same bits from sending a second reply.
        if (m_loopbackState == kLoopbackAwaited) {
            METER_LOG("[i] KRVDspMeterThread::processPlayerStatusNotification - LoopbackTestResult(%d)\n",
                      static_cast<int>(loopbackResult));
            for (uint32 i = 0; i < words; ++i) {
                METER_LOG("[i] KRVDspMeterThread::processPlayerStatusNotification - LoopbackTestResultPortArray[%2d](%x)\n",
                          static_cast<int>(i), readWord(portWords, i));
            }
            sendToDsp(0x10000002u, "LoopbackTestReply", &loopbackResult);
        }
        m_loopbackState = kLoopbackIdle;
    } else if (loopback == 0 && m_loopbackState == kLoopbackClearRequested) {
        // Leaving kLoopbackClearRequested here makes LoopbackTestStart go out once, even if more
        // statuses with both bits clear arrive.
        m_loopbackState = kLoopbackIdle;
        sendToDsp(0, "LoopbackTestStart", nullptr);
    }

    for (int32 i = 0; i < coreCount; ++i) {
        // Widened so that a first index near the int32 limit cannot overflow. With firstCoreIndex
        // 30 and four records, slots 30 and 31 are stored and 32 ends the loop; the result is
        // still 0.
        const int64 slot = static_cast<int64>(firstCoreIndex) + i;
        // A slot before the core area is refused like one past it.
        if (slot < 0 || slot >= kCoreCapacity) {
            (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            break;
        }
        // Slot 2, word 3 goes to record word 25 + 2 * 5 + 3 = 38, while the source index counts
        // from the first record received, not from the slot.
        for (uint32 w = 0; w < kWordsPerCore; ++w) {
            (void)record().setWord(kWordCores + static_cast<uint32>(slot) * kWordsPerCore + w,
                                   readWord(coreRecords, static_cast<uint32>(i) * kWordsPerCore + w));
        }
    }
    return 0;
}

// Mode 0 takes the debug, copy and plain loopback commands; mode 2 takes LoopbackTest with a Run
// value, where Clear waits for the bits to drop and Start awaits a result. Commands not matched
// return the base class's result.
uint32 KRVDspMeterThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    const uint32 r = BasaltAppThread::onReceiveMessage(message);
    if (message.messageId() != 0) return r;
    const HVariant& command = message.data("CommandName");
    const uint32 runMode = cachedRunMode();
    if (runMode == 0) {
        if (command == "[Debug]printRawMeter") {
            return printRawMeter(message) == 0 ? 0 : r;
        }
        if (command == "LoopbackTest") {
            m_loopbackState = kLoopbackAwaited;
            return 0;
        }
        const bool isRegister = command == "RegisterMeterCopyProc";
        if ((isRegister || command == "UnregisterMeterCopyProc") && message.data("ComponentName") == "Velum") {
            bool isNumber = false;
            const uint32 id = message.data("ComponentId").toUInt32(&isNumber);
            if (!isNumber) return r;
            if (isRegister) {
                (void)KRV::VelumMeter::insertMeterCopyInfo(m_meterCopies, id);
            } else {
                (void)KRV::VelumMeter::removeMeterCopyInfo(m_meterCopies, id);
            }
        }
    } else if (runMode == 2 && command == "LoopbackTest") {
        const HVariant& run = message.data("Run");
        if (run == "Clear") m_loopbackState = kLoopbackClearRequested;
        if (run == "Start") m_loopbackState = kLoopbackAwaited;
        return 0;
    }
    return r;
}

uint32 KRVDspMeterThread::printRawMeter(const TMS::AbstractMessage& message) {
    const char* const keys[] = {"UniqID", "MeterID", "Pos1", "Pos2", "Pos3"};
    uint32 v[5];
    for (uint32 i = 0; i < 5; ++i) {
        bool isNumber = false;
        v[i] = message.data(keys[i]).toUInt32(&isNumber);
        if (!isNumber) return kFailed;
    }
    KESTREL::AudioComponent* component = KESTREL::AudioComponentCollection::singleton().component(v[0]);
    if (component == nullptr) return kFailed;
    const KESTREL::MeterArrayInfo* descriptions = nullptr;
    uint32 count = 0;
    // The meter id indexes the description table, so it is held below count before
    // descriptions[v[1]] is read.
    if (component->paramInfoFunction == nullptr ||
        HLIB_FAILED(component->paramInfoFunction->getMeterArrayInfoTable(descriptions, count)) ||
        descriptions == nullptr || v[1] >= count) {
        return kFailed;
    }
    std::string text;
    if (!arrayElementText(component->meterPool.rawMeterArrays(), descriptions[v[1]].info, component->numX,
                          component->numY, v[1], v[2], v[3], v[4], kSourceFile, text)) {
        return kFailed;
    }
    (void)dbgPrintf("get raw meter value: UniqID:%d MeterID:%d pos1:%d pos2:%d pos3:%d value:[%s]\n",
                    static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
                    static_cast<int>(v[4]), text.c_str());
    return 0;
}

// Disconnects and stops the socket before releasing it; once the pointer is null, wakeup and
// onReceived refuse to run. The notification map goes last because processDatagram looks addresses
// up in it.
uint32 KRVDspMeterThread::onFinalize() {
    const uint32 r = BasaltAppThread::onFinalize();
    if (m_socket) {
        (void)m_socket->disconnect();
        (void)m_socket->stop();
        m_socket.reset();
    }
    (void)m_notifications.freeMeterNotificationMap();
    return r;
}

}  // namespace BASALT
