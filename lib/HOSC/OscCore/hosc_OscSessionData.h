// One OSC client's session: its settings, keep-alive, subscriptions and meter list.
#ifndef HOSC_OSCSESSIONDATA_H
#define HOSC_OSCSESSIONDATA_H

#include "hlib_defs.h"
#include "hosc_OscList.h"
#include "hosc_OscMeterSetting.h"
#include "hosc_OscTimer.h"
#include "scp_ScpSessionParam.h"

#include <vector>

namespace HOSC {

enum OscFormat : uint32 { OSC_FORMAT_DEFAULT = 2 };
enum OscEncoding : uint32 { OSC_ENCODING_0 = 0, OSC_ENCODING_1 = 1 };
enum OscValueType : uint32 { OSC_VALUE_RAW = 0, OSC_VALUE_NORMALIZED = 1 };
enum OscSnapshotType : uint32 { OSC_SNAPSHOT_INDEX = 0, OSC_SNAPSHOT_TEXT = 1 };

class OscSessionData {
public:
    static constexpr uint32 kDefaultResolution = 1000;
    static constexpr uint32 kMinResolution = 100;
    static constexpr uint32 kUnlimitedMessages = 0xFFFFFFFFu;
    static constexpr uint32 kSessionTimerMs = 10000;
    // Longest keep-alive interval a client gets: one sender must not hold a slot for weeks.
    static constexpr uint32 kMaxKeepAliveMs = 600000;
    // Result of a setter given a value out of range, and of a meter start on a full list.
    static constexpr uint32 E_INVALID_ARGUMENT = 0x80000004u;
    static constexpr uint32 E_METER_FULL = 0x80000005u;

    OscSessionData();
    OscSessionData(const OscSessionData&) = delete;
    OscSessionData& operator=(const OscSessionData&) = delete;
    virtual ~OscSessionData() {}

    // Sizes the meter list once; HLIB_E_FAIL (nothing changed) when that fails. Then as stop().
    uint32 initialize(uint32 meterCount);
    // Settings back to their defaults; meter list, meter walk, format and the SCP value stay.
    uint32 stop();
    uint32 start();
    bool isEnabled() const { return m_enabled; }

    // The server has one fixed format: always HLIB_E_ARG.
    uint32 changeOscFormat(OscFormat format);
    OscFormat getOscFormat() const { return m_format; }
    HLIB_NODISCARD uint32 setEncoding(OscEncoding encoding);
    OscEncoding getEncoding() const { return m_encoding; }
    HLIB_NODISCARD uint32 setValueType(OscValueType type);
    OscValueType getValueType() const { return m_valueType; }
    HLIB_NODISCARD uint32 setSnapshotType(OscSnapshotType type);
    OscSnapshotType getSnapshotType() const { return m_snapshotType; }
    HLIB_NODISCARD uint32 setResolution(uint32 resolution);
    uint32 getResolution() const { return m_resolution; }
    // Above kMaxKeepAliveMs the interval is kMaxKeepAliveMs.
    uint32 setKeepAliveInterval(uint32 ms);
    uint32 getKeepAliveInterval() const { return m_keepAliveInterval; }
    uint32 setTxPort(uint16 port);
    uint16 getTxPort() const { return m_txPort; }
    uint32 setMaxMessageNum(uint32 count);
    uint32 getMaxMessageNum() const { return m_maxMessageNum; }

    uint32 startKeepAlive();
    uint32 stopKeepAlive();
    // HLIB_E_FAIL with interval 0; else restarts the keep-alive period.
    uint32 setKeepAliveTimerReset();
    // Always true with interval 0.
    bool isKeepAliveTimeout() const;
    bool isKeepAliveActive() const { return m_keepAliveActive; }

    // Process-wide: 1, 2, ... 2147483648, then 1 again; safe from any thread.
    static uint32 makeSessionNo();
    uint32 setSessionNo(int number);
    uint32 getSessionNo() const { return m_sessionNo; }
    uint32 setSessionTimerReset();
    bool isSessionTimeout() const;

    // Sorted, without duplicates; E_INVALID_ARGUMENT for an empty list.
    uint32 subscribeAddress(const std::vector<uint32>& indices);
    uint32 unsubscribeAddress(const std::vector<uint32>& indices);
    const std::vector<uint32>& getSubscriptions() const { return m_subscriptions; }
    // An empty subscription list covers every index.
    bool isSubscribed(uint32 index) const;

    uint32 setMeterStart(uint32 index, uint32 interval);
    uint32 setMeterStop(uint32 index);
    bool isMeterEnable() const { return m_meterList.size() != 0; }
    uint32 resetMeterStatusIterator();
    // The next entry of the walk: its index and interval, and whether its period ran out (the
    // period then restarts). Entries whose life ran out are dropped. HLIB_E_FAIL at the end.
    uint32 popMeterStatus(uint32& index, uint32& interval, bool& due);

    SCP::ScpSessionParam& getScpSessionParam() { return m_scpSessionParam; }
    const SCP::ScpSessionParam& getScpSessionParam() const { return m_scpSessionParam; }

private:
    typedef OscList<OscMeterSetting>::Node MeterNode;
    MeterNode* findMeter(uint32 index) const;
    void removeMeter(MeterNode* node);

    bool m_enabled;
    OscList<OscMeterSetting> m_meterList;
    MeterNode* m_meterWalk;
    OscFormat m_format;
    OscEncoding m_encoding;
    OscValueType m_valueType;
    OscSnapshotType m_snapshotType;
    uint32 m_resolution;
    uint32 m_keepAliveInterval;
    uint16 m_txPort;
    uint32 m_maxMessageNum;
    std::vector<uint32> m_subscriptions;
    OscTimer m_keepAliveTimer;
    bool m_keepAliveActive;
    uint32 m_sessionNo;
    OscTimer m_sessionTimer;
    SCP::ScpSessionParam m_scpSessionParam;
};

namespace testhooks {
// Sets the process-wide session-number counter (the last number handed out).
void setSessionNoCounter(uint32 value);
}  // namespace testhooks

}  // namespace HOSC

#endif  // HOSC_OSCSESSIONDATA_H
