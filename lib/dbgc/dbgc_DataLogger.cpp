/*
 * Keeps log records in two rings guarded by one kernel semaphore, together with push counts.
 * initialize creates the semaphore and builds the rings; a non-zero m_semId then marks the logger
 * as usable, and pushes and reads test it before they lock. A push builds its whole record first
 * and holds the lock only to store it. finalize frees the rings and returns the id to 0, after
 * which initialize can start again.
 */
#include "dbgc_DataLogger.h"

#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "ossupport_DateTime.h"
#include "oswrap.h"

namespace DBGC {

namespace {

char const kThisFile[] = "lib/dbgc/dbgc_DataLogger";

// The category is unsigned, so the upper bound is enough; the valid values 0 and 1 are also the
// indexes into m_ring.
bool validCategory(LogCategory category) { return category <= kLogCategoryDevice; }

}  // namespace

// 0 when not initialised or for a bad category; else what read gives under the lock.
template <typename Read> uint32 DataLogger::readUnderLock(LogCategory category, Read read) const {
    // The id is read once, so that the wait and the signal address the same semaphore.
    uint16 const id = m_semId.load();
    if (id == 0 || !validCategory(category)) return 0;
    (void)oswrap_WaiSem(id);
    uint32 const value = read();
    (void)oswrap_SigSem(id);
    return value;
}

uint32 dbgPushLogRecord(LogCategory category, LogRecord const& record) {
    (void)category;
    (void)record;
    return HLIB_OK;
}

DataLogger& DataLogger::getInstance() {
    static DataLogger instance;
    return instance;
}

DataLogger::DataLogger() : m_categoryZeroCount(0), m_allCount(0), m_semId(0) {}

DataLogger::~DataLogger() {}

uint32 DataLogger::initialize(HLIB::HeapId heap, unsigned int capacity0, unsigned int capacity1) {
    std::lock_guard<std::mutex> setup(m_setupMutex);
    // A repeated initialize keeps the existing semaphore and only rebuilds the rings and counts.
    if (m_semId.load() == 0) {
        T_OSW_CSEM csem = {nullptr, 0, 1, "Logger"};
        uint16 id = 0;
        // An id of 0 counts as a failure even when the call succeeds, because 0 means not
        // initialised in m_semId.
        if (HLIB_FAILED(oswrap_AcreSem(&id, &csem)) || id == 0) {
            hlib_cfg_dbgbrk(kThisFile, 56);
            return HLIB_E_FAIL;
        }
        m_semId.store(id);
    }
    // Pushes and reads can already see the stored id, so the rings are changed only under the
    // semaphore.
    uint16 const id = m_semId.load();
    (void)oswrap_WaiSem(id);
    uint32 rc = m_ring[0].initialize(heap, capacity0);
    // The second ring is built even if the first failed; the OR keeps the failure bits of both.
    rc |= m_ring[1].initialize(heap, capacity1);
    m_categoryZeroCount = 0;
    m_allCount = 0;
    (void)oswrap_SigSem(id);
    return rc;
}

uint32 DataLogger::finalize() {
    std::lock_guard<std::mutex> setup(m_setupMutex);
    uint16 const id = m_semId.load();
    // A second finalize, or one before initialize, ends here.
    if (id == 0) return HLIB_E_FAIL;
    (void)oswrap_WaiSem(id);
    m_ring[0].freeStorage();
    m_ring[1].freeStorage();
    (void)oswrap_SigSem(id);
    (void)oswrap_DelSem(id);
    m_semId.store(0);
    return HLIB_OK;
}

uint32 DataLogger::clear() {
    uint16 const id = m_semId.load();
    if (id == 0) return HLIB_E_FAIL;
    (void)oswrap_WaiSem(id);
    // Only the records go: after 5 pushes and a clear, logCount for category 1 is still 5.
    m_ring[0].clear();
    m_ring[1].clear();
    (void)oswrap_SigSem(id);
    return HLIB_OK;
}

uint32 DataLogger::push(LogCategory category, unsigned int level, char const* file, unsigned int line,
                        char const* format, ...) {
    va_list args;
    va_start(args, format);
    uint32 const rc = push(category, level, file, line, format, args);
    va_end(args);
    return rc;
}

uint32 DataLogger::push(LogCategory category, unsigned int level, char const* file, unsigned int line,
                        char const* format, va_list args) {
    if (m_semId.load() == 0 || !validCategory(category) || format == nullptr) return HLIB_E_FAIL;

    // Format and read the clock before taking the lock.
    char text[kLogMessageMax + 1];
    // When formatting fails, the record is still stored, with an empty message.
    if (HLIB_FAILED(hlib_vsnprintf(text, sizeof text, nullptr, format, args))) text[0] = '\0';
    LogRecord record;
    record.category = category;
    record.level = level;
    // The record's strings copy the file name and text, so neither the caller's pointer nor the
    // local buffer has to outlive this call.
    record.file = file != nullptr ? file : "";
    record.line = line;
    record.message = text;
    unsigned int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    (void)OSSUPPORT::GetLocalDateTime(&year, &month, &day, nullptr, &hour, &minute, &second);
    record.year = year;
    record.month = static_cast<uint8>(month);
    record.day = static_cast<uint8>(day);
    record.hour = static_cast<uint8>(hour);
    record.minute = static_cast<uint8>(minute);
    record.second = static_cast<uint8>(second);

    // Read again because finalize may have run while the record was being built.
    uint16 const id = m_semId.load();
    if (id == 0) return HLIB_E_FAIL;
    (void)oswrap_WaiSem(id);
    uint32 rc = HLIB_OK;
    // Ring 1 is offered every record, ring 0 only those of category 0. Two pushes in category 0
    // and three in category 1 offer 2 records to ring 0 and 5 to ring 1, and raise the counts by 2
    // and 5.
    if (category == kLogCategoryDevice) {
        rc |= m_ring[1].push(record);
        rc |= dbgPushLogRecord(kLogCategoryDevice, record);
    } else {
        rc |= m_ring[0].push(record);
        rc |= m_ring[1].push(record);
        rc |= dbgPushLogRecord(kLogCategoryAll, record);
        rc |= dbgPushLogRecord(kLogCategoryDevice, record);
        ++m_categoryZeroCount;
    }
    // Counts pushes, not stored records: it rises even when a ring reported a failure.
    ++m_allCount;
    (void)oswrap_SigSem(id);
    return rc;
}

uint32 DataLogger::at(LogCategory category, unsigned int index, LogRecord& out) const {
    uint16 const id = m_semId.load();
    if (id == 0 || !validCategory(category)) return HLIB_E_FAIL;
    (void)oswrap_WaiSem(id);
    uint32 const rc = m_ring[category].at(index, out);
    (void)oswrap_SigSem(id);
    return rc;
}

uint32 DataLogger::size(LogCategory category) const {
    // readUnderLock rejects a bad category before this lambda can index m_ring.
    return readUnderLock(category, [&] { return m_ring[category].size(); });
}

uint32 DataLogger::capacity(LogCategory category) const {
    return readUnderLock(category, [&] { return m_ring[category].capacity(); });
}

uint32 DataLogger::logCount(LogCategory category) const {
    return readUnderLock(category, [&] { return category == kLogCategoryAll ? m_categoryZeroCount : m_allCount; });
}

// The id isn't tested here, so initialize must have succeeded first. push, at, clear and the size
// queries wait on this same semaphore themselves.
uint32 DataLogger::beginMutex() const { return oswrap_WaiSem(m_semId.load()); }

uint32 DataLogger::endMutex() const { return oswrap_SigSem(m_semId.load()); }

}  // namespace DBGC
