/*
 * Formats log lines into a fixed ring under a mutex supplied by the caller, then sends each one to
 * the device log after leaving its own lock scope. m_read is the oldest line, m_write the next
 * slot to fill and m_count the number of lines held. A non-null m_threadName marks the logger as
 * initialised, so initialize must succeed before lines can be added or read. The mutex is only
 * pointed to and must outlive the logger.
 */
#include "tms_ThreadLogger.h"

#include <cstring>

#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "hlib_string_obsolete.h"
#include "tms_Defs.h"

namespace TMS {

namespace {

constexpr const char* kFile = "lib/TMS/ThreadLogger";
constexpr unsigned kLineDeviceLog = 107;
constexpr uint32 kMaxLines = 0xFFFFFF;

}  // namespace

ThreadLogger::ThreadLogger()
    : m_threadName(nullptr), m_mutex(nullptr), m_lines(nullptr), m_capacity(0), m_count(0), m_write(0), m_read(0) {}

// release() returns early without a valid mutex, so freeLines() follows to free the ring in that
// case too; after a normal release it finds nothing left.
ThreadLogger::~ThreadLogger() {
    release();
    freeLines();
}

// Takes no lock itself; initialize and release hold the mutex when they call it.
void ThreadLogger::freeLines() {
    if (m_lines) (void)HLIB::HDelete(m_lines);
    m_lines = nullptr;
    m_capacity = m_count = m_write = m_read = 0;
}

uint32 ThreadLogger::initialize(const TMSMutex& mutex, const char* threadName, uint32 lines) {
    if (m_threadName) return TMS_S_ALREADY;
    m_mutex = &mutex;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    freeLines();
    if (lines == 0 || lines > kMaxLines) return TMS_E_FAIL;
    m_lines = HLIB::HNew<LogItem>(0, "HLIB::HRingBuffer", lines);
    if (!m_lines) return TMS_E_FAIL;
    m_capacity = lines;
    m_threadName = threadName;
    return HLIB_OK;
}

uint32 ThreadLogger::release() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    m_threadName = nullptr;
    freeLines();
    return HLIB_OK;
}

uint32 ThreadLogger::add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32 r = add(format, args);
    va_end(args);
    return r;
}

uint32 ThreadLogger::add(const char* format, va_list args) {
    if (!mutexValid()) return TMS_E_RESOURCE;
    LogItem line;
    {
        TMSScopedLock lock(m_mutex);
        if (!m_threadName || !m_lines) return TMS_E_FAIL;
        (void)hlib_vsnprintf(line.text, sizeof line.text, nullptr, format ? format : "", args);
        line.text[sizeof line.text - 1] = '\0';
        // With 3 slots full and m_read and m_write both 0, m_read moves to 1, the new line
        // replaces slot 0 and the count goes from 3 to 2 and back to 3.
        if (m_count == m_capacity) {
            m_read = (m_read + 1 == m_capacity) ? 0 : m_read + 1;
            --m_count;
        }
        m_lines[m_write] = line;
        m_write = (m_write + 1 == m_capacity) ? 0 : m_write + 1;
        ++m_count;
    }
    // Outside the lock: the device log takes locks of its own.
    hlib_cfg_devicelog_head(kFile, kLineDeviceLog);
    // The device log takes a line's level from its format's tag; the text itself never becomes a
    // format, so a '%' in it is printed as it is.
    if (std::strncmp(line.text, "[E]", 3) == 0) {
        // The tag moves into the format and is skipped in the text, so it is printed once.
        hlib_cfg_devicelog_msg("[E]%s", line.text + 3);
    } else if (std::strncmp(line.text, "[W]", 3) == 0) {
        hlib_cfg_devicelog_msg("[W]%s", line.text + 3);
    } else {
        hlib_cfg_devicelog_msg("%s", line.text);
    }
    return HLIB_OK;
}

uint32 ThreadLogger::get(uint32 i, char* buffer, uint32 size) const {
    if (!buffer || size == 0) return TMS_E_ARG;
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    if (!m_threadName || !m_lines) return TMS_E_FAIL;
    // Slots past the held lines keep stale text: report them as absent.
    if (i >= m_count) {
        buffer[0] = '\0';
        return TMS_E_EMPTY;
    }
    // One subtraction is enough, as m_read and i are both below m_capacity: with 3 slots, m_read 2
    // and i 1 give 3, which wraps to slot 0.
    uint32 slot = m_read + i;
    if (slot >= m_capacity) slot -= m_capacity;
    (void)hlib_strcpy_s(buffer, size, m_lines[slot].text);
    return HLIB_OK;
}

uint32 ThreadLogger::size() const {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    return m_count;
}

uint32 ThreadLogger::clear() {
    if (!mutexValid()) return TMS_E_RESOURCE;
    TMSScopedLock lock(m_mutex);
    if (!m_threadName) return TMS_E_FAIL;
    // The texts stay in their slots; a count of 0 is what hides them from get.
    m_count = m_write = m_read = 0;
    return HLIB_OK;
}

const char* ThreadLogger::threadName() const {
    if (!mutexValid()) return m_threadName ? m_threadName : "";
    TMSScopedLock lock(m_mutex);
    return m_threadName ? m_threadName : "";
}

}  // namespace TMS
