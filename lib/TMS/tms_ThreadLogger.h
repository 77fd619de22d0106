// Log ring of one thread: the last formatted lines, each also passed on to the device log.
#ifndef TMS_THREADLOGGER_H
#define TMS_THREADLOGGER_H

#include "hlib_defs.h"
#include "tms_TMSMutex.h"

#include <cstdarg>

namespace TMS {

class ThreadLogger {
public:
    struct LogItem {
        char text[256];
        LogItem() { text[0] = '\0'; }
    };

    ThreadLogger();
    virtual ~ThreadLogger();

    ThreadLogger(const ThreadLogger&) = delete;
    ThreadLogger& operator=(const ThreadLogger&) = delete;

    // TMS_S_ALREADY when initialised already; TMS_E_RESOURCE for an invalid mutex; TMS_E_FAIL
    // for 0 lines or when the lines cannot be had. The name is not copied.
    uint32 initialize(const TMSMutex& mutex, const char* threadName, uint32 lines);
    uint32 release();
    // Lines longer than 255 characters are cut; a full ring drops its oldest line.
    uint32 add(const char* format, ...) HLIB_PRINTF(2, 3);
    uint32 add(const char* format, va_list args);
    // Line i counted from the oldest; TMS_E_EMPTY (buffer emptied) when there is no line i.
    uint32 get(uint32 i, char* buffer, uint32 size) const;
    uint32 size() const;
    uint32 clear();
    const char* threadName() const;

private:
    bool mutexValid() const { return m_mutex && m_mutex->isValid(); }
    void freeLines();

    const char* m_threadName;
    const TMSMutex* m_mutex;
    LogItem* m_lines;
    uint32 m_capacity;
    uint32 m_count;
    uint32 m_write;
    uint32 m_read;
};

}  // namespace TMS

#endif  // TMS_THREADLOGGER_H
