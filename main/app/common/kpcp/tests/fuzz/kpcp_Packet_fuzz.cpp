// Feeds arbitrary bytes to the player-protocol decoder as one datagram: every message goes through
// the notification look-up and dispatch, the meter thread's status and meter processing
// included, and through the command-stream reports.
#include "common_KRVDspMeterThread.h"
#include "hlib_TestHooks.h"
#include "kpcp_Notifications.h"
#include "kpcp_PacketDecoder.h"
#include "oswrap.h"

#include <cstddef>
#include <cstdint>

namespace {

class Reports : public KPCP::INotificationProcessor {
public:
    uint32 processTCPConnectedNotification(const char* text) override { return text != nullptr ? 0 : 0x80000000u; }
    uint32 processErrorNotification(const char* a, const char* b) override {
        return a != nullptr && b != nullptr ? 0 : 0x80000000u;
    }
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
    return 0;
}
