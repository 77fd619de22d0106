// Holds the queue's semaphore for a scope; id 0 means the owner serialises and nothing is taken.
#ifndef NOTIFYQUEUE_SEMAPHOREHOLD_H
#define NOTIFYQUEUE_SEMAPHOREHOLD_H

#include "hlib_defs.h"
#include "oswrap.h"

namespace OrderedNotify {

class SemaphoreHold {
public:
    explicit SemaphoreHold(uint16 id) : m_id(id) {
        if (m_id != 0) {
            (void)oswrap_WaiSem(m_id);
        }
    }
    ~SemaphoreHold() {
        if (m_id != 0) {
            (void)oswrap_SigSem(m_id);
        }
    }
    SemaphoreHold(SemaphoreHold const&) = delete;
    SemaphoreHold& operator=(SemaphoreHold const&) = delete;

private:
    uint16 m_id;
};

} // namespace OrderedNotify

#endif // NOTIFYQUEUE_SEMAPHOREHOLD_H
