// The process-wide in-memory log store: two rings of log records with push counts.
#ifndef DBGC_DATALOGGER_H
#define DBGC_DATALOGGER_H

#include <stdarg.h>

#include <atomic>
#include <mutex>
#include <string>

#include "hlib_HHeapManager.h"
#include "hlib_HRingBuffer.h"
#include "hlib_defs.h"

namespace DBGC {

// 0 or 1; every hook writes 1 (the device log). A record pushed in 0 is kept in both rings.
typedef uint32 LogCategory;
const LogCategory kLogCategoryAll = 0;
const LogCategory kLogCategoryDevice = 1;

enum LogLevel : uint32 {
    kLogLevelInfo = 1,
    kLogLevelWarning = 2,
    kLogLevelError = 3,
    kLogLevelHardError = 4,
    kLogLevelDebugBreak = 5,
};

const uint32 kLogMessageMax = 255;  // characters of a stored message

struct LogRecord {
    LogCategory category = 0;
    uint32 level = 0;
    std::string file;
    uint32 line = 0;
    uint32 year = 2000;  // local time
    uint8 month = 1;
    uint8 day = 1;
    uint8 hour = 0;
    uint8 minute = 0;
    uint8 second = 0;
    std::string message;
};

// Hand-off point of every stored record to a further log consumer; does nothing, returns 0.
uint32 dbgPushLogRecord(LogCategory category, LogRecord const& record);

class DataLogger {
public:
    static DataLogger& getInstance();

    // Creates the "Logger" lock once and (re)builds both rings on heap, dropping earlier records.
    HLIB_NODISCARD uint32 initialize(HLIB::HeapId heap, unsigned int capacity0, unsigned int capacity1);
    uint32 finalize();
    uint32 clear();

    // 0x80000000 when not initialised, for a category above 1 or a null format; else the OR of
    // the ring results (0x80000003 when a ring has no storage).
    uint32 push(LogCategory category, unsigned int level, char const* file, unsigned int line, char const* format,
                ...) HLIB_PRINTF(6, 7);
    uint32 push(LogCategory category, unsigned int level, char const* file, unsigned int line, char const* format,
                va_list args) HLIB_PRINTF(6, 0);

    // Index 0 is the oldest record.
    HLIB_NODISCARD uint32 at(LogCategory category, unsigned int index, LogRecord& out) const;
    uint32 size(LogCategory category) const;
    uint32 capacity(LogCategory category) const;
    // Count of category-0 pushes (category 0) or of all pushes (category 1).
    uint32 logCount(LogCategory category) const;

    uint32 beginMutex() const;
    uint32 endMutex() const;

    DataLogger(DataLogger const&) = delete;
    DataLogger& operator=(DataLogger const&) = delete;

private:
    DataLogger();
    ~DataLogger();

    class Ring : public HLIB::HRingBuffer<LogRecord> {
    public:
        void freeStorage() { release(); }
    };

    template <typename Read> uint32 readUnderLock(LogCategory category, Read read) const;

    Ring m_ring[2];
    uint32 m_categoryZeroCount;
    uint32 m_allCount;
    std::atomic<uint16> m_semId;  // 0: not initialised
    std::mutex m_setupMutex;      // serialises initialize and finalize
};

}  // namespace DBGC

#endif  // DBGC_DATALOGGER_H
