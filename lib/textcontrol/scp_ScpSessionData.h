// One client slot of the text control protocol's server: in use or not, wire format with its
// tokenizer, encoding, value type, resolution, keep-alive, meter subscriptions and the session
// parameter handed to the models.
#ifndef SCP_SCPSESSIONDATA_H
#define SCP_SCPSESSIONDATA_H

#include "hlib_defs.h"
#include "scp_ScpAbstractDecoder.h"
#include "scp_ScpList.h"
#include "scp_ScpSessionParam.h"
#include "scp_ScpTimer.h"
#include "scp_ScpUtil.h"

namespace SCP {

typedef uint32 ScpValueType;
const ScpValueType SCP_VALUE_TYPE_RAW = 0;
const ScpValueType SCP_VALUE_TYPE_NORMALIZED = 1;

// One meter subscription; index 0xFFFFFFFF marks an empty one.
class ScpMeterSetting {
public:
    static constexpr uint32 kEmpty = 0xFFFFFFFFu;
    static constexpr unsigned int kLifetimeMs = 10000;

    ScpMeterSetting() : index(kEmpty), interval(0) {}
    // Due one interval from now, lapsing after the lifetime unless renewed.
    ScpMeterSetting(uint32 index, uint32 interval);
    virtual ~ScpMeterSetting() {}

    uint32 index;
    uint32 interval;
    ScpTimer intervalTimer;
    ScpTimer lifetimeTimer;
};

class ScpSessionData {
public:
    static constexpr unsigned int kDefaultResolution = 1000;
    static constexpr unsigned int kMinResolution = 100;
    static constexpr unsigned int kMinKeepAliveMs = 2000;

    ScpSessionData();
    ScpSessionData(const ScpSessionData&) = delete;
    ScpSessionData& operator=(const ScpSessionData&) = delete;
    virtual ~ScpSessionData();

    // 0x80000000 when initialised before or the meter list refuses the capacity.
    HLIB_NODISCARD uint32 initialize(unsigned int meterCapacity);
    // 0x80000000 without a tokenizer.
    HLIB_NODISCARD uint32 start();
    // Back to the defaults with an empty RAW tokenizer; subscriptions lapse by their own timers.
    uint32 stop();
    bool isEnabled() const { return m_enabled; }

    // A new tokenizer for another format; the one it replaces stays alive (see
    // releaseReplacedDecoder) since the command it delivered may still be in use. A failed
    // allocation leaves no tokenizer and still answers 0.
    uint32 changeScpFormat(uint32 format);
    uint32 getScpFormat() const { return m_format; }
    ScpAbstractDecoder* decoderPtr() const { return m_pDecoder; }
    // Frees the tokenizer a format change replaced; for the server once the command is done.
    void releaseReplacedDecoder();

    HLIB_NODISCARD uint32 setEncoding(uint32 encoding);
    uint32 getEncoding() const { return m_encoding; }
    HLIB_NODISCARD uint32 setValueType(ScpValueType type);
    ScpValueType getValueType() const { return m_valueType; }
    HLIB_NODISCARD uint32 setResolution(unsigned int resolution);
    unsigned int getResolution() const { return m_resolution; }
    // Also starts the keep-alive timer.
    HLIB_NODISCARD uint32 setKeepAliveInterval(unsigned int ms);
    unsigned int getKeepAliveInterval() const { return m_keepAliveInterval; }
    // 0x80000000 without keep-alive.
    uint32 setKeepAliveTimerReset();
    bool isKeepAliveTimeout() const;

    // Subscribes or renews; 0x80000005 when the list is full.
    uint32 setMeterStart(unsigned int index, unsigned int interval);
    uint32 setMeterStop(unsigned int index);
    void resetMeterStatusIterator();
    // One step of the timer pass; 0x80000000 at the end of the list.
    uint32 popMeterStatus(unsigned int& index, unsigned int& interval, bool& due);

    ScpSessionParam& getSessionParam() { return m_sessionParam; }
    const ScpSessionParam& getSessionParam() const { return m_sessionParam; }

private:
    void applyDefaults();
    void replaceDecoder(uint32 format);

    bool m_enabled;
    ScpList<ScpMeterSetting> m_meterList;
    ScpList<ScpMeterSetting>::iterator m_meterStatus;
    uint32 m_format;
    ScpAbstractDecoder* m_pDecoder;
    uint32 m_encoding;
    ScpValueType m_valueType;
    unsigned int m_resolution;
    unsigned int m_keepAliveInterval;
    ScpTimer m_keepAliveTimer;
    ScpSessionParam m_sessionParam;
    ScpAbstractDecoder* m_pReplacedDecoder;
};

}  // namespace SCP

#endif  // SCP_SCPSESSIONDATA_H
