// Notifications the player sends by datagram: meter values and the player status.
#ifndef KPCP_METERNOTIFICATIONS_H
#define KPCP_METERNOTIFICATIONS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KPCP {

// Processing load of one DSP core, as the player sends it (host byte order).
struct CoreInfo {
    uint32 type;
    float max;
    float min;
    float ave;
    float now;
};
static_assert(sizeof(CoreInfo) == 20, "a core record is five 32-bit words on the wire");

// Blob pointers point into the received packet and need not be aligned: read them with memcpy.
class IMeterNotificationProcessor {
public:
    virtual ~IMeterNotificationProcessor() {}
    virtual uint32 processMeterNotification(uint32 unused, uint32 uniqId, uint32 meterId, uint32 byteOffset,
                                            uint32 byteCount, const unsigned char* bytes) = 0;
    virtual uint32 processPlayerStatusNotification(uint32 unused, uint32 versionA, uint32 versionB, uint32 versionC,
                                                   uint32 statusFlags, uint32 fsHz, uint32 statusWord6,
                                                   uint32 xrunCount, uint32 xrunCount2, uint32 portByteCount,
                                                   const void* portWords, uint32 loopbackResult,
                                                   int32 firstCoreIndex, int32 coreCount, uint32 coreByteCount,
                                                   const void* coreRecords) = 0;
};

class IMeterNotification {
public:
    virtual ~IMeterNotification() {}
    [[nodiscard]] virtual const char* getName() const = 0;
    virtual uint32 process(IMeterNotificationProcessor* processor, const std::vector<HVariant>* arguments) = 0;
};

// "/KESTREL/meter": unused, uniq id, meter id, byte offset, raw meter bytes.
class MeterNotification : public IMeterNotification {
public:
    [[nodiscard]] const char* getName() const override { return "/KESTREL/meter"; }
    uint32 process(IMeterNotificationProcessor* processor, const std::vector<HVariant>* arguments) override;
};

// "/KESTREL/playerstatus": 14 arguments, two of them blobs of 32-bit words.
class PlayerStatusNotification : public IMeterNotification {
public:
    [[nodiscard]] const char* getName() const override { return "/KESTREL/playerstatus"; }
    uint32 process(IMeterNotificationProcessor* processor, const std::vector<HVariant>* arguments) override;
};

class MeterNotificationCollection {
public:
    MeterNotificationCollection() = default;
    ~MeterNotificationCollection() { (void)freeMeterNotificationMap(); }
    MeterNotificationCollection(const MeterNotificationCollection&) = delete;
    MeterNotificationCollection& operator=(const MeterNotificationCollection&) = delete;

    uint32 createMeterNotificationMap();
    // Exact match, case included; null when unknown.
    [[nodiscard]] IMeterNotification* getMeterNotification(const char* address) const;
    uint32 freeMeterNotificationMap();

private:
    std::map<std::string, std::unique_ptr<IMeterNotification>, std::less<>> m_map;
};

}  // namespace KPCP

#endif  // KPCP_METERNOTIFICATIONS_H
