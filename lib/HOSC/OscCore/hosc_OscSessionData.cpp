/*
 * Keeps one session's settings, timers, address subscriptions and metering requests. initialize
 * must come first, as it sets up the meter list and applies the defaults through stop.
 * popMeterStatus walks the meter list one entry per call through the cursor m_meterWalk and drops
 * an expired entry on its way, so whatever removes an entry has to keep that cursor valid. Session
 * numbers come from one atomic counter shared by all sessions.
 */
#include "hosc_OscSessionData.h"

#include <algorithm>
#include <atomic>

namespace HOSC {

namespace {

// The last session number handed out; shared by every thread that serves OSC.
std::atomic<uint32> sSessionNoCounter{0};

}  // namespace

OscSessionData::OscSessionData()
    : m_enabled(false), m_meterWalk(nullptr), m_format(OSC_FORMAT_DEFAULT), m_encoding(OSC_ENCODING_0),
      m_valueType(OSC_VALUE_RAW), m_snapshotType(OSC_SNAPSHOT_INDEX), m_resolution(0), m_keepAliveInterval(0),
      m_txPort(0), m_maxMessageNum(kUnlimitedMessages), m_keepAliveActive(false), m_sessionNo(0) {}

// A failed list setup returns before the cursor and the defaults are set.
uint32 OscSessionData::initialize(uint32 meterCount) {
    if (HLIB_FAILED(m_meterList.initialize(meterCount))) return HLIB_E_FAIL;
    m_meterWalk = m_meterList.first();
    return stop();
}

uint32 OscSessionData::stop() {
    m_enabled = false;
    m_encoding = OSC_ENCODING_0;
    m_valueType = OSC_VALUE_RAW;
    m_snapshotType = OSC_SNAPSHOT_INDEX;
    m_resolution = kDefaultResolution;
    m_keepAliveInterval = 0;
    m_txPort = 0;
    m_maxMessageNum = kUnlimitedMessages;
    m_subscriptions.clear();
    (void)m_keepAliveTimer.stop();
    m_keepAliveActive = false;
    m_sessionNo = 0;
    (void)m_sessionTimer.stop();
    return HLIB_OK;
}

uint32 OscSessionData::start() {
    m_enabled = true;
    return HLIB_OK;
}

uint32 OscSessionData::changeOscFormat(OscFormat) { return HLIB_E_ARG; }

uint32 OscSessionData::setEncoding(OscEncoding encoding) {
    if (encoding > 1) return E_INVALID_ARGUMENT;
    m_encoding = encoding;
    return HLIB_OK;
}

uint32 OscSessionData::setValueType(OscValueType type) {
    if (type > 1) return E_INVALID_ARGUMENT;
    m_valueType = type;
    return HLIB_OK;
}

uint32 OscSessionData::setSnapshotType(OscSnapshotType type) {
    if (type > 1) return E_INVALID_ARGUMENT;
    m_snapshotType = type;
    return HLIB_OK;
}

uint32 OscSessionData::setResolution(uint32 resolution) {
    if (resolution < kMinResolution) return E_INVALID_ARGUMENT;
    m_resolution = resolution;
    return HLIB_OK;
}

// Caps a long interval instead of refusing it. A running timer isn't restarted here, so the new
// value counts from the next start.
uint32 OscSessionData::setKeepAliveInterval(uint32 ms) {
    m_keepAliveInterval = ms > kMaxKeepAliveMs ? kMaxKeepAliveMs : ms;
    return HLIB_OK;
}

uint32 OscSessionData::setTxPort(uint16 port) {
    m_txPort = port;
    return HLIB_OK;
}

uint32 OscSessionData::setMaxMessageNum(uint32 count) {
    m_maxMessageNum = count;
    return HLIB_OK;
}

// With an interval of 0 keep-alive is marked active but no timer is started.
uint32 OscSessionData::startKeepAlive() {
    m_keepAliveActive = true;
    if (m_keepAliveInterval != 0) (void)m_keepAliveTimer.start(m_keepAliveInterval);
    return HLIB_OK;
}

// Clears the interval too, so setKeepAliveInterval has to be called again before startKeepAlive
// will start the timer.
uint32 OscSessionData::stopKeepAlive() {
    m_keepAliveInterval = 0;
    (void)m_keepAliveTimer.stop();
    m_keepAliveActive = false;
    return HLIB_OK;
}

uint32 OscSessionData::setKeepAliveTimerReset() {
    if (m_keepAliveInterval == 0) return HLIB_E_FAIL;
    (void)m_keepAliveTimer.start(m_keepAliveInterval);
    return HLIB_OK;
}

// An interval of 0 counts as timed out whatever the timer says.
bool OscSessionData::isKeepAliveTimeout() const {
    return m_keepAliveInterval == 0 || m_keepAliveTimer.isExpired();
}

// Returns a number without storing it in the session; setSessionNo does that. From 0 the counter
// gives 1, after 2147483647 it gives 2147483648, and then 1 again, so 0 is never handed out and
// stays the value of a stopped session. When another thread gets in first, the failed exchange
// reloads last and next is worked out afresh.
uint32 OscSessionData::makeSessionNo() {
    uint32 last = sSessionNoCounter.load(std::memory_order_relaxed);
    uint32 next;
    do {
        // After 2147483648 the counter reads negative and starts again.
        next = static_cast<int32>(last) < 0 ? 1u : last + 1u;
    } while (!sSessionNoCounter.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

uint32 OscSessionData::setSessionNo(int number) {
    // 2147483648 arrives as a negative int, and the cast restores it.
    m_sessionNo = static_cast<uint32>(number);
    return HLIB_OK;
}

uint32 OscSessionData::setSessionTimerReset() {
    (void)m_sessionTimer.start(kSessionTimerMs);
    return HLIB_OK;
}

bool OscSessionData::isSessionTimeout() const { return m_sessionTimer.isExpired(); }

uint32 OscSessionData::subscribeAddress(const std::vector<uint32>& indices) {
    if (indices.empty()) return E_INVALID_ARGUMENT;
    m_subscriptions.insert(m_subscriptions.end(), indices.begin(), indices.end());
    // Sorting serves both unique, which only drops neighbouring duplicates, and the binary search
    // in isSubscribed. Holding 3 and 7 and adding 7 and 1 leaves 1, 3, 7.
    std::sort(m_subscriptions.begin(), m_subscriptions.end());
    m_subscriptions.erase(std::unique(m_subscriptions.begin(), m_subscriptions.end()), m_subscriptions.end());
    return HLIB_OK;
}

uint32 OscSessionData::unsubscribeAddress(const std::vector<uint32>& indices) {
    if (indices.empty()) return E_INVALID_ARGUMENT;
    // Erasing keeps the remaining order, so no new sort is needed. Indices that aren't subscribed
    // are ignored.
    std::erase_if(m_subscriptions, [&indices](uint32 i) {
        return std::find(indices.begin(), indices.end(), i) != indices.end();
    });
    return HLIB_OK;
}

// An empty list matches every index, so the first subscription narrows the session down to the
// addresses named.
bool OscSessionData::isSubscribed(uint32 index) const {
    return m_subscriptions.empty() || std::binary_search(m_subscriptions.begin(), m_subscriptions.end(), index);
}

OscSessionData::MeterNode* OscSessionData::findMeter(uint32 index) const {
    for (MeterNode* n = m_meterList.first(); n != nullptr; n = n->next) {
        if (n->object->index == index) return n;
    }
    return nullptr;
}

// Moves the cursor on when it stands on the removed node; otherwise the next popMeterStatus would
// use a node no longer in the list.
void OscSessionData::removeMeter(MeterNode* node) {
    MeterNode* following = m_meterList.remove(node);
    if (m_meterWalk == node) m_meterWalk = following;
}

// Starts a meter or renews a running one. The lookup comes before the full test, so a renewal
// still works when the list has no room.
uint32 OscSessionData::setMeterStart(uint32 index, uint32 interval) {
    if (MeterNode* n = findMeter(index)) {
        if (index == OscMeterSetting::kEmptyIndex) return HLIB_OK;
        OscMeterSetting& m = *n->object;
        // Rounds down to a multiple of 10: 57 becomes 50.
        m.interval = interval / 10 * 10;
        (void)m.lifeTimer.start(OscMeterSetting::kLifeMs);
        // A renewal keeps the running period.
        if (!m.intervalTimer.isActive()) (void)m.intervalTimer.start(interval);
        return HLIB_OK;
    }
    if (m_meterList.full()) return E_METER_FULL;
    if (m_meterList.pushBack(OscMeterSetting(index, interval)) == nullptr) return E_METER_FULL;
    return HLIB_OK;
}

uint32 OscSessionData::setMeterStop(uint32 index) {
    if (MeterNode* n = findMeter(index)) removeMeter(n);
    return HLIB_OK;
}

uint32 OscSessionData::resetMeterStatusIterator() {
    m_meterWalk = m_meterList.first();
    return HLIB_OK;
}

// Gives the meter under the cursor and steps on. HLIB_E_FAIL with zeroed outputs marks the end of
// the walk, and resetMeterStatusIterator begins the next one.
uint32 OscSessionData::popMeterStatus(uint32& index, uint32& interval, bool& due) {
    index = 0;
    interval = 0;
    due = false;
    if (m_meterWalk == nullptr) return HLIB_E_FAIL;
    if (m_meterWalk->object->lifeTimer.isExpired()) {
        // removeMeter has already moved the cursor to the following entry, so null here means the
        // expired one was last.
        removeMeter(m_meterWalk);
        if (m_meterWalk == nullptr) return HLIB_E_FAIL;
    }
    OscMeterSetting& m = *m_meterWalk->object;
    index = m.index;
    interval = m.interval;
    // due is set only when the period has run out, and the timer restarts at once for the next
    // period.
    if (m.intervalTimer.isExpired()) {
        (void)m.intervalTimer.start(m.interval);
        due = true;
    }
    m_meterWalk = m_meterWalk->next;
    return HLIB_OK;
}

namespace testhooks {

void setSessionNoCounter(uint32 value) { sSessionNoCounter.store(value, std::memory_order_relaxed); }

}  // namespace testhooks

}  // namespace HOSC
