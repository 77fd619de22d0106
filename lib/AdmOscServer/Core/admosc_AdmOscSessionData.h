// Per-client settings of the ADM-OSC server, its timer and its small helpers.
#ifndef ADMOSC_ADMOSCSESSIONDATA_H
#define ADMOSC_ADMOSCSESSIONDATA_H

#include "hlib_defs.h"
#include "hosc_OscTimer.h"
#include "hosc_OscUtil.h"

namespace ADMOSC {

// The OSC server's one-shot millisecond timer serves here as well.
using AdmOscTimer = HOSC::OscTimer;

// The constructor stores this one value and nothing changes it afterwards.
enum AdmOscFormat : uint32 { ADMOSC_FORMAT_DEFAULT = 2 };
enum AdmOscEncoding : uint32 { ADMOSC_ENCODING_0 = 0, ADMOSC_ENCODING_1 = 1 };
enum AdmOscValueType : uint32 { ADMOSC_VALUE_0 = 0, ADMOSC_VALUE_1 = 1 };
enum AdmOscSnapshotType : uint32 { ADMOSC_SNAPSHOT_0 = 0, ADMOSC_SNAPSHOT_1 = 1 };

// The fields carry no lock, so calls on one object from several threads need ordering by the
// caller. makeSessionNo() is the exception, as it works on an atomic of its own.
class AdmOscSessionData {
public:
    static constexpr uint32 kSessionTimeoutMs = 10000;
    // The bound is inclusive: 100 is taken, 99 is refused. There is no upper bound.
    static constexpr uint32 kMinResolution = 100;

    AdmOscSessionData();
    virtual ~AdmOscSessionData() {}

    uint32 initialize();
    uint32 start();
    bool isEnabled() const { return m_enabled != 0; }

    AdmOscFormat getFormat() const { return m_format; }
    // The format is fixed: always 0x80000001.
    [[nodiscard]] uint32 changeAdmOscFormat(AdmOscFormat format);
    // 0 and 1 are taken; anything else 0x80000004.
    [[nodiscard]] uint32 setEncoding(uint32 encoding);
    [[nodiscard]] uint32 setValueType(uint32 valueType);
    [[nodiscard]] uint32 setSnapshotType(uint32 snapshotType);
    // Below 100: 0x80000004.
    [[nodiscard]] uint32 setResolution(uint32 resolution);
    uint32 getEncoding() const { return m_encoding; }
    uint32 getValueType() const { return m_valueType; }
    uint32 getSnapshotType() const { return m_snapshotType; }
    uint32 getResolution() const { return m_resolution; }

    uint32 setTxPort(uint16 port);
    uint16 getTxPort() const { return m_txPort; }
    uint32 setMaxMessageNum(uint32 count);
    uint32 getMaxMessageNum() const { return m_maxMessageNum; }
    uint32 setSessionNo(uint32 number);
    uint32 getSessionNo() const { return m_sessionNo; }
    uint32 setSessionTimerReset();
    // Asks the timer that setSessionTimerReset() starts with 10000 ms and initialize() stops.
    bool isSessionTimeout() const { return m_sessionTimer.isExpired(); }

    // 1, 2, … 2147483648, then 1 again; one counter for the process.
    static uint32 makeSessionNo();

private:
    // Written only by start(), with 1, and by initialize(), with 0.
    uint8 m_enabled;
    AdmOscFormat m_format;
    uint32 m_encoding;
    uint32 m_valueType;
    uint32 m_snapshotType;
    uint32 m_resolution;
    uint16 m_txPort;
    uint32 m_maxMessageNum;
    // Stays 0 until setSessionNo(). makeSessionNo() does not store its result here, so the caller
    // has to pass it on; as it never yields 0, a drawn number differs from the default.
    uint32 m_sessionNo;
    AdmOscTimer m_sessionTimer;
};

[[nodiscard]] uint32 AdmOscGet1msCount(uint32* ms);
[[nodiscard]] uint32 AdmOscGetTaskId(uint16* id);
// Strictly more than 1000 ms must have passed; start may lie before the wrap of the 32-bit count.
[[nodiscard]] bool IsElapsed1000Ms(uint32 start, uint32 now);
// 0 until setAdmOscHeapId() has been called.
[[nodiscard]] HLIB::HeapId getAdmOscHeapId();
void setAdmOscHeapId(HLIB::HeapId id);

} // namespace ADMOSC

#endif // ADMOSC_ADMOSCSESSIONDATA_H
