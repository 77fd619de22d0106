/*
 * Keeps one client's settings as plain fields behind setters that return a status code; a setter
 * that refuses a value leaves its field as it was. The constructor runs initialize(), which puts
 * every field but the format back to its default and stops the session timer, while start() only
 * raises the enabled flag, so settings made in between survive it. The session counter and the
 * heap id belong to the whole process and are atomics with relaxed ordering: they order no other
 * memory.
 */
#include "admosc_AdmOscSessionData.h"

#include <atomic>

namespace ADMOSC {

namespace {

constexpr uint32 kInvalidArgument = 0x80000004u;
constexpr uint32 kUnsupported = 0x80000001u;

std::atomic<uint32> sSessionNoCounter{0};
std::atomic<HLIB::HeapId> sHeapId{0};

} // namespace

AdmOscSessionData::AdmOscSessionData() : m_format(ADMOSC_FORMAT_DEFAULT) {
    (void)initialize();
}

// Doubles as a reset after start(): the client is disabled again and has to be started anew. The
// format is left alone, as only the constructor sets it.
uint32 AdmOscSessionData::initialize() {
    m_enabled = 0;
    m_encoding = 0;
    m_valueType = 0;
    m_snapshotType = 0;
    m_resolution = 1000;
    m_txPort = 0;
    m_maxMessageNum = 0xFFFFFFFFu;
    m_sessionNo = 0;
    (void)m_sessionTimer.stop();
    return HLIB_OK;
}

uint32 AdmOscSessionData::start() {
    m_enabled = 1;
    return HLIB_OK;
}

uint32 AdmOscSessionData::changeAdmOscFormat(AdmOscFormat) {
    return kUnsupported;
}

uint32 AdmOscSessionData::setEncoding(uint32 encoding) {
    if (encoding > 1)
        return kInvalidArgument;
    m_encoding = encoding;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setValueType(uint32 valueType) {
    if (valueType > 1)
        return kInvalidArgument;
    m_valueType = valueType;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setSnapshotType(uint32 snapshotType) {
    if (snapshotType > 1)
        return kInvalidArgument;
    m_snapshotType = snapshotType;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setResolution(uint32 resolution) {
    if (resolution < kMinResolution)
        return kInvalidArgument;
    m_resolution = resolution;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setTxPort(uint16 port) {
    m_txPort = port;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setMaxMessageNum(uint32 count) {
    m_maxMessageNum = count;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setSessionNo(uint32 number) {
    m_sessionNo = number;
    return HLIB_OK;
}

uint32 AdmOscSessionData::setSessionTimerReset() {
    return m_sessionTimer.start(kSessionTimeoutMs);
}

uint32 AdmOscSessionData::makeSessionNo() {
    uint32 last = sSessionNoCounter.load(std::memory_order_relaxed);
    uint32 next;
    // When another thread gets in between, the failed exchange reloads last, so next is worked out
    // again from the stored value. 2147483647 gives 2147483648, whose sign bit is set, and the
    // call after that gives 1; 0 is never returned.
    do {
        // After 2147483648 the counter reads negative and starts again.
        next = static_cast<int32>(last) < 0 ? 1u : last + 1u;
    } while (!sSessionNoCounter.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

uint32 AdmOscGet1msCount(uint32* ms) {
    return HOSC::OscGet1msCount(ms);
}
uint32 AdmOscGetTaskId(uint16* id) {
    return HOSC::OscGetTaskId(id);
}
bool IsElapsed1000Ms(uint32 start, uint32 now) {
    return HOSC::IsElapsed1000Ms(start, now);
}
HLIB::HeapId getAdmOscHeapId() {
    return sHeapId.load(std::memory_order_relaxed);
}
void setAdmOscHeapId(HLIB::HeapId id) {
    sHeapId.store(id, std::memory_order_relaxed);
}

} // namespace ADMOSC
