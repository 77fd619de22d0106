// Feeds arbitrary bytes to the player-protocol decoder as one datagram: every message goes through
// the notification look-up and dispatch, the meter thread's status and meter processing
// included, and through the command-stream reports; the same bytes also arrive as a command
// stream, in pieces, through the frame reader.
#include "common_KRVDspMeterThread.h"
#include "hlib_TestHooks.h"
#include "kpcp_FrameReader.h"
#include "kpcp_Notifications.h"
#include "kpcp_PacketDecoder.h"
#include "oswrap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>

namespace {

class Reports : public KPCP::INotificationProcessor {
public:
    uint32 processTCPConnectedNotification(const char* text) override { return text != nullptr ? 0 : 0x80000000u; }
    uint32 processErrorNotification(const char* a, const char* b) override {
        return a != nullptr && b != nullptr ? 0 : 0x80000000u;
    }
};

// Hands out the input in pieces of 1 to 8 bytes, the sizes taken from the input itself.
class PieceStream : public VCOM::IVCom {
public:
    PieceStream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // One read event's worth, or false when the input is used up.
    bool nextEvent() {
        if (m_pos >= m_size) return false;
        m_eventEnd = std::min(m_size, m_pos + 1 + (m_data[m_pos] % 8u) * 1024u);
        return true;
    }

    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return 0; }
    unsigned int numOfConnection() const override { return 1; }
    unsigned int capacityOfConnection() const override { return 1; }
    IVCom* getSession(signed char) override { return this; }
    unsigned int getRemainSendBuff() const override { return 0; }
    bool isConnected() const override { return true; }
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override {
        const size_t piece = 1 + (m_pos < m_size ? m_data[m_pos] % 8u : 0);
        got = static_cast<unsigned int>(std::min<size_t>({length, piece, m_eventEnd - m_pos}));
        if (got != 0) std::memcpy(buffer, m_data + m_pos, got);
        m_pos += got;
        return 0;
    }
    uint32 send(unsigned char const*, unsigned int, unsigned int& sent) override {
        sent = 0;
        return 0x80000000u;
    }
    uint32 disconnect() override { return 0; }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_eventEnd = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)oswrap_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BASALT::KRVDspMeterThread meter(5);
    static KPCP::NotificationCollection reports;
    static const bool filled = [] {
        (void)reports.createNotificationMap();
        return true;
    }();
    (void)filled;
    static Reports processor;
    // The recording hooks keep every debug break and alert: forget them now and then.
    static unsigned int calls = 0;
    if (++calls % 1024 == 0) hlib_test::resetHooks();

    // The meter thread's reader: decode, look up, process.
    (void)meter.processDatagram(data, static_cast<uint32>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));

    // The same bytes as a report from the command connection.
    const KPCP::PacketDecoder decoder(data, size);
    std::vector<KPCP::OscMessage> messages;
    if (decoder.getOscMessages(messages) == 0) {
        for (const KPCP::OscMessage& m : messages) {
            KPCP::INotification* kind = reports.getNotification(m.address.c_str());
            if (kind != nullptr) (void)kind->process(&processor, &m.arguments);
        }
    }

    // The command connection's reader over the same bytes as a stream.
    KPCP::FrameReader reader;
    PieceStream stream(data, size);
    while (stream.nextEvent()) {
        (void)reader.read(stream, [&](const unsigned char* frame, uint32 payload) {
            const KPCP::PacketDecoder framed(frame + 4, payload);
            for (const KPCP::OscMessage& m : framed.messages()) {
                KPCP::INotification* kind = reports.getNotification(m.address.c_str());
                if (kind != nullptr) (void)kind->process(&processor, &m.arguments);
            }
        });
    }
    return 0;
}
