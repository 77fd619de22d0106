/*
 * Keeps the state of one client slot and moves it through initialize, start and stop. The first
 * sizes the meter list and creates a RAW tokenizer, without which start refuses; stop restores the
 * settings and renews the tokenizer, so the slot can be started again. A replaced tokenizer is
 * parked until it is released or the next replacement comes. Each meter subscription has two
 * timers, one for its interval and one for its lifetime, and a pass over them is a reset of the
 * iterator followed by popMeterStatus until it fails.
 */
#include "scp_ScpSessionData.h"

#include "hlib_HHeapManager.h"
#include "scp_ScpDecoderJSON.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpErrorId.h"

namespace SCP {

namespace {

const char* const kDecoderTag = "ScpSessionData::m_pDecoder";
// The format before initialize. changeScpFormat builds a tokenizer only when the format differs,
// so this must not equal SCP_FORMAT_RAW, or initialize would create none.
const uint32 kNoFormat = 2;

// Takes the pointer by reference and nulls it, so a second call does nothing.
void deleteDecoder(ScpAbstractDecoder*& decoder) {
    // One object per block and single inheritance: the virtual destructor finds the tokenizer's
    // own type and the block header sits before the base.
    if (decoder != nullptr) (void)HLIB::HDelete(decoder);
    decoder = nullptr;
}

}  // namespace

ScpMeterSetting::ScpMeterSetting(uint32 idx, uint32 ms) : index(kEmpty), interval(0) {
    (void)intervalTimer.stop();
    (void)lifetimeTimer.stop();
    // An empty setting keeps both timers stopped, so it neither comes due nor lapses.
    if (idx == kEmpty) return;
    index = idx;
    interval = ms;
    (void)lifetimeTimer.start(kLifetimeMs);
    if (!intervalTimer.isActive()) (void)intervalTimer.start(ms);
}

ScpSessionData::ScpSessionData()
    : m_enabled(false),
      m_meterList(),
      m_meterStatus(),
      m_format(kNoFormat),
      m_pDecoder(nullptr),
      m_encoding(0),
      m_valueType(0),
      m_resolution(0),
      m_keepAliveInterval(0),
      m_keepAliveTimer(),
      m_sessionParam(),
      m_pReplacedDecoder(nullptr) {
    // With the position at the end, popMeterStatus reports the end of the list even before
    // initialize.
    m_meterStatus = m_meterList.end();
}

ScpSessionData::~ScpSessionData() {
    deleteDecoder(m_pDecoder);
    deleteDecoder(m_pReplacedDecoder);
}

void ScpSessionData::applyDefaults() {
    m_encoding = SCP_ENCODING_ASCII;
    m_valueType = SCP_VALUE_TYPE_RAW;
    m_resolution = kDefaultResolution;
    m_keepAliveInterval = 0;
}

uint32 ScpSessionData::initialize(unsigned int meterCapacity) {
    // An existing tokenizer is the sign of an earlier initialize.
    if (m_pDecoder != nullptr || m_meterList.initialize(meterCapacity) != HLIB_OK) return SCP_E_INTERNAL_ERROR;
    // Set again because the position taken in the constructor belongs to the list before it got
    // its capacity.
    m_meterStatus = m_meterList.begin();
    m_enabled = false;
    (void)changeScpFormat(SCP_FORMAT_RAW);
    applyDefaults();
    (void)m_sessionParam.clear();
    (void)m_keepAliveTimer.stop();
    return SCP_S_OK;
}

uint32 ScpSessionData::start() {
    if (m_pDecoder == nullptr) return SCP_E_INTERNAL_ERROR;
    m_enabled = true;
    return SCP_S_OK;
}

uint32 ScpSessionData::stop() {
    m_enabled = false;
    // Even in RAW the tokenizer is renewed: the last client's unfinished command, quote state
    // and UTF-8 carry must not reach the next client of the slot.
    replaceDecoder(SCP_FORMAT_RAW);
    applyDefaults();
    (void)m_sessionParam.clear();
    (void)m_keepAliveTimer.stop();
    return SCP_S_OK;
}

// At most one old tokenizer is kept. Going from RAW to JSON parks the RAW one; going back to RAW
// frees that one and parks the JSON one, so nothing from two tokenizers ago may still be in use.
void ScpSessionData::replaceDecoder(uint32 format) {
    deleteDecoder(m_pReplacedDecoder);
    m_pReplacedDecoder = m_pDecoder;
    m_pDecoder = nullptr;
    // Each format other than JSON gets the RAW tokenizer.
    if (format == SCP_FORMAT_JSON) {
        m_pDecoder = HLIB::HNew<ScpDecoderJSON>(getScpHeapId(), kDecoderTag, 1);
    } else {
        m_pDecoder = HLIB::HNew<ScpDecoderRAW>(getScpHeapId(), kDecoderTag, 1);
    }
    m_format = format;
}

uint32 ScpSessionData::changeScpFormat(uint32 format) {
    if (format != m_format) replaceDecoder(format);
    return SCP_S_OK;
}

void ScpSessionData::releaseReplacedDecoder() { deleteDecoder(m_pReplacedDecoder); }

uint32 ScpSessionData::setEncoding(uint32 encoding) {
    if (encoding > SCP_ENCODING_UTF8) return SCP_E_INVALID_ARGUMENT;
    m_encoding = encoding;
    return SCP_S_OK;
}

uint32 ScpSessionData::setValueType(ScpValueType type) {
    if (type > SCP_VALUE_TYPE_NORMALIZED) return SCP_E_INVALID_ARGUMENT;
    m_valueType = type;
    return SCP_S_OK;
}

uint32 ScpSessionData::setResolution(unsigned int resolution) {
    if (resolution < kMinResolution) return SCP_E_INVALID_ARGUMENT;
    m_resolution = resolution;
    return SCP_S_OK;
}

uint32 ScpSessionData::setKeepAliveInterval(unsigned int ms) {
    // 0 is refused too, so a client cannot switch keep-alive off this way; stop and initialize do
    // that through applyDefaults.
    if (ms < kMinKeepAliveMs) return SCP_E_INVALID_ARGUMENT;
    m_keepAliveInterval = ms;
    (void)m_keepAliveTimer.start(ms);
    return SCP_S_OK;
}

uint32 ScpSessionData::setKeepAliveTimerReset() {
    if (m_keepAliveInterval == 0) return SCP_E_INTERNAL_ERROR;
    (void)m_keepAliveTimer.start(m_keepAliveInterval);
    return SCP_S_OK;
}

bool ScpSessionData::isKeepAliveTimeout() const {
    // An interval of 0 means keep-alive is off, whatever the timer says.
    return m_keepAliveInterval != 0 && m_keepAliveTimer.isExpired();
}

// A renewal restarts the lifetime but leaves a running interval timer alone. If 100 ms are running
// and 50 is asked for, the 100 ms run out first and popMeterStatus then restarts with 50; frequent
// renewals thus cannot keep a meter from coming due.
uint32 ScpSessionData::setMeterStart(unsigned int index, unsigned int interval) {
    unsigned int visited = 0;
    for (ScpList<ScpMeterSetting>::iterator it = m_meterList.begin(); it != m_meterList.end(); ++it, ++visited) {
        if (it->index != index) continue;
        it->interval = interval;
        (void)it->lifetimeTimer.start(ScpMeterSetting::kLifetimeMs);
        if (!it->intervalTimer.isActive()) (void)it->intervalTimer.start(interval);
        return SCP_S_OK;
    }
    // The loop has walked the whole list without a match, so visited is the number of entries and
    // equals the capacity when the list is full.
    if (visited >= m_meterList.capacity()) return SCP_E_UNKNOWN_ADDRESS;
    const uint32 r = m_meterList.push_back(ScpMeterSetting(index, interval));
    return r == HLIB_OK ? SCP_S_OK : SCP_E_UNKNOWN_ADDRESS;
}

uint32 ScpSessionData::setMeterStop(unsigned int index) {
    for (ScpList<ScpMeterSetting>::iterator it = m_meterList.begin(); it != m_meterList.end(); ++it) {
        if (it->index != index) continue;
        it->index = ScpMeterSetting::kEmpty;
        it->interval = 0;
        (void)it->intervalTimer.stop();
        (void)it->lifetimeTimer.stop();
        const ScpList<ScpMeterSetting>::iterator next = m_meterList.erase(it);
        // The timer pass's position never rests on a freed slot.
        if (m_meterStatus == it) m_meterStatus = next;
        return SCP_S_OK;
    }
    // Stopping a meter that is not subscribed counts as success.
    return SCP_S_OK;
}

void ScpSessionData::resetMeterStatusIterator() { m_meterStatus = m_meterList.begin(); }

// Drops the entry at the position if its lifetime has passed and goes on with the one after it.
// The outputs are zeroed first, so they hold no old values when the end is reached.
uint32 ScpSessionData::popMeterStatus(unsigned int& index, unsigned int& interval, bool& due) {
    index = 0;
    interval = 0;
    due = false;
    if (m_meterStatus == m_meterList.end()) return SCP_E_INTERNAL_ERROR;
    if (m_meterStatus->lifetimeTimer.isExpired()) {
        m_meterStatus = m_meterList.erase(m_meterStatus);
        if (m_meterStatus == m_meterList.end()) return SCP_E_INTERNAL_ERROR;
    }
    index = m_meterStatus->index;
    interval = m_meterStatus->interval;
    // Restarted from now, not from the missed deadline: if a 100 ms meter is looked at after 250
    // ms, it comes due once and not twice.
    if (m_meterStatus->intervalTimer.isExpired()) {
        (void)m_meterStatus->intervalTimer.start(m_meterStatus->interval);
        due = true;
    }
    ++m_meterStatus;
    return SCP_S_OK;
}

}  // namespace SCP
